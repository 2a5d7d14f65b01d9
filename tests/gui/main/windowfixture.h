#pragma once

// A main window on the generated skin and language files of the build tree,
// with a fake keyboard side, a scripted prompter and settings in memory, and
// the listener through which device presence reaches it.

#include "buildpaths.h"
#include "fakekeyboard.h"
#include "gui/scripted.h"
#include "gui/testsettings.h"

#include "platform/focuswatch.h"
#include "platform/paths.h"
#include "platform/settings.h"
#include "presentation/languagetexts.h"
#include "ui/firmware/firmwareupdate.h"
#include "ui/keys/keyassignments.h"
#include "ui/lighting/lightingpanel.h"
#include "ui/main/busyindicator.h"
#include "ui/main/mainpresencelistener.h"
#include "ui/main/tesmarindlg.h"
#include "ui/profiles/profilebar.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMap>
#include <QThread>

#include <deque>
#include <functional>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

namespace tesmarin::ui::test {

class WindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString bin = qEnvironmentVariable("TESMARIN_BIN_DIR",
                                                 QString::fromUtf8(::tesmarin::test::build::programFolder()));
        m_paths = platform::modulePathsFor(bin + QStringLiteral("/tesmarin"));
        m_texts =
            std::make_unique<presentation::LanguageTexts>(m_paths.moduleFolder.toStdString(), m_language);
    }

    void TearDown() override
    {
        if (m_window) {
            m_window->jobs().waitForJobs();
            m_listener.reset();
            m_window.reset();
        }
    }

    // A window through its initialisation and the initialisation message.
    CTesmarinDlg& createWindow()
    {
        MainWindowParts parts;
        parts.paths = m_paths;
        parts.texts = m_texts.get();
        parts.settings = &m_settings;
        parts.keyboard = [this](storage::SyncView& view) {
            auto keyboard = std::make_unique<FakeKeyboard>(view);
            m_keyboard = keyboard.get();
            return keyboard;
        };
        parts.editor = [this](KeyEditorHost&) {
            auto editor = std::make_unique<RecordingEditor>();
            editor->stayOpen = m_editorStaysOpen;
            m_editor = editor.get();
            return editor;
        };
        parts.prompter = m_realDialogs ? static_cast<Prompter*>(&m_dialogs) : &m_prompter;
        parts.startDeviceLink = [this] { ++m_deviceLinkStarts; };
        parts.markReady = [this](CTesmarinDlg&) { ++m_readyMarks; };
        parts.releaseInstance = [this] { m_exitSteps.push_back("instance"); };
        parts.releaseImages = [this] { m_exitSteps.push_back("images"); };
        parts.focusWatch = m_focusWatch;
        parts.rulesFile = m_rulesFile;
        parts.ownWindows = {0, {"org.tesmarin.Tesmarin"}};
        m_window = std::make_unique<CTesmarinDlg>(parts);
        m_listener = std::make_unique<MainPresenceListener>(*m_window, false);
        EXPECT_TRUE(m_window->initialise()) << m_window->skinFailureMessage().toStdString();
        EXPECT_TRUE(waitUntil([this] { return m_listener->isInitialised(); }));
        return *m_window;
    }

    // Runs f on a thread of its own, as device presence does, while the UI
    // thread goes on processing events.
    void fromDeviceThread(std::function<void()> f)
    {
        std::atomic<bool> finished{false};
        std::thread thread([&] {
            f();
            finished = true;
        });
        EXPECT_TRUE(waitUntil([&] { return finished.load(); }));
        thread.join();
    }

    bool shownNormally() const { return m_window->isVisible() && !m_window->isMinimized(); }

    platform::ModulePaths m_paths;
    FixedLanguage m_language;
    std::unique_ptr<presentation::LanguageTexts> m_texts;
    MemorySettings m_settings;
    RecordingEditor* m_editor = nullptr; // owned by the window, made at its first use
    bool m_editorStaysOpen = false;
    ScriptedPrompter m_prompter;
    // The desktop's dialogs instead of the scripted answers, file dialogs
    // starting in m_dialogFolder.
    QString m_dialogFolder;
    DialogPrompter m_dialogs{[this] { return m_dialogFolder; }};
    bool m_realDialogs = false;
    std::unique_ptr<CTesmarinDlg> m_window;
    FakeKeyboard* m_keyboard = nullptr; // the window's
    std::unique_ptr<MainPresenceListener> m_listener;
    int m_deviceLinkStarts = 0;
    int m_readyMarks = 0;
    std::vector<std::string> m_exitSteps;
    // The desktop's focus watcher (none unless a test gives one) and the
    // rules' file (none unless a test names one).
    platform::FocusWatch* m_focusWatch = nullptr;
    std::filesystem::path m_rulesFile;
};

} // namespace tesmarin::ui::test
