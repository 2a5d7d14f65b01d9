#pragma once

// The notification-area icon: three pictures (no keyboard, keyboard present,
// recording on the keyboard), a tooltip, and a menu whose texts are asked for
// each time it opens. The icon is kept from create() to remove() whether or
// not the desktop has a notification area at the time: one that appears later
// (a panel started after the program) gets it. GUI thread only.

#include <QIcon>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace tesmarin::widgets {

// Icon resource numbers.
constexpr int kIconNoKeyboard = 128; // also the application and window icon
constexpr int kIconKeyboard = 141;
constexpr int kIconRecording = 142;

// The picture of an icon resource, drawn in code: a keycap outline in grey
// (128), the same with a lit accent (141), or with a red recording dot (142).
// Any other number gives the 128 picture.
QIcon trayIconPicture(int resource);

// What the icon shows of the keyboard: its presence, or that it is recording.
enum class DeviceState
{
    Steady,
    Recording,
};

// Tooltips of the notification area hold at most 127 characters.
constexpr int kMaxTrayTooltipChars = 127;

class CTrayIcon : public QObject
{
    Q_OBJECT

public:
    // Tray menu commands.
    static constexpr int kCommandOpen = 32771;
    static constexpr int kCommandAbout = 32773;
    static constexpr int kCommandExit = 32774;
    static constexpr int kCommandUpdate = 32780; // the firmware update dialog

    // Gives the text of a menu command (looked up in the current language).
    using MenuTexts = std::function<QString(int command)>;

    explicit CTrayIcon(QObject* parent = nullptr);
    ~CTrayIcon() override;

    // Adds the icon with picture 128 and the tooltip (cut to 127 characters).
    // False when the desktop has no notification area now; the icon is kept
    // all the same and shows once one appears.
    bool create(const QString& tooltip, MenuTexts menuTexts);
    void remove();
    bool isCreated() const { return m_created; }
    // Whether the icon is in a notification area now (asked each time: the
    // area may come and go while the program runs).
    bool isVisibleInTray() const;

    QString toolTip() const { return m_toolTip; }
    // Shows that tooltip (cut to 127 characters).
    void setToolTip(const QString& tooltip);
    int currentIcon() const { return m_currentIcon; }
    int baseIcon() const { return m_baseIcon; }

    // Shows that icon resource when it is not the one shown.
    void setTrayIcon(int resource);
    // Steady with a resource: show it and make it the base icon; Steady with
    // 0: back to the base icon; Recording: the recording icon (142).
    void showDeviceState(DeviceState state, int resource);

    // The menu as it would open now, texts refreshed (tests, and the tray's own use).
    QMenu* menu();
    // Adds a submenu or an action (kept by its owner) before Exit; its owner
    // keeps its text up to date.
    void addMenu(QMenu* submenu);
    void addAction(QAction* action);

signals:
    // A menu command was chosen, or the icon double-clicked (Open).
    void command(int id);

private:
    void refreshMenuTexts();

    std::unique_ptr<QMenu> m_menu;
    QSystemTrayIcon* m_icon = nullptr;
    QAction* m_open = nullptr;
    QAction* m_about = nullptr;
    QAction* m_update = nullptr;
    QAction* m_exit = nullptr;
    MenuTexts m_menuTexts;
    QString m_toolTip;
    int m_currentIcon = kIconNoKeyboard;
    int m_baseIcon = kIconNoKeyboard;
    bool m_created = false;
};

} // namespace tesmarin::widgets
