// The profile manager behind the main window's profile button: the list it
// opens with, ticking, Add, Load and Delete, Apply (the settings, the
// keyboard's active profile, the reload from the keyboard), closing, and the
// profile switch of the main window reading and clearing its changed flag.

#include "gui/dialogfixture.h"
#include "gui/languagefile.h"

#include "model/profileimage.h"
#include "storage/profilefile.h"
#include "ui/common/uitexts.h"
#include "ui/profiles/profilemanager.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTest>

using namespace tesmarin;
using namespace tesmarin::ui;
using namespace tesmarin::ui::test;
using Dlg = CTesmarin_DlgProfile;

namespace {

constexpr int kKeyA = 0x01E;
constexpr const char* kOnBoard[] = {"PROFILE_1", "PROFILE_2", "PROFILE_3"};

class ProfileDialog : public DialogTest
{
protected:
    // Starts with the keyboard on `profile` and opens the manager from button 1005.
    Dlg& open(int profile = 1)
    {
        setKeyboardProfile(profile);
        start();
        return reopen();
    }
    Dlg& reopen()
    {
        command(control::kProfileManager);
        Dlg& d = m_window->profiles().manager();
        EXPECT_TRUE(waitUntil([&] { return d.isVisible(); }));
        return d;
    }
    QString setting(int number) const
    {
        return m_program.settings.text(QStringLiteral("PROFILES"),
                                       QStringLiteral("PROFILE%1").arg(number, 2, 10, QLatin1Char('0')),
                                       QStringLiteral("(none)"));
    }
    QString workingCopy() const { return profileFolder() + QStringLiteral("$Profile0"); }
    void dialogCommand(Dlg& d, int id)
    {
        d.command(id);
        settle();
    }
    model::AssignmentKind editedKind(int profile, int slot)
    {
        std::lock_guard lock(m_program.images.imageLock());
        return m_program.images.editImage().recordAt(profile, slot)->kind;
    }
};

TEST_F(ProfileDialog, OpensWithThreeRowsOfTheWorkingCopyAndTheKeyboardsProfileTicked)
{
    Dlg& d = open(1);
    EXPECT_EQ(d.openCount(), 1);
    EXPECT_TRUE(d.isModal() || d.windowModality() != Qt::NonModal);
    ASSERT_EQ(d.list()->rowCount(), 3);
    // Each row is an on-board profile, named as its button is, and stands for the working copy.
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(d.list()->rowTexts(r),
                  (QStringList{QString(), languageFileText(kOnBoard[r]), profileFolder()}));
        EXPECT_EQ(d.pathOf(r), workingCopy());
    }
    EXPECT_EQ(d.list()->firstChecked(), 1);
    EXPECT_FALSE(d.isChanged());
    EXPECT_FALSE(d.button(Dlg::kApply)->isEnabled());
    // The headers the program carries itself come from the language file.
    EXPECT_EQ(d.list()->headerText(0), languageFileText("PROFILE_LIST_ACTIVE"));
    EXPECT_EQ(d.list()->headerText(2), languageFileText("PROFILE_LIST_PATH"));
    EXPECT_FALSE(d.list()->horizontalHeader()->sectionsClickable());
    // Placed by its skin, every button usable.
    EXPECT_EQ(d.size(), d.background().size());
    for (int id : {Dlg::kAdd, Dlg::kLoad, Dlg::kDelete, Dlg::kSend, Dlg::kOk, Dlg::kCancel})
        EXPECT_TRUE(d.button(id)->isEnabled() && d.button(id)->width() > 1) << id;
    EXPECT_GT(d.list()->width(), 400);
}

TEST_F(ProfileDialog, TickingAnotherRowEnablesApplyAndClearsTheFormerTick)
{
    Dlg& d = open(1);
    d.list()->item(2, 0)->setCheckState(Qt::Checked); // as a click on the box does
    EXPECT_EQ(d.list()->firstChecked(), 2);
    EXPECT_FALSE(d.list()->isChecked(1));
    EXPECT_TRUE(d.isChanged());
    EXPECT_TRUE(d.button(Dlg::kApply)->isEnabled());
}

TEST_F(ProfileDialog, DeleteSelectsTheNextRowOrAfterTheLastTheOneBefore)
{
    struct Case
    {
        int selected;
        int selectedAfter; // -1: none
        int rowsAfter;
        bool changed;
    };
    const Case cases[] = {
        {2, 1, 2, true},   // the last row: the one before it
        {0, 0, 2, true},   // the first row: the next one, now first
        {-1, -1, 3, false} // none selected: nothing happens
    };
    Dlg& d = open(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selected);
        d.reject();
        reopen();
        d.list()->selectOnly(c.selected);
        dialogCommand(d, Dlg::kDelete);
        EXPECT_EQ(d.list()->rowCount(), c.rowsAfter);
        EXPECT_EQ(d.list()->selectedRow(), c.selectedAfter);
        EXPECT_EQ(d.isChanged(), c.changed);
    }
    // The file of a deleted row stays.
    EXPECT_TRUE(QFile::exists(m_program.documents.filePath(QStringLiteral("56545/$Profile0"))));
}

TEST_F(ProfileDialog, AddWritesADefaultProfileAndApplyStoresItAsTheNextEntry)
{
    Dlg& d = open(1);
    const QString game = profileFolder() + QStringLiteral("Game.tsm");
    m_prompter.fileName = game;
    dialogCommand(d, Dlg::kAdd);
    // The save dialog proposed the new profile's name in the profile folder.
    ASSERT_FALSE(m_prompter.fileDialogs.empty());
    EXPECT_EQ(m_prompter.fileDialogs.back().start, profileFolder() + languageFileText("PROFILE_NEW"));
    EXPECT_EQ(m_prompter.fileDialogs.back().suffix, QStringLiteral("tsm"));
    EXPECT_EQ(QFileInfo(game).size(), qint64(model::kMainBlockSize));
    EXPECT_EQ(storage::checkProfileFile(game.toStdU16String()), storage::ProfileFileCheck::Valid);
    ASSERT_EQ(d.list()->rowCount(), 4);
    EXPECT_EQ(d.list()->rowTexts(3), (QStringList{QString(), QStringLiteral("Game"), profileFolder()}));
    EXPECT_FALSE(d.list()->isChecked(3));
    EXPECT_TRUE(d.isChanged());

    dialogCommand(d, Dlg::kApply);
    EXPECT_EQ(setting(0), QStringLiteral("4"));
    EXPECT_EQ(setting(1), workingCopy()); // the file's real path
    EXPECT_EQ(setting(4), game);
    EXPECT_FALSE(d.isChanged());
    EXPECT_TRUE(d.isVisible()); // Apply alone keeps the dialog open
}

TEST_F(ProfileDialog, AFailedAddIsShownAndAddsNoRow)
{
    Dlg& d = open(1);
    // A regular file where the folder should be: nobody can write below it.
    QFile blocker(m_scratch.filePath(QStringLiteral("not-a-folder")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    m_prompter.fileName = blocker.fileName() + QStringLiteral("/Game.tsm");
    dialogCommand(d, Dlg::kAdd);
    EXPECT_TRUE(lastPrompt().startsWith(languageFileText("PROFILE_CREATE_FAILED")));
    EXPECT_TRUE(lastPrompt().contains(QStringLiteral("Game.tsm")));
    // And why.
    EXPECT_TRUE(lastPrompt().endsWith(
        QString::fromStdString(std::make_error_code(std::errc::not_a_directory).message())))
        << lastPrompt().toStdString();
    EXPECT_EQ(d.list()->rowCount(), 3);
    EXPECT_FALSE(d.isChanged());
}

TEST_F(ProfileDialog, LoadAndCancelledFileDialogs)
{
    Dlg& d = open(0);
    m_prompter.fileName.clear(); // cancelled
    dialogCommand(d, Dlg::kAdd);
    dialogCommand(d, Dlg::kLoad);
    EXPECT_EQ(d.list()->rowCount(), 3);
    EXPECT_FALSE(d.isChanged());
    EXPECT_EQ(m_prompter.fileDialogs.back().start,
              QDir::toNativeSeparators(m_program.documents.filePath("56545")));

    // Load names the file without reading it, wherever it is.
    const QString elsewhere = QDir::toNativeSeparators(m_scratch.filePath(QStringLiteral("my.old.tsm")));
    QFile(elsewhere).open(QIODevice::WriteOnly);
    m_prompter.fileName = elsewhere;
    dialogCommand(d, Dlg::kLoad);
    ASSERT_EQ(d.list()->rowCount(), 4);
    EXPECT_EQ(d.list()->rowTexts(3),
              (QStringList{QString(), QStringLiteral("my.old"),
                           QDir::toNativeSeparators(m_scratch.path()) + QDir::separator()}));
    EXPECT_EQ(d.pathOf(3), elsewhere);
    EXPECT_TRUE(d.isChanged());
}

TEST_F(ProfileDialog, ApplyStoresTheListAndSwitchesToTheTickedProfileOfTheFirstThree)
{
    struct Case
    {
        const char* name;
        int deleteRow;   // -1: none
        bool loadFourth; // a fourth row from Load
        int tick;        // -1: no row ticked
        int keyboardAfter;
        int count;
    };
    const Case cases[] = {
        {"two rows", 2, false, 0, 0, 2},
        {"the third row ticked", -1, false, 2, 2, 3},
        {"a fourth row ticked leaves the keyboard's profile", -1, true, 3, 1, 4},
        {"no row ticked leaves the keyboard's profile", -1, false, -1, 1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!m_window) {
            open(1);
        } else {
            // Each case starts from the three on-board profiles, with no list stored.
            m_program.settings.setText(QStringLiteral("PROFILES"), QStringLiteral("PROFILE00"),
                                       QStringLiteral("0"));
            m_window->jobs().run({[this] { m_window->keyboard().activateProfile(1); }, {}});
            settle();
            reopen();
        }
        Dlg& d = m_window->profiles().manager();
        if (c.deleteRow >= 0) {
            d.list()->selectOnly(c.deleteRow);
            dialogCommand(d, Dlg::kDelete);
        }
        if (c.loadFourth) {
            m_prompter.fileName = m_scratch.filePath(QStringLiteral("fourth.tsm"));
            dialogCommand(d, Dlg::kLoad);
        }
        if (c.tick >= 0)
            d.list()->setChecked(c.tick, true);
        else
            d.list()->setChecked(d.list()->firstChecked(), false);
        dialogCommand(d, Dlg::kOk);
        EXPECT_FALSE(d.isVisible()); // OK applies, then closes
        EXPECT_EQ(d.openCount(), 0);
        EXPECT_EQ(setting(0), QString::number(c.count));
        EXPECT_EQ(setting(2), workingCopy());
        EXPECT_EQ(keyboardProfile(), c.keyboardAfter);
        EXPECT_TRUE(m_window->button(control::kProfile1 + c.keyboardAfter)->isSelected());
    }
}

TEST_F(ProfileDialog, ApplyReloadsTheEditImageFromTheKeyboardAndShowsTheProfileName)
{
    Dlg& d = open(0);
    {
        std::lock_guard lock(m_program.images.imageLock());
        m_program.images.editImage().recordAt(2, kKeyA)->kind = model::AssignmentKind::Function;
    }
    m_window->syncView().setChanged(true);
    m_window->button(control::kProfileManager)->setText(QString());
    d.list()->setChecked(2, true);
    dialogCommand(d, Dlg::kApply);
    EXPECT_EQ(keyboardProfile(), 2);
    EXPECT_EQ(editedKind(2, kKeyA), model::AssignmentKind::Default); // the keyboard's, not the edit
    EXPECT_FALSE(m_window->syncView().isChanged());
    EXPECT_FALSE(m_window->button(control::kApply)->isEnabled());
    EXPECT_EQ(m_window->button(control::kProfileManager)->text(), languageFileText("PROFILE_3"));
    EXPECT_TRUE(m_window->button(control::kProfile1 + 2)->isSelected());
}

TEST_F(ProfileDialog, CancelAndEscapeCloseWithoutApplyingAndTheNextOpeningStartsAfresh)
{
    Dlg& d = open(1);
    m_prompter.fileName = m_scratch.filePath(QStringLiteral("a.tsm"));
    dialogCommand(d, Dlg::kLoad);
    d.list()->setChecked(0, true);
    dialogCommand(d, Dlg::kCancel);
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.openCount(), 0);
    EXPECT_FALSE(d.isChanged());
    EXPECT_EQ(setting(0), QStringLiteral("(none)"));
    EXPECT_EQ(keyboardProfile(), 1);

    reopen();
    EXPECT_EQ(d.list()->rowCount(), 3);
    EXPECT_EQ(d.list()->firstChecked(), 1);
    d.list()->setChecked(2, true);
    QTest::keyClick(&d, Qt::Key_Return); // Enter neither applies nor closes
    EXPECT_TRUE(d.isVisible());
    QTest::keyClick(&d, Qt::Key_Escape);
    settle();
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(keyboardProfile(), 1);
    EXPECT_EQ(setting(0), QStringLiteral("(none)"));
}

TEST_F(ProfileDialog, F1OpensTheHelpPage)
{
    start();
    int helpOpened = 0;
    DialogHost host{m_program.paths,
                    m_program.texts.get(),
                    &m_program.settings,
                    &m_window->jobs(),
                    &m_window->keyboard(),
                    &m_prompter,
                    [&helpOpened] { ++helpOpened; }};
    Dlg d(host, {});
    ASSERT_TRUE(d.openDialog()) << d.failureMessage().toStdString();
    ASSERT_TRUE(waitUntil([&] { return d.isVisible(); }));
    QTest::keyClick(d.list(), Qt::Key_F1);
    EXPECT_EQ(helpOpened, 1);
    d.reject();
}

TEST_F(ProfileDialog, TheMainWindowsProfileSwitchReadsAndClearsTheChangedFlag)
{
    Dlg& d = open(0);
    // Unchanged: the switch ticks the new profile's row and leaves the flag clear.
    command(control::kProfile1 + 2);
    EXPECT_EQ(keyboardProfile(), 2);
    EXPECT_EQ(d.list()->firstChecked(), 2);
    EXPECT_FALSE(d.isChanged());
    EXPECT_TRUE(m_prompter.prompts.empty());

    // Changed: the switch asks first, as for unapplied edits.
    d.list()->setChecked(0, true);
    ASSERT_TRUE(d.isChanged());
    m_prompter.answers = {false};
    command(control::kProfile1 + 1);
    EXPECT_EQ(lastPrompt(), languageFileText("PROFILE_SELECT_PROMPT"));
    EXPECT_EQ(keyboardProfile(), 1);
}

TEST_F(ProfileDialog, TheExitSequenceClosesTheOpenManager)
{
    Dlg& d = open(1);
    command(control::kClose);
    EXPECT_TRUE(waitUntil([&] { return !d.isVisible(); }));
    EXPECT_EQ(d.openCount(), 0);
}

// The profile name field of the main window holds a name of 32 characters of
// the widest kind, in each language's font fallback.
TEST_F(ProfileDialog, TheProfileNameFieldHoldsThirtyTwoCharacters)
{
    start();
    widgets::CImageButton* field = m_window->button(control::kProfileManager);
    const widgets::CaptionStyle& style = field->captionStyle();
    EXPECT_EQ(style.angle, 0);
    QFont font(style.family);
    font.setPointSizeF(style.pointSize);
    font.setWeight(QFont::Weight(style.weight));
    const QFontMetrics metrics(font);
    const int room = field->width() - style.marginLeft - style.marginRight;
    for (const QString& glyph : {QStringLiteral("W"), QStringLiteral("M"), QStringLiteral("默"),
                                 QStringLiteral("預"), QStringLiteral("_")}) {
        SCOPED_TRACE(glyph.toStdString());
        EXPECT_LE(metrics.horizontalAdvance(glyph.repeated(32)), room);
    }
    EXPECT_LE(metrics.height(), field->height());
}

} // namespace

// What Apply stored is what the next opening shows: real paths, the rows
// the user added and loaded, files that are gone marked as missing.
TEST_F(ProfileDialog, TheStoredListIsShownAgainWithMissingFilesMarked)
{
    Dlg& d = open(0);
    const QString game = profileFolder() + QStringLiteral("Game.tsm");
    m_prompter.fileName = game;
    dialogCommand(d, Dlg::kAdd);
    const QString gone = QDir::toNativeSeparators(m_scratch.filePath(QStringLiteral("gone.bin")));
    m_prompter.fileName = gone;
    dialogCommand(d, Dlg::kLoad);
    dialogCommand(d, Dlg::kOk);
    EXPECT_EQ(setting(5), gone);

    reopen();
    ASSERT_EQ(d.list()->rowCount(), 5);
    EXPECT_EQ(d.pathOf(0), workingCopy());
    EXPECT_EQ(d.list()->cellText(0, Dlg::kNameColumn), languageFileText("PROFILE_1"));
    EXPECT_EQ(d.pathOf(3), game);
    EXPECT_EQ(d.list()->cellText(3, Dlg::kNameColumn), QStringLiteral("Game"));
    EXPECT_EQ(d.pathOf(4), gone);
    EXPECT_EQ(d.list()->cellText(4, Dlg::kNameColumn),
              QStringLiteral("gone") + languageFileText("PROFILE_MISSING"));
    EXPECT_EQ(d.list()->firstChecked(), 0);
    EXPECT_FALSE(d.isChanged());
    d.reject();

    // A list stored before whole paths were kept named the working copy with ".tsm".
    m_program.settings.setText(QStringLiteral("PROFILES"), QStringLiteral("PROFILE00"), QStringLiteral("1"));
    m_program.settings.setText(QStringLiteral("PROFILES"), QStringLiteral("PROFILE01"),
                               workingCopy() + QStringLiteral(".tsm"));
    reopen();
    ASSERT_EQ(d.list()->rowCount(), 1);
    EXPECT_EQ(d.pathOf(0), workingCopy());
    EXPECT_EQ(d.list()->cellText(0, Dlg::kNameColumn), languageFileText("PROFILE_1"));
}

// Send restores the selected file to the keyboard after a question; the
// window then names the profiles after it.
TEST_F(ProfileDialog, SendRestoresTheSelectedFileAfterAQuestion)
{
    Dlg& d = open(0);
    const int kRowA = int(model::rowOf(model::KeyId(kKeyA)));
    const QString file = QDir::toNativeSeparators(m_scratch.filePath(QStringLiteral("Racing.tsm")));
    {
        model::ProfileImage image;
        ASSERT_EQ(image.createDefaultImage(), 1);
        image.recordAt(0, kRowA)->kind = model::AssignmentKind::Disabled;
        ASSERT_EQ(storage::writeProfileFile(toPath(file), image), 1);
    }
    m_prompter.fileName = file;
    dialogCommand(d, Dlg::kLoad);
    const auto before = m_keyboard.area(emulator::MemoryArea::KeyMap0);

    dialogCommand(d, Dlg::kSend); // nothing selected: nothing asked
    EXPECT_NE(lastPrompt(), fillText(languageFileText("PROFILE_SEND_PROMPT"), file));
    d.list()->selectOnly(3);
    m_prompter.answers = {false};
    dialogCommand(d, Dlg::kSend);
    EXPECT_EQ(lastPrompt(), fillText(languageFileText("PROFILE_SEND_PROMPT"), file));
    EXPECT_EQ(m_keyboard.area(emulator::MemoryArea::KeyMap0), before);

    m_prompter.answers = {true};
    dialogCommand(d, Dlg::kSend);
    EXPECT_NE(m_keyboard.area(emulator::MemoryArea::KeyMap0), before);
    EXPECT_EQ(editedKind(0, kRowA), model::AssignmentKind::Disabled);
    EXPECT_EQ(m_window->button(control::kProfileManager)->text(), QStringLiteral("Racing"));

    // A file that is gone is said to be gone, and nothing is asked.
    ASSERT_TRUE(QFile::remove(file));
    m_prompter.answers = {true};
    dialogCommand(d, Dlg::kSend);
    EXPECT_TRUE(lastPrompt().startsWith(languageFileText("PROFILE_MISSING_FILE")));
    EXPECT_EQ(m_prompter.answers.size(), 1u);
}

// A list the settings cannot take is said to be lost; the keyboard still switches.
TEST_F(ProfileDialog, AListTheSettingsCannotStoreIsTold)
{
    Dlg& d = open(0);
    m_program.settings.writable = false;
    d.list()->setChecked(2, true);
    dialogCommand(d, Dlg::kApply);
    EXPECT_TRUE(lastPrompt().contains(QStringLiteral("/memory/settings.conf (Read-only file system)")))
        << lastPrompt().toStdString();
    EXPECT_EQ(keyboardProfile(), 2);
}
