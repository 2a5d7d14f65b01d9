/*
 * Turns Qt key events into the KeyId a keyboard hook would report, and lets the owner catch them
 * through an event filter installed on the whole application. The filter passes each key event
 * that reaches the watched window to capturedKeyOf, which calls hookEventOf. hookEventOf takes the
 * native Windows codes, the evdev code worked out from the native XKB code, or, failing both, a
 * scan code looked up from Qt's key in the tables below. start() installs the filter and stop()
 * removes it; the destructor calls stop(), so the filter never outlives the object.
 */
#include "ui/common/keycapture.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QWindow>

#include <array>
#include <optional>

namespace tesmarin::ui {

namespace {

using platform::KeyTransition;

// A Qt key code paired with the scan code that the hook path is given for it.
struct QtKey
{
    int key;
    std::uint16_t scanCode;
};

// For platforms that give no native code: Qt's key names the key as well
// as it can (one Shift, Ctrl and Alt for both sides).
constexpr QtKey kQtKeys[] = {
    {Qt::Key_Escape, 0x01},
    {Qt::Key_1, 0x02},
    {Qt::Key_2, 0x03},
    {Qt::Key_3, 0x04},
    {Qt::Key_4, 0x05},
    {Qt::Key_5, 0x06},
    {Qt::Key_6, 0x07},
    {Qt::Key_7, 0x08},
    {Qt::Key_8, 0x09},
    {Qt::Key_9, 0x0A},
    {Qt::Key_0, 0x0B},
    {Qt::Key_Minus, 0x0C},
    {Qt::Key_Equal, 0x0D},
    {Qt::Key_Backspace, 0x0E},
    {Qt::Key_Tab, 0x0F},
    {Qt::Key_Q, 0x10},
    {Qt::Key_W, 0x11},
    {Qt::Key_E, 0x12},
    {Qt::Key_R, 0x13},
    {Qt::Key_T, 0x14},
    {Qt::Key_Y, 0x15},
    {Qt::Key_U, 0x16},
    {Qt::Key_I, 0x17},
    {Qt::Key_O, 0x18},
    {Qt::Key_P, 0x19},
    {Qt::Key_BracketLeft, 0x1A},
    {Qt::Key_BracketRight, 0x1B},
    {Qt::Key_Return, 0x1C},
    {Qt::Key_Control, 0x1D},
    {Qt::Key_A, 0x1E},
    {Qt::Key_S, 0x1F},
    {Qt::Key_D, 0x20},
    {Qt::Key_F, 0x21},
    {Qt::Key_G, 0x22},
    {Qt::Key_H, 0x23},
    {Qt::Key_J, 0x24},
    {Qt::Key_K, 0x25},
    {Qt::Key_L, 0x26},
    {Qt::Key_Semicolon, 0x27},
    {Qt::Key_Apostrophe, 0x28},
    {Qt::Key_QuoteLeft, 0x29},
    {Qt::Key_Shift, 0x2A},
    {Qt::Key_Backslash, 0x2B},
    {Qt::Key_Z, 0x2C},
    {Qt::Key_X, 0x2D},
    {Qt::Key_C, 0x2E},
    {Qt::Key_V, 0x2F},
    {Qt::Key_B, 0x30},
    {Qt::Key_N, 0x31},
    {Qt::Key_M, 0x32},
    {Qt::Key_Comma, 0x33},
    {Qt::Key_Period, 0x34},
    {Qt::Key_Slash, 0x35},
    {Qt::Key_Alt, 0x38},
    {Qt::Key_Space, 0x39},
    {Qt::Key_CapsLock, 0x3A},
    {Qt::Key_F1, 0x3B},
    {Qt::Key_F2, 0x3C},
    {Qt::Key_F3, 0x3D},
    {Qt::Key_F4, 0x3E},
    {Qt::Key_F5, 0x3F},
    {Qt::Key_F6, 0x40},
    {Qt::Key_F7, 0x41},
    {Qt::Key_F8, 0x42},
    {Qt::Key_F9, 0x43},
    {Qt::Key_F10, 0x44},
    {Qt::Key_Pause, 0x45},
    {Qt::Key_ScrollLock, 0x46},
    {Qt::Key_F11, 0x57},
    {Qt::Key_F12, 0x58},
    {Qt::Key_Enter, 0x11C},
    {Qt::Key_AltGr, 0x138},
    {Qt::Key_Print, 0x137},
    {Qt::Key_NumLock, 0x145},
    {Qt::Key_Home, 0x147},
    {Qt::Key_Up, 0x148},
    {Qt::Key_PageUp, 0x149},
    {Qt::Key_Left, 0x14B},
    {Qt::Key_Right, 0x14D},
    {Qt::Key_End, 0x14F},
    {Qt::Key_Down, 0x150},
    {Qt::Key_PageDown, 0x151},
    {Qt::Key_Insert, 0x152},
    {Qt::Key_Delete, 0x153},
    {Qt::Key_Meta, 0x15B},
    {Qt::Key_Super_L, 0x15B},
    {Qt::Key_Super_R, 0x15C},
    {Qt::Key_Menu, 0x15D},
    {Qt::Key_VolumeMute, 0x120},
    {Qt::Key_VolumeDown, 0x12E},
    {Qt::Key_VolumeUp, 0x130},
    {Qt::Key_MediaPlay, 0x122},
    {Qt::Key_MediaTogglePlayPause, 0x122},
    {Qt::Key_MediaStop, 0x124},
    {Qt::Key_MediaPrevious, 0x110},
    {Qt::Key_MediaNext, 0x119},
    {Qt::Key_HomePage, 0x132},
    {Qt::Key_Calculator, 0x121},
    {Qt::Key_LaunchMail, 0x16C},
    {Qt::Key_Search, 0x165},
    {Qt::Key_Favorites, 0x166},
    {Qt::Key_Refresh, 0x167},
    {Qt::Key_Stop, 0x168},
    {Qt::Key_Forward, 0x169},
    {Qt::Key_Back, 0x16A},
    {Qt::Key_LaunchMedia, 0x16D},
};

// The keypad's keys as Qt names them with the keypad modifier.
constexpr QtKey kQtKeypadKeys[] = {
    {Qt::Key_7, 0x47},        {Qt::Key_Home, 0x47},   {Qt::Key_8, 0x48},      {Qt::Key_Up, 0x48},
    {Qt::Key_9, 0x49},        {Qt::Key_PageUp, 0x49}, {Qt::Key_Minus, 0x4A},  {Qt::Key_4, 0x4B},
    {Qt::Key_Left, 0x4B},     {Qt::Key_5, 0x4C},      {Qt::Key_Clear, 0x4C},  {Qt::Key_6, 0x4D},
    {Qt::Key_Right, 0x4D},    {Qt::Key_Plus, 0x4E},   {Qt::Key_1, 0x4F},      {Qt::Key_End, 0x4F},
    {Qt::Key_2, 0x50},        {Qt::Key_Down, 0x50},   {Qt::Key_3, 0x51},      {Qt::Key_PageDown, 0x51},
    {Qt::Key_0, 0x52},        {Qt::Key_Insert, 0x52}, {Qt::Key_Period, 0x53}, {Qt::Key_Delete, 0x53},
    {Qt::Key_Asterisk, 0x37}, {Qt::Key_Slash, 0x135}, {Qt::Key_Enter, 0x11C},
};

// Scans the table in order and returns the first match, so a key listed twice yields its first
// code; nullopt when the key is absent.
template <std::size_t N> std::optional<std::uint16_t> scanCodeIn(const QtKey (&table)[N], int key)
{
    for (const QtKey& k : table)
        if (k.key == key)
            return k.scanCode;
    return std::nullopt;
}

// With the keypad modifier the keypad table is tried first: Key_7 gives 0x47 there but 0x08
// without the modifier. A keypad key missing from the keypad table falls back to the main table.
std::optional<std::uint16_t> scanCodeOfQtKey(const QKeyEvent& event)
{
    if (event.modifiers() & Qt::KeypadModifier)
        if (const auto code = scanCodeIn(kQtKeypadKeys, event.key()))
            return code;
    return scanCodeIn(kQtKeys, event.key());
}

// Release is checked first, so an auto-repeated release stays a Release; only presses are split
// into Press and Repeat.
KeyTransition transitionOf(const QKeyEvent& event)
{
    if (event.type() == QEvent::KeyRelease)
        return KeyTransition::Release;
    return event.isAutoRepeat() ? KeyTransition::Repeat : KeyTransition::Press;
}

// On these platform names the native scan code is an XKB keycode, which is the evdev code plus the
// offset below; any name starting with "wayland" counts.
bool hasEvdevCodes()
{
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("xcb") || platform.startsWith(QLatin1String("wayland"));
}

// The amount subtracted from an XKB keycode to get the evdev code.
constexpr std::uint32_t kXkbKeycodeOffset = 8;

} // namespace

// A native code of 8 or less, including 0 where the platform gives none, takes the Qt-key path
// instead of underflowing: native 38 gives evdev 30. When no scan code is found, an empty
// HookKeyEvent{} comes back.
platform::HookKeyEvent hookEventOf(const QKeyEvent& event)
{
    const KeyTransition transition = transitionOf(event);
    if (QGuiApplication::platformName() == QLatin1String("windows"))
        return platform::hookEventOfWindowsKey(event.nativeVirtualKey(), event.nativeScanCode(), transition);
    std::optional<std::uint16_t> scan;
    if (hasEvdevCodes() && event.nativeScanCode() > kXkbKeycodeOffset)
        scan = platform::scanCodeOfEvdev(event.nativeScanCode() - kXkbKeycodeOffset);
    else
        scan = scanCodeOfQtKey(event);
    return scan ? platform::hookEventOfScanCode(*scan, transition) : platform::HookKeyEvent{};
}

// The KeyId comes from the hook event's vk and flags; the transition, timestamp and repeat flag
// come straight from the Qt event.
CapturedKey capturedKeyOf(const QKeyEvent& event)
{
    const platform::HookKeyEvent hook = hookEventOf(event);
    return {model::keyIdOfHookEvent(hook.vk, hook.flags), transitionOf(event), event.timestamp(),
            event.isAutoRepeat()};
}

KeyCapture::KeyCapture(QObject* parent) : QObject(parent) {}

KeyCapture::~KeyCapture()
{
    stop();
}

// Calling start again while active only swaps the window and handler; the m_active guard keeps the
// filter from being installed a second time.
void KeyCapture::start(QWidget* window, Handler handler)
{
    m_window = window;
    m_handler = std::move(handler);
    if (!m_active)
        QCoreApplication::instance()->installEventFilter(this);
    m_active = true;
}

// Safe to repeat: the filter is removed only while active.
void KeyCapture::stop()
{
    if (m_active)
        QCoreApplication::instance()->removeEventFilter(this);
    m_active = false;
}

// m_window is a QPointer, so once the window is deleted the condition fails and events pass
// through untouched.
bool KeyCapture::eventFilter(QObject* watched, QEvent* event)
{
    // A key event reaches the filter once per object it travels through;
    // only its first stop, the window that has the focus, counts. Swallowed
    // there, it reaches no widget.
    if (m_active && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) &&
        watched->isWindowType() && m_window && watched == static_cast<QObject*>(m_window->windowHandle())) {
        // A true result swallows the event; false lets it go on to Qt's default handling.
        if (m_handler(capturedKeyOf(*static_cast<QKeyEvent*>(event))))
            return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace tesmarin::ui
