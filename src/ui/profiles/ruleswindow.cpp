/*
 * Two Qt dialogs for editing the switching rules that AutoSwitch holds. In CRulesDlg, each change
 * copies AutoSwitch::rules(), alters the copy through an autoswitch helper and passes it to
 * keep(), which saves it and redraws the list, buttons and state from whatever AutoSwitch then
 * holds. Adding and editing open CRuleDlg modally through askRule(). That dialog fills its
 * application field from the listed open windows or, while picking, from the next foreign window
 * that takes the focus, and it stays open on a rule that autoswitch::checkRule refuses.
 */
#include "ui/profiles/ruleswindow.h"

#include "autoswitch/switchengine.h"
#include "platform/focussession.h"
#include "platform/focuswatch.h"
#include "ui/common/dialoghost.h"
#include "ui/common/uitexts.h"
#include "ui/profiles/autoswitch.h"
#include "ui/profiles/autoswitchmenu.h"
#include "widgets/trayicon.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace tesmarin::ui {

namespace {

QString fromStd(const std::string& text)
{
    // QString::fromStdString reads the bytes as UTF-8.
    return QString::fromStdString(text);
}

// The language key of what the backend follows and cannot see, or of why it
// cannot follow anything; empty for a name no watcher has.
std::string limitsKey(const QString& backend, bool failing)
{
    if (backend.isEmpty())
        return platform::focusLimitsKey(platform::FocusBackend::None);
    const auto named = platform::focusBackendNamed(backend.toStdString());
    // A backend name that focusBackendNamed does not know yields the empty key, and showState then
    // shows the name alone.
    if (!named)
        return {};
    return failing ? platform::focusUnavailableKey(*named) : platform::focusLimitsKey(*named);
}

// A label for the control, its accelerator ('&') leading to it; the
// control takes the label's text as its name for screen readers.
QLabel* labelFor(QWidget* control, QWidget* parent)
{
    // The label starts without text; setTexts or refreshTexts fills it in the current language,
    // and the buddy makes its '&' accelerator move the focus to the control.
    auto* label = new QLabel(parent);
    label->setBuddy(control);
    return label;
}

void nameAfter(QWidget* control, const QString& labelText)
{
    // Every '&' is dropped, so a label "&Application" names the control "Application".
    control->setAccessibleName(QString(labelText).remove(QLatin1Char('&')));
}

void fillProfiles(QComboBox* box, presentation::LanguageTexts& texts, int languageIndex)
{
    // Only the last three items are filled: the rule dialog's profile box has three, so items 0-2,
    // while the rules window's default box has four, so items 1-3, leaving item 0 for the "stay"
    // text.
    for (int p = 0; p < 3; ++p)
        box->setItemText(box->count() - 3 + p, uiText(texts, kProfileNameKeys[p], languageIndex));
}

} // namespace

// --- One rule -----------------------------------------------------------------

CRuleDlg::CRuleDlg(AutoSwitch& autoSwitch, presentation::LanguageTexts& texts, int languageIndex,
                   const autoswitch::Rule& rule, QWidget* parent)
    : QDialog(parent), m_autoSwitch(autoSwitch), m_texts(texts), m_language(languageIndex),
      m_application(new QComboBox(this)), m_pick(new QPushButton(this)), m_title(new QLineEdit(this)),
      m_titleHint(new QLabel(this)), m_profile(new QComboBox(this)), m_problem(new QLabel(this)),
      m_ok(new QPushButton(this)), m_cancel(new QPushButton(this))
{
    setObjectName(QStringLiteral("CRuleDlg"));
    setWindowIcon(widgets::trayIconPicture(widgets::kIconNoKeyboard));
    m_applicationLabel = labelFor(m_application, this);
    m_titleLabel = labelFor(m_title, this);
    m_profileLabel = labelFor(m_profile, this);
    // Editable so a name can be typed; NoInsert keeps typed text out of the item list, so the list
    // holds only names the desktop reported.
    m_application->setEditable(true);
    m_application->setInsertPolicy(QComboBox::NoInsert);
    m_application->setMinimumContentsLength(28);
    // The names the desktop lists, for picking one.
    if (platform::FocusWatch* watch = m_autoSwitch.watch(); watch && watch->listsWindows()) {
        QStringList names;
        for (const autoswitch::FocusedWindow& window : watch->openWindows())
            if (!autoswitch::isOwnWindow(m_autoSwitch.ownWindows(), window))
                names.push_back(fromStd(autoswitch::applicationName(window)));
        // Windows without an application name give empty strings; these and repeats are dropped so
        // each name is listed once.
        names.removeAll(QString());
        names.removeDuplicates();
        names.sort(Qt::CaseInsensitive);
        m_application->addItems(names);
    }
    // None of them chosen until the user does.
    m_application->setCurrentIndex(-1);
    // Set after the index is cleared, so the field shows the rule's own application (empty for a
    // new rule) rather than the first listed name.
    m_application->setEditText(fromStd(rule.application));
    m_application->lineEdit()->setMaxLength(int(autoswitch::kMaxApplicationBytes));
    m_title->setText(fromStd(rule.title));
    m_title->setMaxLength(int(autoswitch::kMaxTitlePatternBytes));
    m_titleHint->setWordWrap(true);
    m_problem->setWordWrap(true);
    m_problem->hide();
    // Three placeholder items, one per profile; fillProfiles names them in setTexts.
    m_profile->addItems({QString(), QString(), QString()});
    // A stored profile outside kFirstProfile..kLastProfile is clamped into range first; the box
    // index is the profile less kFirstProfile, which rule() adds back.
    m_profile->setCurrentIndex(std::clamp(rule.profile, autoswitch::kFirstProfile, autoswitch::kLastProfile) -
                               autoswitch::kFirstProfile);
    // Picking needs a watcher that follows the focus now.
    m_pick->setCheckable(true);
    m_pick->setEnabled(m_autoSwitch.watch() && m_autoSwitch.failure().isEmpty());
    // Enter in the fields presses OK, which runs accept() and its check.
    m_ok->setDefault(true);

    auto* application = new QHBoxLayout;
    application->addWidget(m_application, 1);
    application->addWidget(m_pick);
    auto* form = new QFormLayout;
    form->addRow(m_applicationLabel, application);
    form->addRow(m_titleLabel, m_title);
    form->addRow(QString(), m_titleHint);
    form->addRow(m_profileLabel, m_profile);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(m_ok, QDialogButtonBox::AcceptRole);
    buttons->addButton(m_cancel, QDialogButtonBox::RejectRole);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_problem);
    layout->addWidget(buttons);

    connect(m_ok, &QPushButton::clicked, this, &CRuleDlg::accept);
    connect(m_cancel, &QPushButton::clicked, this, &CRuleDlg::reject);
    connect(m_pick, &QPushButton::toggled, this, &CRuleDlg::setPicking);
    // Only the application decides whether OK is on, so only its text is followed.
    connect(m_application, &QComboBox::editTextChanged, this, &CRuleDlg::updateOk);
    // Every focus report reaches focusReported, which acts only while picking.
    connect(&m_autoSwitch, &AutoSwitch::focusChanged, this, &CRuleDlg::focusReported);
    setTexts();
    // Called once by hand because setEditText above ran before this connection existed.
    updateOk();
}

void CRuleDlg::setTexts()
{
    const auto text = [this](const char* key) { return uiText(m_texts, key, m_language); };
    setWindowTitle(text("EXTRA_RULE_CAPTION"));
    m_applicationLabel->setText(text("EXTRA_RULE_APPLICATION"));
    nameAfter(m_application, m_applicationLabel->text());
    m_titleLabel->setText(text("EXTRA_RULE_TITLE"));
    nameAfter(m_title, m_titleLabel->text());
    m_titleHint->setText(text("EXTRA_RULE_TITLE_HINT"));
    m_profileLabel->setText(text("EXTRA_RULE_PROFILE"));
    nameAfter(m_profile, m_profileLabel->text());
    fillProfiles(m_profile, m_texts, m_language);
    m_pick->setText(text("EXTRA_RULE_PICK"));
    m_pick->setToolTip(text("EXTRA_RULE_PICK_TIP"));
    m_ok->setText(text("PROFILE_OK"));
    m_cancel->setText(text("PROFILE_CANCLE"));
}

autoswitch::Rule CRuleDlg::rule() const
{
    // The box index 0-2 turns back into a profile by adding kFirstProfile; the application comes
    // from the edit text, so a typed name that is not in the list counts too.
    return {m_application->currentText().toStdString(), m_title->text().toStdString(),
            m_profile->currentIndex() + autoswitch::kFirstProfile};
}

QString CRuleDlg::problem() const
{
    // isVisible is false while the dialog itself is not shown, so the message is reported only for
    // a dialog on screen that shows it.
    return m_problem->isVisible() ? m_problem->text() : QString();
}

void CRuleDlg::setPicking(bool on)
{
    m_picking = on;
    // When called directly, checking the button here emits toggled, which calls setPicking once
    // more; that second call finds the button matching and stops.
    if (m_pick->isChecked() != on)
        m_pick->setChecked(on);
    // The label is shared with the invalid-rule message of accept(); turning picking on or off
    // replaces that message and shows or hides the label.
    m_problem->setText(uiText(m_texts, "EXTRA_RULE_PICKING", m_language));
    m_problem->setVisible(on);
}

void CRuleDlg::focusReported()
{
    const autoswitch::FocusedWindow& window = m_autoSwitch.focused();
    // The program's own windows are skipped, so the rule dialog getting the focus back is never
    // taken as the picked window.
    if (!m_picking || !window.seen || autoswitch::isOwnWindow(m_autoSwitch.ownWindows(), window))
        return;
    const QString name = fromStd(autoswitch::applicationName(window));
    // A window whose application has no name leaves picking on, waiting for the next report.
    if (name.isEmpty())
        return;
    m_application->setEditText(name);
    // Picking ends with the first usable window and unchecks the pick button.
    setPicking(false);
    // Back to the rule, to see what was picked.
    raise();
    activateWindow();
    m_application->setFocus();
}

void CRuleDlg::updateOk()
{
    // Whitespace alone counts as empty: "  " leaves OK disabled.
    m_ok->setEnabled(!m_application->currentText().trimmed().isEmpty());
}

void CRuleDlg::accept()
{
    autoswitch::Rule checked = rule();
    // A non-empty result from checkRule refuses the rule; the dialog stays open with the message
    // shown.
    if (!autoswitch::checkRule(checked).empty()) {
        m_problem->setText(uiText(m_texts, "EXTRA_RULE_INVALID", m_language));
        m_problem->show();
        return;
    }
    // Picking is ended before closing, so no later focus report changes the fields of an accepted
    // dialog.
    setPicking(false);
    QDialog::accept();
}

// --- The list -----------------------------------------------------------------

CRulesDlg::CRulesDlg(AutoSwitch& autoSwitch, presentation::LanguageTexts& texts, int languageIndex,
                     QWidget* parent)
    : QDialog(parent), m_autoSwitch(autoSwitch), m_texts(texts), m_language(languageIndex),
      m_heading(new QLabel(this)), m_follow(new QCheckBox(this)), m_backend(new QLabel(this)),
      m_notice(new QLabel(this)), m_list(new QTreeWidget(this)), m_add(new QPushButton(this)),
      m_edit(new QPushButton(this)), m_remove(new QPushButton(this)), m_up(new QPushButton(this)),
      m_down(new QPushButton(this)), m_default(new QComboBox(this)), m_close(new QPushButton(this))
{
    setObjectName(QStringLiteral("CRulesDlg"));
    setWindowIcon(widgets::trayIconPicture(widgets::kIconNoKeyboard));
    QFont headingFont = m_heading->font();
    // The heading is 1.3 times the base size, e.g. 9 pt becomes 11.7 pt.
    headingFont.setPointSizeF(headingFont.pointSizeF() * 1.3);
    headingFont.setBold(true);
    m_heading->setFont(headingFont);
    m_listLabel = labelFor(m_list, this);
    m_defaultLabel = labelFor(m_default, this);
    m_backend->setWordWrap(true);
    m_backend->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_notice->setWordWrap(true);
    m_notice->setObjectName(QStringLiteral("notice"));
    m_notice->setStyleSheet(QStringLiteral("color: #f0b429"));
    m_notice->hide();
    m_list->setColumnCount(3);
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setAllColumnsShowFocus(true);
    m_list->setMinimumSize(520, 220);
    // With the last section not stretching, the two Stretch columns share the spare width and the
    // profile column keeps the width of its longest name.
    m_list->header()->setStretchLastSection(false);
    m_list->header()->setSectionResizeMode(kApplicationColumn, QHeaderView::Stretch);
    m_list->header()->setSectionResizeMode(kTitleColumn, QHeaderView::Stretch);
    m_list->header()->setSectionResizeMode(kProfileColumn, QHeaderView::ResizeToContents);
    // Four items: 0 keeps the current profile and 1-3 are the profiles, matching
    // RuleSet::defaultProfile as showRules sets the index.
    m_default->addItems({QString(), QString(), QString(), QString()});
    // Enter outside the list presses Close.
    m_close->setDefault(true);
    const std::pair<QPushButton*, const char*> names[] = {
        {m_add, "add"}, {m_edit, "edit"}, {m_remove, "remove"},
        {m_up, "up"},   {m_down, "down"}, {m_close, "close"},
    };
    // These object names are what button() looks up.
    for (const auto& [b, name] : names)
        b->setObjectName(QString::fromLatin1(name));
    // The filter gives the list its keyboard commands in eventFilter.
    m_list->installEventFilter(this);

    auto* sideButtons = new QVBoxLayout;
    for (QPushButton* b : {m_add, m_edit, m_remove, m_up, m_down})
        sideButtons->addWidget(b);
    sideButtons->addStretch();
    auto* listRow = new QHBoxLayout;
    listRow->addWidget(m_list, 1);
    listRow->addLayout(sideButtons);
    auto* defaultRow = new QHBoxLayout;
    defaultRow->addWidget(m_defaultLabel);
    defaultRow->addWidget(m_default);
    defaultRow->addStretch();
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(m_close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_heading);
    layout->addWidget(m_follow);
    layout->addWidget(m_backend);
    layout->addWidget(m_notice);
    layout->addWidget(m_listLabel);
    layout->addLayout(listRow, 1);
    layout->addLayout(defaultRow);
    layout->addLayout(bottom);

    // clicked, not toggled: it fires only for the user, so showRules setting the box from the
    // rules does not save them again.
    connect(m_follow, &QCheckBox::clicked, this, [this](bool on) {
        autoswitch::RuleSet rules = m_autoSwitch.rules();
        rules.enabled = on;
        keep(rules);
    });
    // activated fires only on a user choice, for the same reason.
    connect(m_default, &QComboBox::activated, this, [this](int index) {
        autoswitch::RuleSet rules = m_autoSwitch.rules();
        autoswitch::setDefaultProfile(rules, index); // 0 stays, 1-3 the profiles
        keep(rules);
    });
    connect(m_add, &QPushButton::clicked, this, &CRulesDlg::addRule);
    connect(m_edit, &QPushButton::clicked, this, &CRulesDlg::editRule);
    connect(m_remove, &QPushButton::clicked, this, &CRulesDlg::removeRule);
    connect(m_up, &QPushButton::clicked, this, [this] { moveRule(-1); });
    connect(m_down, &QPushButton::clicked, this, [this] { moveRule(1); });
    connect(m_close, &QPushButton::clicked, this, &CRulesDlg::accept);
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, &CRulesDlg::editRule);
    // The buttons follow the selection.
    connect(m_list, &QTreeWidget::currentItemChanged, this, &CRulesDlg::updateButtons);
    // Changes from elsewhere (the tool, the tray) show at once.
    connect(&m_autoSwitch, &AutoSwitch::rulesChanged, this, &CRulesDlg::showRules);
    // Sets every text and then fills the list through showRules.
    refreshTexts(m_language);
}

QPushButton* CRulesDlg::button(const char* name) const
{
    // Finds the button by the object name set in the constructor; null for any other name.
    return findChild<QPushButton*>(QString::fromLatin1(name));
}

void CRulesDlg::refreshTexts(int languageIndex)
{
    m_language = languageIndex;
    const auto text = [this](const char* key) { return uiText(m_texts, key, m_language); };
    setWindowTitle(text("EXTRA_RULES_CAPTION"));
    // The heading repeats the window title.
    m_heading->setText(windowTitle());
    m_follow->setText(text("EXTRA_RULES_FOLLOW"));
    m_listLabel->setText(text("EXTRA_RULES_LIST"));
    nameAfter(m_list, m_listLabel->text());
    m_list->setHeaderLabels({text("EXTRA_RULES_COLUMN_APPLICATION"), text("EXTRA_RULES_COLUMN_TITLE"),
                             text("EXTRA_RULES_COLUMN_PROFILE")});
    const std::pair<QPushButton*, const char*> buttons[] = {
        {m_add, "EXTRA_RULES_ADD"}, {m_edit, "EXTRA_RULES_EDIT"}, {m_remove, "EXTRA_RULES_REMOVE"},
        {m_up, "EXTRA_RULES_UP"},   {m_down, "EXTRA_RULES_DOWN"}, {m_close, "EXTRA_RULES_CLOSE"},
    };
    for (const auto& [b, key] : buttons)
        b->setText(uiText(m_texts, key, m_language));
    m_defaultLabel->setText(text("EXTRA_RULES_DEFAULT"));
    nameAfter(m_default, m_defaultLabel->text());
    m_default->setItemText(0, text("EXTRA_RULES_STAY"));
    fillProfiles(m_default, m_texts, m_language);
    // An open rule window holds the old language's texts; closing it ends its exec as a
    // cancellation, so askRule returns false and no rule changes.
    if (m_ruleWindow)
        m_ruleWindow->close();
    showRules();
}

QString CRulesDlg::backendText() const
{
    return m_backend->text();
}

QString CRulesDlg::notice() const
{
    // isVisibleTo(this) asks only whether the label is hidden within the dialog, so the notice can
    // be read before the dialog is shown.
    return m_notice->isVisibleTo(this) ? m_notice->text() : QString();
}

void CRulesDlg::showRules()
{
    // The selected row is taken before clear() drops the items and is then clamped to the new
    // count: with row 4 selected and 4 rules left, row 3 is selected; with none selected (-1), row
    // 0.
    const int row = selectedRow();
    const autoswitch::RuleSet& rules = m_autoSwitch.rules();
    m_list->clear();
    for (const autoswitch::Rule& rule : rules.rules) {
        auto* item = new QTreeWidgetItem(m_list);
        item->setText(kApplicationColumn, fromStd(rule.application));
        item->setText(kTitleColumn, fromStd(rule.title));
        // kProfileNameKeys is indexed by profile less one, so a stored profile must lie in 1-3
        // here.
        item->setText(kProfileColumn, uiText(m_texts, kProfileNameKeys[rule.profile - 1], m_language));
    }
    if (m_list->topLevelItemCount() > 0)
        m_list->setCurrentItem(m_list->topLevelItem(std::clamp(row, 0, m_list->topLevelItemCount() - 1)));
    m_follow->setChecked(rules.enabled);
    m_default->setCurrentIndex(rules.defaultProfile);
    // The buttons and the state text depend on the new list and on AutoSwitch, so both are
    // refreshed after every redraw.
    updateButtons();
    showState();
}

void CRulesDlg::showState()
{
    const auto text = [this](const char* key) { return uiText(m_texts, key, m_language); };
    const QString backend = m_autoSwitch.backend();
    const QString failure = m_autoSwitch.failure();
    // The first line is the backend's name, or a text saying there is none.
    QStringList lines{fillText(text("EXTRA_RULES_BACKEND"),
                               backend.isEmpty() ? text("EXTRA_RULES_BACKEND_NONE") : backend)};
    // What each desktop's watcher cannot see comes with the watchers; a
    // backend without such a text is named alone.
    const std::string key = limitsKey(backend, !failure.isEmpty());
    const std::string limits =
        key.empty() ? std::string() : m_texts.text(presentation::TextSection::Text, key, m_language);
    // A missing key and a lookup that yields presentation::kErrorText are both left out, so only a
    // real text is shown.
    if (!limits.empty() && limits != presentation::kErrorText)
        lines.push_back(presentation::fromUtf8(limits));
    // The failure text from AutoSwitch is shown as it comes, after the limits.
    if (!failure.isEmpty())
        lines.push_back(failure);
    m_backend->setText(lines.join(QLatin1Char('\n')));

    QStringList notices;
    // The notice gathers up to three lines: a rules' file that could not be read, where a file was
    // kept aside, and the last save failure.
    if (const std::string& problem = m_autoSwitch.loadProblem(); !problem.empty())
        notices.push_back(fillText(text("EXTRA_RULES_DAMAGED"), fromStd(problem)));
    if (const auto& kept = m_autoSwitch.keptAside(); !kept.empty())
        notices.push_back(fillText(text("EXTRA_RULES_KEPT_ASIDE"), nativePath(kept)));
    if (!m_saveProblem.isEmpty())
        notices.push_back(m_saveProblem);
    m_notice->setText(notices.join(QLatin1Char('\n')));
    // Hidden when nothing is wrong.
    m_notice->setVisible(!notices.isEmpty());
}

int CRulesDlg::selectedRow() const
{
    QTreeWidgetItem* item = m_list->currentItem();
    // -1 when nothing is selected.
    return item ? m_list->indexOfTopLevelItem(item) : -1;
}

void CRulesDlg::updateButtons()
{
    const int row = selectedRow();
    const int count = m_list->topLevelItemCount();
    m_edit->setEnabled(row >= 0);
    m_remove->setEnabled(row >= 0);
    // With 3 rules and row 2 selected, Up is on and Down off, since 2 + 1 < 3 fails; with row 0,
    // Up is off.
    m_up->setEnabled(row > 0);
    m_down->setEnabled(row >= 0 && row + 1 < count);
    // Add turns off once the list holds kMaxRules rules.
    m_add->setEnabled(std::size_t(count) < autoswitch::kMaxRules);
}

bool CRulesDlg::keep(const autoswitch::RuleSet& rules)
{
    const autoswitch::SavedRules saved = m_autoSwitch.setRules(rules);
    // Set before showRules, because showState reads it to build the notice; a successful save
    // clears an earlier failure.
    m_saveProblem =
        saved.saved ? QString()
                    : writeFailureText(m_texts, nativePath(m_autoSwitch.rulesFile()), fromStd(saved.error));
    // What the rules are now (the old ones when they could not be kept).
    showRules();
    return saved.saved;
}

bool CRulesDlg::askRule(autoswitch::Rule& rule)
{
    CRuleDlg window(m_autoSwitch, m_texts, m_language, rule, this);
    // The dialog lives in this stack frame; the pointer is valid only during exec and is cleared
    // before the dialog is destroyed.
    m_ruleWindow = &window;
    const bool accepted = window.exec() == QDialog::Accepted;
    m_ruleWindow = nullptr;
    // The caller's rule is left untouched when the dialog is cancelled.
    if (accepted)
        rule = window.rule();
    return accepted;
}

void CRulesDlg::addRule()
{
    // A default rule fills the new dialog.
    autoswitch::Rule rule;
    if (!askRule(rule))
        return;
    autoswitch::RuleSet rules = m_autoSwitch.rules();
    // Appended after the last rule, at index rules.size().
    if (!autoswitch::insertRule(rules, rule, rules.rules.size()).empty())
        return; // the rule window lets only a rule that may be stored through
    if (keep(rules))
        m_list->setCurrentItem(m_list->topLevelItem(m_list->topLevelItemCount() - 1));
}

void CRulesDlg::editRule()
{
    const int row = selectedRow();
    if (row < 0)
        return;
    // Copied from AutoSwitch's rules at the selected row, which matches the list because showRules
    // builds one item per rule in order.
    autoswitch::Rule rule = m_autoSwitch.rules().rules[std::size_t(row)];
    if (!askRule(rule))
        return;
    // Read after the dialog closes, so the copy holds whatever AutoSwitch holds by then.
    autoswitch::RuleSet rules = m_autoSwitch.rules();
    // A non-empty result means replaceRule refused; nothing is saved then.
    if (autoswitch::replaceRule(rules, std::size_t(row), rule).empty())
        keep(rules);
}

void CRulesDlg::removeRule()
{
    const int row = selectedRow();
    autoswitch::RuleSet rules = m_autoSwitch.rules();
    // Nothing happens without a selection or when removeRule refuses.
    if (row >= 0 && autoswitch::removeRule(rules, std::size_t(row)).empty())
        keep(rules);
}

void CRulesDlg::moveRule(int by)
{
    const int row = selectedRow();
    const int target = row + by;
    autoswitch::RuleSet rules = m_autoSwitch.rules();
    // A negative target is refused here, before the cast to std::size_t would turn -1 into a huge
    // index; any other refusal is a non-empty result from autoswitch::moveRule.
    if (row < 0 || target < 0 || !autoswitch::moveRule(rules, std::size_t(row), std::size_t(target)).empty())
        return;
    if (keep(rules))
        m_list->setCurrentItem(m_list->topLevelItem(target));
}

bool CRulesDlg::eventFilter(QObject* watched, QEvent* event)
{
    // On the list: Enter edits the rule (and does not close the window),
    // Delete removes it, Alt+Up and Alt+Down move it.
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Only the plain keys count: Ctrl+Enter or Shift+Delete go on to the dialog.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            key->modifiers() == Qt::NoModifier) {
            editRule();
            // Returning true consumes the key, so the dialog never sees it and the default Close
            // button is not pressed.
            return true;
        }
        if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::NoModifier) {
            removeRule();
            return true;
        }
        if (key->modifiers() == Qt::AltModifier && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)) {
            moveRule(key->key() == Qt::Key_Up ? -1 : 1);
            return true;
        }
    }
    // Other keys and other objects are handled as usual.
    return QDialog::eventFilter(watched, event);
}

} // namespace tesmarin::ui
