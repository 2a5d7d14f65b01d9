/*
 * Provides the auto-switch menu entries (a checkable follow toggle and a rules entry) and the
 * status text shown in tooltips. The toggle mirrors the rules' enabled flag, resyncing on every
 * rulesChanged, and switching it saves the rules through AutoSwitch. Engine state changes are
 * passed on as statusChanged, and statusText builds the text from the engine's state and its
 * waiting or last switch. Texts come in the language last given to refreshTexts.
 */
#include "ui/profiles/autoswitchmenu.h"

#include "ui/common/dialoghost.h"
#include "ui/common/uitexts.h"
#include "ui/profiles/autoswitch.h"

#include <QAction>

namespace tesmarin::ui {

namespace {

// Longest application name or title pattern a tooltip shows: the tooltip
// holds 127 characters in all.
constexpr int kMaxNameInTooltip = 40;

QString shortened(const QString& text)
{
    // Example: a 40-character name stays whole; a 50-character one becomes its first 39 characters
    // and an ellipsis, 40 in all.
    return text.size() <= kMaxNameInTooltip ? text : text.left(kMaxNameInTooltip - 1) + QChar(0x2026);
}

QString reasonText(const autoswitch::SwitchReason& reason)
{
    // A switch by the default rule shows the application itself; a matched rule shows that rule's
    // application and title pattern.
    if (reason.rule == autoswitch::Match::kDefault)
        return shortened(QString::fromStdString(reason.application));
    return ruleText(shortened(QString::fromStdString(reason.byRule.application)),
                    shortened(QString::fromStdString(reason.byRule.title)));
}

} // namespace

QString ruleText(const QString& application, const QString& title)
{
    // An empty title gives the application alone; otherwise the title follows in curly quotes.
    return title.isEmpty() ? application : QStringLiteral("%1 \u201c%2\u201d").arg(application, title);
}

AutoSwitchMenu::AutoSwitchMenu(AutoSwitch& autoSwitch, presentation::LanguageTexts& texts, QObject* parent)
    : QObject(parent), m_autoSwitch(autoSwitch), m_texts(texts), m_follow(new QAction(this)),
      m_rules(new QAction(this)), m_language(texts.currentIndex())
{
    m_follow->setCheckable(true);
    m_follow->setChecked(m_autoSwitch.rules().enabled);
    connect(m_follow, &QAction::triggered, this, &AutoSwitchMenu::setFollowing);
    connect(m_rules, &QAction::triggered, this, &AutoSwitchMenu::rulesWanted);
    connect(&m_autoSwitch, &AutoSwitch::rulesChanged, this, [this] {
        // Keeps the check mark on the saved state, whoever changed the rules.
        m_follow->setChecked(m_autoSwitch.rules().enabled);
        emit statusChanged();
    });
    connect(&m_autoSwitch, &AutoSwitch::stateChanged, this, &AutoSwitchMenu::statusChanged);
    refreshTexts(m_language);
}

void AutoSwitchMenu::refreshTexts(int languageIndex)
{
    m_language = languageIndex;
    const auto text = [this](const char* key) { return uiText(m_texts, key, m_language); };
    m_follow->setText(text("EXTRA_AUTOSWITCH_FOLLOW"));
    m_rules->setText(text("EXTRA_AUTOSWITCH_RULES_MENU"));
}

QString AutoSwitchMenu::statusText() const
{
    const auto text = [this](const char* key) { return uiText(m_texts, key, m_language); };
    const autoswitch::SwitchEngine& engine = m_autoSwitch.engine();
    switch (engine.state()) {
    case autoswitch::EngineState::Off:
        return text("EXTRA_AUTOSWITCH_TIP_OFF");
    case autoswitch::EngineState::WaitingForEdits:
        return fillText(text("EXTRA_AUTOSWITCH_TIP_WAITING"), reasonText(*engine.waiting()));
    case autoswitch::EngineState::Following:
        break;
    }
    const auto& last = engine.lastSwitch();
    // Following with no switch yet gives an empty status.
    if (!last)
        return {};
    if (last->rule == autoswitch::Match::kDefault)
        return fillText(text("EXTRA_AUTOSWITCH_TIP_DEFAULT"), reasonText(*last));
    return fillText(text("EXTRA_AUTOSWITCH_TIP_RULE"), reasonText(*last));
}

void AutoSwitchMenu::setFollowing(bool on)
{
    const autoswitch::SavedRules saved = m_autoSwitch.setEnabled(on);
    if (saved.saved)
        return;
    // The action has already toggled itself when triggered; on a failed save it is set back to the
    // rules' real state before the failure is reported.
    m_follow->setChecked(m_autoSwitch.rules().enabled);
    emit saveFailed(
        writeFailureText(m_texts, nativePath(m_autoSwitch.rulesFile()), QString::fromStdString(saved.error)));
}

} // namespace tesmarin::ui
