#pragma once

// The window in front on Windows: SetWinEventHook for the foreground window
// changing (EVENT_SYSTEM_FOREGROUND) and for its title changing, and the
// file name of the process that owns it. Windows delivers the events through
// the message queue of the thread that started the hook (Qt's event loop on
// the UI thread pumps it); no polling. A window of a process the program may
// not look into (one run as administrator while the program is not) is not
// seen. Standard C++ and the Windows API: the hook is built for Windows
// only, the file name everywhere (the tests run it).

#include "autoswitch/focusedwindow.h"

#include <functional>
#include <string>
#include <string_view>

namespace tesmarin::platform {

// The file name of a full path in either separator: "C:\Games\game.exe"
// gives "game.exe".
std::string executableFileName(std::string_view path);

class ForegroundHook
{
public:
    using Listener = std::function<void(const autoswitch::FocusedWindow&)>;

    ForegroundHook() = default;
    ~ForegroundHook();
    ForegroundHook(const ForegroundHook&) = delete;
    ForegroundHook& operator=(const ForegroundHook&) = delete;

    // Tells the window in front now, then each change, until stop(). False
    // when Windows refuses the hook.
    bool start(Listener listener);
    void stop();

    // Called by the hook's procedure.
    void tellForeground();

private:
    Listener m_listener;
    void* m_foregroundHook = nullptr;
    void* m_titleHook = nullptr;
    autoswitch::FocusedWindow m_told;
    bool m_toldOnce = false;
};

} // namespace tesmarin::platform
