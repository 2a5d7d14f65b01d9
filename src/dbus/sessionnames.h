#pragma once

// The names of the session interface (org.tesmarin.Tesmarin1.xml beside this
// file documents it), shared by the program that serves it and the
// command-line tool that calls it.

namespace tesmarin::dbus {

inline constexpr char kServiceName[] = "org.tesmarin.Tesmarin1";
inline constexpr char kRootPath[] = "/org/tesmarin/Tesmarin1";
// The one keyboard the program follows.
inline constexpr char kKeyboardPath[] = "/org/tesmarin/Tesmarin1/Keyboard0";
inline constexpr char kKeyboardNode[] = "Keyboard0";

inline constexpr char kManagerInterface[] = "org.tesmarin.Tesmarin1.Manager";
inline constexpr char kKeyboardInterface[] = "org.tesmarin.Tesmarin1.Keyboard";
inline constexpr char kObjectManagerInterface[] = "org.freedesktop.DBus.ObjectManager";
inline constexpr char kPropertiesInterface[] = "org.freedesktop.DBus.Properties";

inline constexpr char kErrorNoKeyboard[] = "org.tesmarin.Tesmarin1.Error.NoKeyboard";
inline constexpr char kErrorBusy[] = "org.tesmarin.Tesmarin1.Error.Busy";
inline constexpr char kErrorInvalidArgument[] = "org.tesmarin.Tesmarin1.Error.InvalidArgument";
inline constexpr char kErrorFailed[] = "org.tesmarin.Tesmarin1.Error.Failed";

// Keyboard methods may wait for the window's question to be answered, so a
// caller waits long for them.
inline constexpr int kCallTimeoutMs = 24 * 60 * 60 * 1000;

} // namespace tesmarin::dbus
