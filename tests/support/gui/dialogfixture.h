#pragma once

// The program as it runs, against the emulated keyboard in the same process,
// started hidden and settled: the keyboard has been read and nothing runs.
// The dialogs are opened from the main window as the user opens them.

#include "device/commandset.h"
#include "gui/emulatedprogram.h"
#include "ui/common/controlids.h"
#include "widgets/trayicon.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tesmarin::ui::test {

class DialogTest : public ::testing::Test
{
protected:
    void start()
    {
        ASSERT_TRUE(m_program.start(true));
        m_window = &m_program.window();
        ASSERT_TRUE(waitUntil([this] {
            return m_window->isInitDone() && m_window->trayIcon() &&
                   m_window->trayIcon()->currentIcon() == widgets::kIconKeyboard &&
                   !m_window->jobs().isRunning();
        }));
        QCoreApplication::processEvents();
    }

    // Runs the window's command and waits until the keyboard work it started is done.
    void command(int id)
    {
        m_window->command(id);
        settle();
    }
    void settle()
    {
        m_window->jobs().waitForJobs();
        QCoreApplication::processEvents();
    }

    void setKeyboardProfile(int profile)
    {
        auto settings = m_keyboard.area(emulator::MemoryArea::Settings);
        settings[device::kActiveProfileOffset] = std::uint8_t(profile);
        m_keyboard.setArea(emulator::MemoryArea::Settings, settings);
    }
    int keyboardProfile() const
    {
        return m_keyboard.area(emulator::MemoryArea::Settings)[device::kActiveProfileOffset];
    }

    // The profile folder as the dialogs show it, with the trailing separator.
    QString profileFolder() const
    {
        return QDir::toNativeSeparators(m_program.documents.filePath(QStringLiteral("56545"))) +
               QDir::separator();
    }
    QString lastPrompt() const
    {
        return m_program.prompter.prompts.empty() ? QString() : m_program.prompter.prompts.back().text;
    }

    EmulatedProgram m_program;
    emulator::EmulatedKeyboard& m_keyboard = m_program.keyboard;
    ScriptedPrompter& m_prompter = m_program.prompter;
    CTesmarinDlg* m_window = nullptr;
    QTemporaryDir m_scratch;
};

} // namespace tesmarin::ui::test
