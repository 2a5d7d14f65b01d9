#pragma once

// The 208 named events the main window creates for other processes, which
// open them by name; the program itself neither waits on nor signals them.
// Windows: auto-reset events, initially not signalled, in the session's own
// namespace. Elsewhere: POSIX named semaphores of the same names with the
// user id appended (leading "/", mode 0600, value 0), since those names are
// shared by every user of the machine. A name this process made is removed
// again by close(). The instance that created the instance lock makes every
// name fresh (one that exists was left by an instance that ended without
// removing it); another primary instance only opens the names the first made
// and leaves them to it.

#include <array>
#include <string>
#include <string_view>

namespace tesmarin::platform {

constexpr int kNamedEventCount = 208;
constexpr char kNamedEventPrefix[] = "Tesmarin_Event_";

// The prefix, "Main_", then the number (1..208) with at least two digits.
std::string namedEventName(int number, std::string_view prefix = kNamedEventPrefix);
// The name the operating system knows the event by (POSIX: "/", the name,
// "_" and the user id).
std::string namedEventSystemName(int number, std::string_view prefix = kNamedEventPrefix);

// What create() does with a name that exists already.
enum class ExistingEvents
{
    Open,    // another instance made it: use it, leave it to its maker
    Replace, // left by an instance that ended: remove it and make it fresh
};

class NamedEvents
{
public:
    // prefix: tests give their own so they never meet a running program's events.
    explicit NamedEvents(std::string prefix = kNamedEventPrefix,
                         ExistingEvents existing = ExistingEvents::Open);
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
    ExistingEvents m_existing;
    std::array<void*, kNamedEventCount> m_handles{}; // sem_t* or HANDLE, null when absent
    std::array<bool, kNamedEventCount> m_created{};
};

} // namespace tesmarin::platform
