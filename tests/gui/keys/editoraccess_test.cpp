// The key editor without a mouse: its title names the key, Ctrl+W leaves it
// (Enter and Escape may be the key being assigned), every control of every
// page has a name and Tab reaches it.

#include "gui/accesswalk.h"
#include "gui/editorfixture.h"
#include "gui/languagefile.h"

#include "platform/messages.h"
#include "ui/common/uitexts.h"

#include <QAccessible>
#include <QApplication>

#include <gtest/gtest.h>

using namespace tesmarin;
using namespace tesmarin::ui::test;
using ui::Tesmarin_DlgComposite;

namespace {

class EditorAccess : public EditorFixture
{
};

TEST_F(EditorAccess, TheTitleNamesTheKeyInTheLanguageShown)
{
    open(controlOf(kA));
    EXPECT_EQ(m_editor->windowTitle(),
              ui::fillText(languageFileText("EXTRA_EDITOR_TITLE"), QStringLiteral("A")));
    m_window->windowMessage(platform::languageMessage(2));
    EXPECT_EQ(m_editor->windowTitle(),
              ui::fillText(languageFileText("EXTRA_EDITOR_TITLE", 2), languageFileText("IDS_KEYBOARD_A", 2)));
    click(Tesmarin_DlgComposite::kCancel);
    // G9 opens the macro editor, which edits no key of its own.
    open(model::gKeyControls()[8]);
    // (The language message showed the texts; the stored choice is still English.)
    EXPECT_EQ(m_editor->windowTitle(), languageFileText("MACRO_EDIT_TISHI"));
}

TEST_F(EditorAccess, CtrlWCancelsOnEveryPageWhileEnterAndEscapeAreCaptured)
{
    const model::KeyAssignment before = record(0, int(model::rowOf(kA)));
    for (int page : {Tesmarin_DlgComposite::kKeyPage, Tesmarin_DlgComposite::kMediaPage,
                     Tesmarin_DlgComposite::kFunctionPage, Tesmarin_DlgComposite::kMacroPage}) {
        SCOPED_TRACE(page);
        open(controlOf(kA));
        click(page);
        press(Qt::Key_Escape);
        press(Qt::Key_Return);
        EXPECT_TRUE(m_editor->isVisible());
        press(Qt::Key_W, Qt::ControlModifier);
        EXPECT_TRUE(waitUntil([this] { return !m_editor->isVisible(); }));
        EXPECT_FALSE(m_editor->isOpen());
    }
    // The Escape captured on the key page was never stored.
    EXPECT_EQ(record(0, int(model::rowOf(kA))), before);
    EXPECT_EQ(m_editor->findChild<QWidget*>(QString::number(Tesmarin_DlgComposite::kCancel))->toolTip(),
              languageFileText("EXTRA_EDITOR_CANCEL_TIP"));
    EXPECT_TRUE(languageFileText("EXTRA_EDITOR_CANCEL_TIP").contains(QStringLiteral("Ctrl+W")));
}

TEST_F(EditorAccess, EveryControlOfEveryPageIsNamedAndReachedByTab)
{
    open(controlOf(kA));
    m_editor->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_editor));
    // The single-key page captures every key, Tab too: the other pages are walked.
    for (int page : {Tesmarin_DlgComposite::kMediaPage, Tesmarin_DlgComposite::kFunctionPage,
                     Tesmarin_DlgComposite::kMacroPage}) {
        click(page);
        for (int language = 0; language < 3; ++language) {
            SCOPED_TRACE(testing::Message() << "page " << page << " language " << language);
            m_window->windowMessage(platform::languageMessage(std::uint32_t(language)));
            const std::vector<std::string> unnamed = tesmarin::test::unnamedControls(m_editor);
            EXPECT_TRUE(unnamed.empty()) << "unnamed:\n" << tesmarin::test::listed(unnamed);
        }
        SCOPED_TRACE(page);
        const QList<QWidget*> visited = tesmarin::test::tabCycle(m_editor);
        for (QWidget* stop : tesmarin::test::tabStops(m_editor))
            EXPECT_TRUE(visited.contains(stop))
                << stop->objectName().toStdString() << " " << stop->metaObject()->className();
    }
    // The page shown is the checked one of the page buttons.
    const QString shown = QString::number(Tesmarin_DlgComposite::kMacroPage);
    EXPECT_TRUE(m_editor->findChild<widgets::CImageButton*>(shown)->isSelected());
}

} // namespace
