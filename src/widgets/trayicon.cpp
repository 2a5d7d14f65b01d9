/*
 * Draws the tray pictures in code and runs the notification-area icon. The constructor builds a
 * four-command menu that lives as long as the object; create() makes a QSystemTrayIcon over that
 * menu, and remove() or the destructor deletes it. Menu texts come from the MenuTexts callback
 * whenever the menu is about to show or menu() is called. Menu choices and a double-click on the
 * icon both end up in the command signal, and showDeviceState keeps a base icon to return to after
 * recording.
 */
#include "widgets/trayicon.h"

#include <QAction>
#include <QFont>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QSystemTrayIcon>

namespace tesmarin::widgets {

namespace {

QPixmap drawIcon(int resource, int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The picture is drawn on a 32-unit grid scaled to the size: at 16 pixels s is 0.5, so the
    // body rectangle 2, 7, 28, 18 covers 1, 3.5, 14, 9 pixels.
    const qreal s = size / 32.0;
    p.scale(s, s);

    // A dark keycap with three rows of keys.
    QPainterPath body;
    body.addRoundedRect(QRectF(2, 7, 28, 18), 4, 4);
    p.fillPath(body, QColor(0x22, 0x26, 0x2e));
    // Only 128 gets the grey outline; every other number gets the accent colour, and only 142 adds
    // the dot below.
    const QColor outline = resource == kIconNoKeyboard ? QColor(0x8a, 0x90, 0x9a) : QColor(0x2e, 0xd0, 0xc0);
    p.setPen(QPen(outline, 2));
    p.drawPath(body);
    p.setPen(Qt::NoPen);
    p.setBrush(outline);
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 5; ++col)
            p.drawRect(QRectF(6 + col * 4.4, 11 + row * 4, 2.6, 2.4));
    p.drawRect(QRectF(10, 19.5, 12, 2.4));

    if (resource == kIconRecording) {
        p.setBrush(QColor(0xe5, 0x39, 0x35));
        p.setPen(QPen(Qt::white, 1.5));
        p.drawEllipse(QPointF(25, 8), 6, 6);
    }
    return pixmap;
}

} // namespace

QIcon trayIconPicture(int resource)
{
    QIcon icon;
    // Several sizes are added so the tray can take the one nearest its panel's size.
    for (int size : {16, 22, 24, 32, 48, 64})
        icon.addPixmap(drawIcon(resource, size));
    return icon;
}

CTrayIcon::CTrayIcon(QObject* parent) : QObject(parent), m_menu(std::make_unique<QMenu>())
{
    m_open = m_menu->addAction(QString());
    m_about = m_menu->addAction(QString());
    m_update = m_menu->addAction(QString());
    m_exit = m_menu->addAction(QString());
    // The first item is the default one, as a double-click runs it.
    QFont bold = m_open->font();
    bold.setBold(true);
    m_open->setFont(bold);
    connect(m_open, &QAction::triggered, this, [this] { emit command(kCommandOpen); });
    connect(m_about, &QAction::triggered, this, [this] { emit command(kCommandAbout); });
    connect(m_update, &QAction::triggered, this, [this] { emit command(kCommandUpdate); });
    connect(m_exit, &QAction::triggered, this, [this] { emit command(kCommandExit); });
    connect(m_menu.get(), &QMenu::aboutToShow, this, &CTrayIcon::refreshMenuTexts);
}

CTrayIcon::~CTrayIcon()
{
    remove();
}

bool CTrayIcon::create(const QString& tooltip, MenuTexts menuTexts)
{
    m_menuTexts = std::move(menuTexts);
    m_toolTip = tooltip.left(kMaxTrayTooltipChars);
    m_currentIcon = kIconNoKeyboard;
    m_baseIcon = kIconNoKeyboard;
    m_created = true;
    refreshMenuTexts();
    // QSystemTrayIcon adds itself whenever a notification area appears, also
    // when there was none at first, and again when it comes back.
    m_icon = new QSystemTrayIcon(trayIconPicture(m_currentIcon), this);
    m_icon->setToolTip(m_toolTip);
    m_icon->setContextMenu(m_menu.get());
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // A single click is left without action, like the left-button press it is.
        if (reason == QSystemTrayIcon::DoubleClick)
            emit command(kCommandOpen);
    });
    m_icon->show();
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void CTrayIcon::setToolTip(const QString& tooltip)
{
    m_toolTip = tooltip.left(kMaxTrayTooltipChars);
    if (m_icon)
        m_icon->setToolTip(m_toolTip);
}

void CTrayIcon::remove()
{
    if (m_icon) {
        m_icon->hide();
        // m_icon is parented to this object, yet it is deleted here so remove() takes it out of
        // the tray at once; m_created drops even when no icon was ever made.
        delete m_icon;
        m_icon = nullptr;
    }
    m_created = false;
}

bool CTrayIcon::isVisibleInTray() const
{
    return m_icon && m_icon->isVisible() && QSystemTrayIcon::isSystemTrayAvailable();
}

void CTrayIcon::setTrayIcon(int resource)
{
    // The pictures are not rebuilt when the resource is unchanged. m_currentIcon is updated even
    // before create(), and create() resets it to 128.
    if (resource == m_currentIcon)
        return;
    m_currentIcon = resource;
    if (m_icon)
        m_icon->setIcon(trayIconPicture(resource));
}

void CTrayIcon::showDeviceState(DeviceState state, int resource)
{
    // Recording leaves m_baseIcon alone, so a later Steady with 0 goes back to the picture shown
    // before recording: with base 141, Recording shows 142, and Steady with 0 shows 141 again.
    if (state == DeviceState::Recording) {
        setTrayIcon(kIconRecording);
    } else if (resource != 0) {
        setTrayIcon(resource);
        m_baseIcon = resource;
    } else {
        setTrayIcon(m_baseIcon);
    }
}

QMenu* CTrayIcon::menu()
{
    refreshMenuTexts();
    return m_menu.get();
}

void CTrayIcon::addMenu(QMenu* submenu)
{
    // Entries go in before Exit, so added entries pile up in call order between Update and Exit.
    m_menu->insertMenu(m_exit, submenu);
}

void CTrayIcon::addAction(QAction* action)
{
    m_menu->insertAction(m_exit, action);
}

void CTrayIcon::refreshMenuTexts()
{
    // Without a callback, as before create(), the actions keep their current texts, which start
    // empty.
    if (!m_menuTexts)
        return;
    m_open->setText(m_menuTexts(kCommandOpen));
    m_about->setText(m_menuTexts(kCommandAbout));
    m_update->setText(m_menuTexts(kCommandUpdate));
    m_exit->setText(m_menuTexts(kCommandExit));
}

} // namespace tesmarin::widgets
