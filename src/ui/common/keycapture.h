#pragma once

// Catches the keys the user types anywhere in the program while a page needs
// them (the key editor's single-key page, the macro recorder): an
// application-wide event filter that names each key event by its KeyId the
// way a keyboard hook would, and lets the owner swallow it. The KeyId comes
// from the window system's native key code (X11 and Wayland: the evdev code
// plus 8; Windows: virtual-key and scan code); where a platform gives none
// (the offscreen platform of the tests), from Qt's key code. UI thread only.

#include "model/keycatalog.h"
#include "platform/keytranslation.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>

class QKeyEvent;

namespace tesmarin::ui {

struct CapturedKey
{
    model::KeyId key = model::NoKey;
    platform::KeyTransition transition = platform::KeyTransition::Press;
    // The window system's time of the event, in milliseconds.
    std::uint64_t timestamp = 0;
    // Part of a held key's auto-repeat: its repeated presses and, where the
    // window system sends them, the releases between them.
    bool autoRepeat = false;
};

// The hook's view of a Qt key event.
platform::HookKeyEvent hookEventOf(const QKeyEvent& event);
CapturedKey capturedKeyOf(const QKeyEvent& event);

class KeyCapture final : public QObject
{
    Q_OBJECT

public:
    // Returns true to swallow the event, false to let it go on.
    using Handler = std::function<bool(const CapturedKey&)>;

    explicit KeyCapture(QObject* parent = nullptr);
    ~KeyCapture() override;

    // Catches the keys typed while `window` has the focus (not those of a
    // message box it opens, say).
    void start(QWidget* window, Handler handler);
    void stop();
    bool isActive() const { return m_active; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_window;
    Handler m_handler;
    bool m_active = false;
};

} // namespace tesmarin::ui
