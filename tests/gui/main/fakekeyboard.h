/*
 * A recording keyboard side that the window's jobs call from worker threads while the test thread
 * reads and sets it, so every member but the view reference and the atomics is read and written
 * only under m_mutex. record() appends each call name and the calling thread together. wait()
 * reads the transfer time atomically, so a test can change it while a job runs. The view calls
 * (redraw, busy picture, changed flag, file dialogs) go straight to the SyncView given at
 * construction, which must outlive this object.
 */
#pragma once

// A keyboard side for the window's tests: it records every call with the
// thread it came on, keeps the keyboard's active profile and the edit image's
// marks in memory, and tells the window what a keyboard side tells it (the
// busy picture around Apply, the marks and the changed state after a load),
// with a delay per transfer so the tests can watch the window while one runs.

#include "storage/keyboardside.h"
#include "storage/syncview.h"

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

class FakeKeyboard final : public storage::KeyboardSide
{
public:
    explicit FakeKeyboard(storage::SyncView& view) : m_view(view) {}

    // Records "sync" only for a Clear load and "sync keep" otherwise. The view's changed flag is
    // cleared only for Clear, after the delay and the redraw. Always reports success (1).
    int syncFromKeyboard(storage::ChangedState changed) override
    {
        record(changed == storage::ChangedState::Clear ? "sync" : "sync keep");
        wait();
        m_view.redrawKeyButtons();
        if (changed == storage::ChangedState::Clear)
            m_view.setChanged(false);
        return 1;
    }

    // The label is taken from the changed flag before the delay. The busy picture stays up for
    // exactly one transfer time. Unless applyTakes is set, the changed flag survives an Apply, so
    // the window still sees unapplied changes afterwards.
    void applyToKeyboard() override
    {
        record(m_view.isChanged() ? "apply changed" : "apply");
        m_view.showBusy();
        wait();
        m_view.hideBusy();
        if (applyTakes)
            m_view.setChanged(false);
    }

    // Whether an Apply leaves nothing to apply (the keyboard took it).
    std::atomic<bool> applyTakes{false};

    // m_active moves only when the preset result is 1. For a result of 0 the old profile stays and
    // 0 is returned. The lock's scope ends before the redraw, so m_mutex is not held while the
    // view runs.
    int switchProfile(int profile) override
    {
        record("switch " + std::to_string(profile));
        wait();
        int result = 0;
        {
            std::lock_guard lock(m_mutex);
            if (m_switchResult == 1)
                m_active = profile;
            result = m_switchResult;
        }
        // As the flow does: the keys show the profile the keyboard has now.
        m_view.redrawKeyButtons();
        return result;
    }

    // A cancelled dialog yields no file and records "restore " with an empty path. A kill during
    // the dialog therefore expects exactly that entry.
    void restoreFromFile() override
    {
        const auto file = m_view.openFileDialog("(*.tsm)|*.tsm||", "tsm");
        record("restore " + (file ? file->string() : std::string()));
    }
    int restoreFromPath(const std::filesystem::path& path) override
    {
        record("restore " + path.string());
        return 1;
    }
    void backupToFile() override
    {
        const auto file = m_view.saveFileDialog("(*.tsm)|*.tsm||", "tsm");
        record("backup " + (file ? file->string() : std::string()));
    }

    int activeProfile() override
    {
        std::lock_guard lock(m_mutex);
        return m_active;
    }

    std::filesystem::path restoredFile() const override { return {}; }

    // Each profile and slot must fall inside the 3 by 512 table. A marked slot comes back as
    // Disabled and an unmarked one as a default KeyAssignment. The result is always filled, never
    // empty.
    std::optional<model::KeyAssignment> assignment(int profile, int slot) override
    {
        std::lock_guard lock(m_mutex);
        model::KeyAssignment record;
        if (m_records[std::size_t(profile)][std::size_t(slot)])
            record.kind = model::AssignmentKind::Disabled;
        return record;
    }

    // Any kind other than Default marks the slot, so storing a Default assignment unmarks it.
    bool storeAssignment(int profile, int slot, const model::KeyAssignment& stored) override
    {
        {
            std::lock_guard lock(m_mutex);
            m_records[std::size_t(profile)][std::size_t(slot)] =
                stored.kind != model::AssignmentKind::Default;
        }
        record("store " + std::to_string(profile) + " " + std::to_string(slot));
        return true;
    }

    std::vector<storage::MacroName> macroNames() override { return {}; }
    std::vector<model::MacroRecord> macros() override { return {}; }
    bool isMacroPlayed(std::uint16_t) override { return false; }
    int commitMacros(std::vector<model::MacroRecord> macros) override
    {
        record("commit macros " + std::to_string(macros.size()));
        return 0;
    }

    // Unmarks each listed slot of the profile. It keeps only this call's list for cleared(),
    // replacing any earlier one.
    void clearAssignments(int profile, std::span<const int> records) override
    {
        {
            std::lock_guard lock(m_mutex);
            for (int slot : records)
                m_records[std::size_t(profile)][std::size_t(slot)] = false;
            m_cleared.assign(records.begin(), records.end());
        }
        record("clear " + std::to_string(profile));
    }

    std::filesystem::path workingCopyPath() const override { return "56545/$Profile0"; }
    std::filesystem::path profileFolder() const override { return "56545"; }
    // A negative profile is recorded but leaves the active profile as it was.
    void activateProfile(int profile) override
    {
        record("activate " + std::to_string(profile));
        if (profile >= 0)
            setActiveProfile(profile);
    }
    int enterBootMode() override
    {
        record("boot");
        return 1;
    }
    int writeEditImage(const std::filesystem::path& path, std::error_code&) override
    {
        record("write " + path.string());
        return 1;
    }

    // --- Test side ---
    void setActiveProfile(int profile)
    {
        std::lock_guard lock(m_mutex);
        m_active = profile;
    }
    void setRecord(int profile, int slot, bool assigned)
    {
        std::lock_guard lock(m_mutex);
        m_records[std::size_t(profile)][std::size_t(slot)] = assigned;
    }
    void setSwitchResult(int result)
    {
        std::lock_guard lock(m_mutex);
        m_switchResult = result;
    }
    void setTransferTime(std::chrono::milliseconds time) { m_transferTime = time; }
    // Returns a copy taken under the lock, so the test gets a consistent snapshot while jobs may
    // still append.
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
    // Both vectors grow under one lock, so m_threads[i] is always the thread of m_calls[i].
    void record(std::string call)
    {
        std::lock_guard lock(m_mutex);
        m_calls.push_back(std::move(call));
        m_threads.push_back(QThread::currentThreadId());
    }
    void wait() const { std::this_thread::sleep_for(m_transferTime.load()); }

    storage::SyncView& m_view;
    std::mutex m_mutex;
    // Indexed [profile][slot]. True means the slot holds an assignment and shows as marked.
    std::array<std::array<bool, 512>, 3> m_records{};
    // Stays -1 until a test or a successful switch sets it.
    int m_active = -1;
    // Result that switchProfile returns. Only 1 lets the switch change m_active.
    int m_switchResult = 1;
    std::atomic<std::chrono::milliseconds> m_transferTime{std::chrono::milliseconds(0)};
    std::vector<std::string> m_calls;
    std::vector<Qt::HANDLE> m_threads;
    std::vector<int> m_cleared;
};

} // namespace tesmarin::ui::test
