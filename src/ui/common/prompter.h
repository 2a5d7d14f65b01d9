#pragma once

// How the GUI asks and tells the user: message boxes and file dialogs. Tests
// give a scripted one. UI thread only.

#include <QString>

#include <functional>
#include <string_view>
#include <utility>

class QWidget;

namespace tesmarin::ui {

// "(*.tsm)|*.tsm|(*.*)|*.*||" as the filter list of a Qt file dialog.
QString qtFileFilter(std::string_view filter);

// What the user chose when asked whether to apply changes first.
enum class ApplyChoice
{
    Apply,
    Discard,
    Cancel,
};

// The texts of that question: the question and its three buttons.
struct ApplyQuestion
{
    QString text, apply, discard, cancel;
};

class Prompter
{
public:
    virtual ~Prompter() = default;
    // A box with an OK button; parent may be null (a box without owner).
    virtual void inform(QWidget* parent, const QString& text) = 0;
    // Yes/No with No as the default; true for Yes.
    virtual bool ask(QWidget* parent, const QString& text) = 0;
    // Apply, Discard or Cancel, with Cancel as the default (also Escape and
    // the box's close button).
    virtual ApplyChoice askToApply(QWidget* parent, const ApplyQuestion& question) = 0;
    // Empty when the user cancels. `start`: the folder the dialog starts in,
    // or a file path there that it proposes; empty for the dialog's own choice.
    virtual QString openFileName(QWidget* parent, const QString& filter, const QString& suffix,
                                 const QString& start = {}) = 0;
    virtual QString saveFileName(QWidget* parent, const QString& filter, const QString& suffix,
                                 const QString& start = {}) = 0;
};

// Message boxes and the desktop's file dialogs.
class DialogPrompter final : public Prompter
{
public:
    // Gives the folder the file dialogs start in (the profile folder), asked
    // each time one opens; empty or none: the dialog's own choice.
    explicit DialogPrompter(std::function<QString()> fileFolder = {}) : m_fileFolder(std::move(fileFolder)) {}

    void inform(QWidget* parent, const QString& text) override;
    bool ask(QWidget* parent, const QString& text) override;
    ApplyChoice askToApply(QWidget* parent, const ApplyQuestion& question) override;
    QString openFileName(QWidget* parent, const QString& filter, const QString& suffix,
                         const QString& start = {}) override;
    QString saveFileName(QWidget* parent, const QString& filter, const QString& suffix,
                         const QString& start = {}) override;

private:
    QString fileFolder() const { return m_fileFolder ? m_fileFolder() : QString(); }

    std::function<QString()> m_fileFolder;
};

} // namespace tesmarin::ui
