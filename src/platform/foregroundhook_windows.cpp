/*
 * Implements the foreground hook with two out-of-context WinEvent hooks that share one procedure,
 * which forwards to the started ForegroundHook through a file-level pointer. start() installs both
 * hooks, registers itself and reports the current window at once. Each foreground change, or title
 * change of the window in front, makes tellForeground() describe the foreground window afresh
 * (process id, executable file name, title). It passes the description on only when it differs
 * from the last one told. stop() removes the hooks and the registration, and the destructor calls
 * it.
 */
#include "platform/foregroundhook.h"

#include <windows.h>

#include <vector>

namespace tesmarin::platform {

namespace {

// One hook per process: the procedure finds it here (UI thread only).
ForegroundHook* g_hook = nullptr;

// Titles longer than this are cut.
constexpr int kMaxTitleChars = 4096;

std::string toUtf8(const wchar_t* text, int length)
{
    if (length <= 0)
        return {};
    // Two passes: the first, with no buffer, returns the byte count, and the second fills a string
    // of exactly that size; a failed count gives an empty string.
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string utf8(std::size_t(bytes > 0 ? bytes : 0), '\0');
    if (bytes > 0)
        WideCharToMultiByte(CP_UTF8, 0, text, length, utf8.data(), bytes, nullptr, nullptr);
    return utf8;
}

// The executable's file name; empty when the process may not be looked into.
std::string processFileName(DWORD pid)
{
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process)
        return {};
    // 32768 wide characters hold the longest extended-length path plus its terminator; length goes
    // in as the buffer size and comes back as the characters written.
    std::vector<wchar_t> path(32768);
    DWORD length = DWORD(path.size());
    const BOOL read = QueryFullProcessImageNameW(process, 0, path.data(), &length);
    CloseHandle(process);
    return read ? executableFileName(toUtf8(path.data(), int(length))) : std::string();
}

autoswitch::FocusedWindow describe(HWND window)
{
    autoswitch::FocusedWindow described;
    if (!window)
        return described;
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    described.pid = pid;
    described.appId = processFileName(pid);
    std::vector<wchar_t> title(kMaxTitleChars + 1);
    // GetWindowTextW returns the number of characters copied, 0 for an empty title or a failure,
    // and that number is the length converted.
    described.title = toUtf8(title.data(), GetWindowTextW(window, title.data(), kMaxTitleChars + 1));
    // A window counts as seen only when its process's file name could be read, so a process that
    // cannot be opened gives an unseen window.
    described.seen = !described.appId.empty();
    return described;
}

void CALLBACK onWinEvent(HWINEVENTHOOK, DWORD event, HWND window, LONG object, LONG child, DWORD, DWORD)
{
    // Only events about the window object itself count, not its child elements, and only while a
    // hook is registered.
    if (!g_hook || object != OBJID_WINDOW || child != CHILDID_SELF)
        return;
    // Title changes of every window come here: only the one in front counts.
    if (event == EVENT_OBJECT_NAMECHANGE && window != GetForegroundWindow())
        return;
    g_hook->tellForeground();
}

} // namespace

ForegroundHook::~ForegroundHook()
{
    stop();
}

bool ForegroundHook::start(Listener listener)
{
    // A second object is refused while one is registered; calling start again on the registered
    // one reports true and keeps its first listener.
    if (g_hook)
        return g_hook == this;
    m_listener = std::move(listener);
    m_foregroundHook = SetWinEventHook(EVENT_SYSTEM_FOREGROUND, EVENT_SYSTEM_FOREGROUND, nullptr, onWinEvent,
                                       0, 0, WINEVENT_OUTOFCONTEXT);
    m_titleHook = SetWinEventHook(EVENT_OBJECT_NAMECHANGE, EVENT_OBJECT_NAMECHANGE, nullptr, onWinEvent, 0, 0,
                                  WINEVENT_OUTOFCONTEXT);
    // Only the foreground hook is required; without the title hook, title changes simply go
    // unreported, and stop() clears whichever hook was installed.
    if (!m_foregroundHook) {
        stop();
        return false;
    }
    g_hook = this;
    tellForeground();
    return true;
}

void ForegroundHook::stop()
{
    if (m_foregroundHook)
        UnhookWinEvent(static_cast<HWINEVENTHOOK>(m_foregroundHook));
    if (m_titleHook)
        UnhookWinEvent(static_cast<HWINEVENTHOOK>(m_titleHook));
    m_foregroundHook = m_titleHook = nullptr;
    if (g_hook == this)
        g_hook = nullptr;
}

void ForegroundHook::tellForeground()
{
    const autoswitch::FocusedWindow window = describe(GetForegroundWindow());
    // The first description always goes out; after that, one equal to the last told is dropped, so
    // a title event with no real change stays quiet.
    if (m_toldOnce && window == m_told)
        return;
    m_told = window;
    m_toldOnce = true;
    if (m_listener)
        m_listener(window);
}

} // namespace tesmarin::platform
