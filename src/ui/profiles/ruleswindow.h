#pragma once

// The per-application rules window: the ordered list of rules (application,
// window title pattern, profile), adding one (typed, picked from the open
// windows where the desktop lists them, or picked by clicking the window),
// editing, reordering and removing rules, the profile of applications
// without a rule, on/off; which desktop backend follows the window in front
// and what it cannot see; and what went wrong with the rules' file. Each
// change is kept in the rules' file at once (AutoSwitch::setRules); a change
// that cannot be kept is undone and told in the window.
//
// A dark-looked Qt dialog, like the About window: its controls (an editable
// list, text fields, combo boxes) are standard ones laid out to fit their
// texts in every language, not pictures placed by a skin.
//
// Threads: UI thread only.

#include "autoswitch/rules.h"

#include <QDialog>
#include <QString>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace tesmarin::presentation {
class LanguageTexts;
}

namespace tesmarin::ui {

class AutoSwitch;

// One rule, new or to be edited.
class CRuleDlg final : public QDialog
{
    Q_OBJECT

public:
    CRuleDlg(AutoSwitch& autoSwitch, presentation::LanguageTexts& texts, int languageIndex,
             const autoswitch::Rule& rule, QWidget* parent = nullptr);

    // The rule as the fields hold it (checked: autoswitch::checkRule passed
    // when accepted).
    autoswitch::Rule rule() const;
    // Whether the next window in front that is not the program's fills the fields.
    bool isPicking() const { return m_picking; }
    void setPicking(bool on);

    QComboBox* application() const { return m_application; }
    QLineEdit* title() const { return m_title; }
    QComboBox* profile() const { return m_profile; }
    QPushButton* pickButton() const { return m_pick; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }
    QString problem() const;

public slots:
    void accept() override;

private:
    void setTexts();
    void focusReported();
    void updateOk();

    AutoSwitch& m_autoSwitch;
    presentation::LanguageTexts& m_texts;
    int m_language;
    QLabel* m_applicationLabel;
    QComboBox* m_application;
    QPushButton* m_pick;
    QLabel* m_titleLabel;
    QLineEdit* m_title;
    QLabel* m_titleHint;
    QLabel* m_profileLabel;
    QComboBox* m_profile;
    QLabel* m_problem;
    QPushButton* m_ok;
    QPushButton* m_cancel;
    bool m_picking = false;
};

class CRulesDlg final : public QDialog
{
    Q_OBJECT

public:
    // The columns of the list.
    static constexpr int kApplicationColumn = 0;
    static constexpr int kTitleColumn = 1;
    static constexpr int kProfileColumn = 2;

    CRulesDlg(AutoSwitch& autoSwitch, presentation::LanguageTexts& texts, int languageIndex,
              QWidget* parent = nullptr);

    // The texts again, in that language (index 0-2).
    void refreshTexts(int languageIndex);

    // Adds a rule (the rule window, asked for it), edits the selected one,
    // removes it, moves it up or down one place.
    void addRule();
    void editRule();
    void removeRule();
    void moveRule(int by);

    QTreeWidget* list() const { return m_list; }
    QCheckBox* followBox() const { return m_follow; }
    QComboBox* defaultBox() const { return m_default; }
    // Its buttons by name: "add", "edit", "remove", "up", "down", "close".
    QPushButton* button(const char* name) const;
    // What the window tells about the following and the rules' file.
    QString backendText() const;
    QString notice() const;
    // The rule window while one is open (tests); null otherwise.
    CRuleDlg* ruleWindow() const { return m_ruleWindow; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showRules();
    void showState();
    int selectedRow() const;
    void updateButtons();
    // Keeps the changed rules; the notice tells what the file did. False
    // (the rules unchanged) when they could not be kept.
    bool keep(const autoswitch::RuleSet& rules);
    // Asks for a rule in the rule window; false when cancelled.
    bool askRule(autoswitch::Rule& rule);

    AutoSwitch& m_autoSwitch;
    presentation::LanguageTexts& m_texts;
    int m_language;
    QLabel* m_heading;
    QCheckBox* m_follow;
    QLabel* m_backend;
    QLabel* m_notice;
    QLabel* m_listLabel;
    QTreeWidget* m_list;
    QPushButton* m_add;
    QPushButton* m_edit;
    QPushButton* m_remove;
    QPushButton* m_up;
    QPushButton* m_down;
    QLabel* m_defaultLabel;
    QComboBox* m_default;
    QPushButton* m_close;
    QString m_saveProblem;
    CRuleDlg* m_ruleWindow = nullptr;
};

} // namespace tesmarin::ui
