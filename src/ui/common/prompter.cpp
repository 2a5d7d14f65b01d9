/*
 * Turns pipe-separated filter strings into Qt's filter format, and makes DialogPrompter answer
 * each Prompter call with a modal message box or one of Qt's own file dialogs, run with exec()
 * until the user closes it.
 */
#include "ui/common/prompter.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>

namespace tesmarin::ui {

// Parts are read in pairs, and a pair with both parts empty ends the list, such as the closing
// "||". A lone trailing part is ignored. For example, "(*.tsm)|*.tsm|(*.*)|*.*||" gives
// "(*.tsm);;(*.*)", and "Profiles|*.a;*.b" gives "Profiles (*.a *.b)".
QString qtFileFilter(std::string_view filter)
{
    const QStringList parts =
        QString::fromUtf8(filter.data(), qsizetype(filter.size())).split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString& description = parts[i];
        const QString& patterns = parts[i + 1];
        if (description.isEmpty() && patterns.isEmpty())
            break;
        QString patternList = patterns;
        patternList.replace(QLatin1Char(';'), QLatin1Char(' '));
        // Qt reads the patterns from the parentheses of the description.
        filters.push_back(description.contains(QLatin1Char('('))
                              ? description
                              : QStringLiteral("%1 (%2)").arg(description, patternList));
    }
    return filters.join(QStringLiteral(";;"));
}

void DialogPrompter::inform(QWidget* parent, const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, QString(), text, QMessageBox::Ok, parent);
    box.exec();
}

bool DialogPrompter::ask(QWidget* parent, const QString& text)
{
    QMessageBox box(QMessageBox::Question, QString(), text, QMessageBox::Yes | QMessageBox::No, parent);
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

// A box closed without a button, with Escape or with Cancel falls through to Cancel.
ApplyChoice DialogPrompter::askToApply(QWidget* parent, const ApplyQuestion& question)
{
    QMessageBox box(QMessageBox::Question, QString(), question.text, QMessageBox::NoButton, parent);
    QPushButton* apply = box.addButton(question.apply, QMessageBox::AcceptRole);
    QPushButton* discard = box.addButton(question.discard, QMessageBox::DestructiveRole);
    QPushButton* cancel = box.addButton(question.cancel, QMessageBox::RejectRole);
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == apply)
        return ApplyChoice::Apply;
    if (box.clickedButton() == discard)
        return ApplyChoice::Discard;
    return ApplyChoice::Cancel;
}

QString DialogPrompter::openFileName(QWidget* parent, const QString& filter, const QString& suffix,
                                     const QString& start)
{
    // With an empty start the folder comes from fileFolder(), which may be empty too.
    // selectedFiles().value(0) gives an empty string if nothing was selected.
    QFileDialog dialog(parent, QString(), start.isEmpty() ? fileFolder() : start, filter);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setDefaultSuffix(suffix);
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
}

// Without ExistingFile mode a new name may be typed; the default suffix is added when the typed
// name has none.
QString DialogPrompter::saveFileName(QWidget* parent, const QString& filter, const QString& suffix,
                                     const QString& start)
{
    QFileDialog dialog(parent, QString(), start.isEmpty() ? fileFolder() : start, filter);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(suffix);
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
}

} // namespace tesmarin::ui
