#pragma once

#include <algorithm>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace tesmarin::testsupport {

// What a stand-in was asked to do, in order. Any thread may add to it.
class CallLog
{
public:
    void add(std::string entry)
    {
        std::lock_guard lock(m_mutex);
        m_entries.push_back(std::move(entry));
    }
    // The entries so far; the log starts again empty.
    std::vector<std::string> take()
    {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_entries, {});
    }
    bool contains(const std::string& entry) const
    {
        std::lock_guard lock(m_mutex);
        return std::find(m_entries.begin(), m_entries.end(), entry) != m_entries.end();
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_entries;
};

} // namespace tesmarin::testsupport
