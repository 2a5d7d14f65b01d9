#pragma once

// A keyboard side for the window's tests: the keyboard's three profiles as
// records in memory, and flows that talk to the window the way the
// synchronisation flows do (through WindowSyncView, from the worker), with a
// delay per transfer so the tests can watch the window while one runs.

#include "ui/main/keyboardside.h"
#include "ui/main/windowsyncview.h"

#include <QThread>

#include <array>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tesmarin::ui::test {

class FakeKeyboard final : public KeyboardSide
{
public:
    using Records = std::array<bool, 512>; // kind != 0 per slot

    void setView(WindowSyncView* view) { m_view = view; }

    int syncFromKeyboard(ChangedState changed) override
    {
        record("sync");
        wait();
        {
            std::lock_guard lock(m_mutex);
            m_edit = m_keyboard;
        }
        m_view->redrawKeyButtons();
        if (changed == ChangedState::Clear)
            m_view->setChanged(false);
        return 1;
    }

    void applyToKeyboard() override
    {
        record("apply");
        m_view->showBusy();
        if (m_view->isChanged()) {
            wait();
            std::lock_guard lock(m_mutex);
            if (m_active >= 0)
                m_keyboard[std::size_t(m_active)] = m_edit[std::size_t(m_active)];
            ++m_uploads;
        }
        if (m_view->isChanged())
            m_view->setChanged(false);
        m_view->hideBusy();
    }

    int switchProfile(int profile) override
    {
        record("switch " + std::to_string(profile));
        if (profile >= 3)
            profile = 0;
        if (m_view->isKeyEditorOpen()) {
            m_view->showMessage("PROFILE_SEELCT_PROMPT2");
            return 0;
        }
        if (m_view->isChanged()) {
            if (m_view->askYesNo("PROFILE_SELECT_PROMPT")) {
                m_view->sendApplyAndWait();
            } else {
                m_view->setChanged(false);
                std::lock_guard lock(m_mutex);
                m_edit = m_keyboard; // the working copy holds what the keyboard has
                m_calls.push_back("reload");
            }
        }
        wait();
        {
            std::lock_guard lock(m_mutex);
            m_active = profile;
        }
        m_view->redrawKeyButtons();
        return 1;
    }

    void restoreFromFile() override
    {
        record("restore " + m_view->openFileDialog("Profiles (*.tsm)", "tsm").string());
    }
    void backupToFile() override
    {
        record("backup " + m_view->saveFileDialog("Profiles (*.tsm)", "tsm").string());
    }

    int activeProfile() override
    {
        std::lock_guard lock(m_mutex);
        return m_active;
    }

    void writeReportRate(int profile, int choice) override
    {
        wait();
        record("rate " + std::to_string(profile) + " " + std::to_string(choice));
    }

    std::string workingCopyName() const override { return "$Profile0"; }

    bool hasAssignment(int profile, int slot) override
    {
        std::lock_guard lock(m_mutex);
        return m_edit[std::size_t(profile)][std::size_t(slot)];
    }

    void clearAssignments(int profile, std::span<const int> records) override
    {
        std::lock_guard lock(m_mutex);
        for (int slot : records)
            m_edit[std::size_t(profile)][std::size_t(slot)] = false;
        m_cleared.assign(records.begin(), records.end());
        m_calls.push_back("clear " + std::to_string(profile));
    }

    // --- Test side ---
    void setKeyboardProfile(int profile)
    {
        std::lock_guard lock(m_mutex);
        m_active = profile;
    }
    void setKeyboardRecord(int profile, int slot, bool assigned)
    {
        std::lock_guard lock(m_mutex);
        m_keyboard[std::size_t(profile)][std::size_t(slot)] = assigned;
    }
    void setEditRecord(int profile, int slot, bool assigned)
    {
        std::lock_guard lock(m_mutex);
        m_edit[std::size_t(profile)][std::size_t(slot)] = assigned;
    }
    bool keyboardRecord(int profile, int slot)
    {
        std::lock_guard lock(m_mutex);
        return m_keyboard[std::size_t(profile)][std::size_t(slot)];
    }
    void setTransferTime(std::chrono::milliseconds time) { m_transferTime = time; }
    std::vector<std::string> calls()
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    std::vector<int> cleared()
    {
        std::lock_guard lock(m_mutex);
        return m_cleared;
    }
    int uploads() const { return m_uploads.load(); }
    // Whether every call ran off the given (UI) thread.
    bool ranOnlyOffThread(Qt::HANDLE thread)
    {
        std::lock_guard lock(m_mutex);
        for (Qt::HANDLE t : m_threads)
            if (t == thread)
                return false;
        return true;
    }

private:
    void record(std::string call)
    {
        std::lock_guard lock(m_mutex);
        m_calls.push_back(std::move(call));
        m_threads.push_back(QThread::currentThreadId());
    }
    void wait() const { std::this_thread::sleep_for(m_transferTime); }

    WindowSyncView* m_view = nullptr;
    std::mutex m_mutex;
    std::array<Records, 3> m_keyboard{};
    std::array<Records, 3> m_edit{};
    int m_active = -1;
    std::atomic<int> m_uploads{0};
    std::chrono::milliseconds m_transferTime{0};
    std::vector<std::string> m_calls;
    std::vector<Qt::HANDLE> m_threads;
    std::vector<int> m_cleared;
};

} // namespace tesmarin::ui::test
