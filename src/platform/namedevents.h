#pragma once

// The 208 named events the main window creates for other processes, which
// open them by name; the program itself neither waits on nor signals them.
// Windows: auto-reset events, initially not signalled. Elsewhere: POSIX named
// semaphores of the same names (leading "/", mode 0600, value 0). A name this
// process made is removed again by close(); one another instance made first
// is only opened and left to its maker. POSIX semaphore names are shared by
// every user of the machine: a name another user holds stays an empty entry.

#include <array>
#include <string>
#include <string_view>

namespace tesmarin::platform {

constexpr int kNamedEventCount = 208;
constexpr char kNamedEventPrefix[] = "Tesmarin_Event_";

// The prefix, "Main_", then the number (1..208) with at least two digits.
std::string namedEventName(int number, std::string_view prefix = kNamedEventPrefix);

class NamedEvents
{
public:
    // prefix: tests give their own so they never meet a running program's events.
    explicit NamedEvents(std::string prefix = kNamedEventPrefix);
    ~NamedEvents();

    NamedEvents(const NamedEvents&) = delete;
    NamedEvents& operator=(const NamedEvents&) = delete;

    // Creates (or opens) all 208 in number order. One that cannot be had stays
    // an empty entry; that is not an error.
    void create();
    // Closes every entry and removes the names this process made (POSIX; a
    // Windows event goes away with its last handle).
    void close();

    // number: 1..208.
    bool isOpen(int number) const;
    int openCount() const;
    // Whether this process made the event's name (it did not exist before).
    bool isOwnName(int number) const;

private:
    std::string m_prefix;
    std::array<void*, kNamedEventCount> m_handles{}; // sem_t* or HANDLE, null when absent
    std::array<bool, kNamedEventCount> m_created{};
};

} // namespace tesmarin::platform
