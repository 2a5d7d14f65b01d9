#pragma once

// The keyboard's active on-board profile as the windows know it: the one
// owner of that number on the UI thread. It is set from what the keyboard
// said (after a load, a switch, a flow that read it) and tells its followers
// (the profile bar, the lighting panel, the key marks) what changed.
// UI thread only.

#include <QObject>

namespace tesmarin::ui {

class ActiveProfile final : public QObject
{
    Q_OBJECT

public:
    // Why the profile was set, so that each follower does its part.
    enum class Change
    {
        Told,     // a flow read it from the keyboard; nothing was reloaded
        Loaded,   // the keyboard's configuration was loaded again
        Switched, // the user made it the active one
    };

    explicit ActiveProfile(QObject* parent = nullptr) : QObject(parent) {}

    // 0..2; -1 while the keyboard has not said.
    int profile() const { return m_profile; }
    // The last profile 0..2 the keyboard named (0 before it named one): the
    // one whose lighting is shown.
    int lastKnown() const { return m_lastKnown; }

    // Any number outside 0..2 means "not known"; the last known one stays.
    void set(int profile, Change change)
    {
        m_profile = profile >= 0 && profile <= 2 ? profile : -1;
        if (m_profile >= 0)
            m_lastKnown = m_profile;
        emit changed(m_profile, change);
    }

signals:
    void changed(int profile, ActiveProfile::Change change);

private:
    int m_profile = -1;
    int m_lastKnown = 0;
};

} // namespace tesmarin::ui
