#pragma once

// A main window on the generated skin and language files of the build tree,
// with a fake keyboard side, a scripted prompter and settings in memory.

#include "fakekeyboard.h"
#include "testsettings.h"

#include "platform/paths.h"
#include "platform/settings.h"
#include "presentation/languagetexts.h"
#include "ui/main/tesmarindlg.h"
#include "ui/main/windowsyncview.h"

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

struct Prompt
{
    QString text;
    bool onUiThread = false;
    bool withOwner = false;
};

class ScriptedPrompter final : public Prompter
{
public:
    void inform(QWidget* parent, const QString& text) override { note(parent, text); }
    bool ask(QWidget* parent, const QString& text) override
    {
        note(parent, text);
        if (answers.empty())
            return false;
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
    QString openFileName(QWidget* parent, const QString&, const QString&) override
    {
        note(parent, QStringLiteral("open"));
        return fileName;
    }
    QString saveFileName(QWidget* parent, const QString&, const QString&) override
    {
        note(parent, QStringLiteral("save"));
        return fileName;
    }

    std::deque<bool> answers;
    QString fileName;
    std::vector<Prompt> prompts;

private:
    void note(QWidget* parent, const QString& text)
    {
        prompts.push_back({text, QThread::currentThread() == qApp->thread(), parent != nullptr});
    }
};

class RecordingEditor final : public KeyEditor
{
public:
    struct Opened
    {
        int layer, slot, controlId;
        bool macroOnly;
    };
    void open(int layer, int slot, int controlId, bool macroOnly) override
    {
        opened.push_back({layer, slot, controlId, macroOnly});
        if (onOpen)
            onOpen();
    }
    bool isOpen() const override { return stayOpen && !opened.empty(); }
    void close() override { ++closed; }
    void languageMessage(int languageIndex) override { languages.push_back(languageIndex); }

    std::vector<Opened> opened;
    std::function<void()> onOpen;
    bool stayOpen = false;
    int closed = 0;
    std::vector<int> languages;
};

// Processes events until the condition holds or the time is up.
inline bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // Outside an event loop, objects closed with deleteLater() go only when asked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class WindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString bin =
            qEnvironmentVariable("TESMARIN_BIN_DIR", QStringLiteral(TESMARIN_BIN_DIR_DEFAULT));
        m_paths = platform::modulePathsFor(bin + QStringLiteral("/tesmarin"));
        m_texts =
            std::make_unique<presentation::LanguageTexts>(m_paths.moduleFolder.toStdString(), m_language);
    }

    void TearDown() override
    {
        if (m_window) {
            m_window->waitForJobs();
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
        parts.keyboard = &m_keyboard;
        parts.editor = &m_editor;
        parts.prompter = &m_prompter;
        parts.startDeviceLink = [this] { ++m_deviceLinkStarts; };
        parts.markReady = [this] { ++m_readyMarks; };
        parts.releaseInstance = [this] { m_exitSteps.push_back("instance"); };
        parts.releaseImages = [this] { m_exitSteps.push_back("images"); };
        m_window = std::make_unique<CTesmarinDlg>(parts);
        m_view = std::make_unique<WindowSyncView>(*m_window);
        m_keyboard.setView(m_view.get());
        EXPECT_TRUE(m_window->initialise()) << m_window->skinFailureMessage().toStdString();
        EXPECT_TRUE(waitUntil([this] { return m_window->isInitDone(); }));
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
    FakeKeyboard m_keyboard;
    RecordingEditor m_editor;
    ScriptedPrompter m_prompter;
    std::unique_ptr<CTesmarinDlg> m_window;
    std::unique_ptr<WindowSyncView> m_view;
    int m_deviceLinkStarts = 0;
    int m_readyMarks = 0;
    std::vector<std::string> m_exitSteps;
};

} // namespace tesmarin::ui::test
