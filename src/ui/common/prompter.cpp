#include "ui/common/prompter.h"

#include <QFileDialog>
#include <QMessageBox>

namespace tesmarin::ui {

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

QString DialogPrompter::openFileName(QWidget* parent, const QString& filter, const QString& suffix)
{
    QFileDialog dialog(parent, QString(), fileFolder(), filter);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setDefaultSuffix(suffix);
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
}

QString DialogPrompter::saveFileName(QWidget* parent, const QString& filter, const QString& suffix)
{
    QFileDialog dialog(parent, QString(), fileFolder(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(suffix);
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
}

} // namespace tesmarin::ui
