#pragma once

// The following of the application in front in the program's menus (the
// tray menu and the window's menu): on/off and the rules window; and the
// line the tray's tooltip gives it (which rule made the last switch, or that
// a switch waits for the window's edits). The same two actions serve both
// menus, so each shows the one state.
//
// Threads: UI thread only.

#include <QObject>
#include <QString>

class QAction;

namespace tesmarin::presentation {
class LanguageTexts;
}

namespace tesmarin::ui {

class AutoSwitch;

class AutoSwitchMenu final : public QObject
{
    Q_OBJECT

public:
    AutoSwitchMenu(AutoSwitch& autoSwitch, presentation::LanguageTexts& texts, QObject* parent = nullptr);

    // Checkable: the following on or off.
    QAction* follow() const { return m_follow; }
    // Opens the rules window (rulesWanted()).
    QAction* rules() const { return m_rules; }

    // The texts in that language (index 0-2).
    void refreshTexts(int languageIndex);
    int language() const { return m_language; }
    // The tooltip's line in the menu's language; empty when there is
    // nothing to say (following, no switch yet).
    QString statusText() const;

signals:
    void rulesWanted();
    // The tooltip's line changed.
    void statusChanged();
    // On/off could not be kept (the message says why); it stays as it was.
    void saveFailed(const QString& message);

private:
    void setFollowing(bool on);

    AutoSwitch& m_autoSwitch;
    presentation::LanguageTexts& m_texts;
    QAction* m_follow;
    QAction* m_rules;
    int m_language;
};

// How a rule names itself to the user: its application, and its title
// pattern in quotes when it has one.
QString ruleText(const QString& application, const QString& title);

} // namespace tesmarin::ui
