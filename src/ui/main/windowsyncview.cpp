#include "ui/main/windowsyncview.h"

#include "presentation/basedialog.h"
#include "ui/main/tesmarindlg.h"

namespace tesmarin::ui {

namespace {

QString lookUp(const CTesmarinDlg& window, const std::string& key)
{
    return window.text(key.c_str());
}

std::filesystem::path pathOf(const QString& name)
{
    return name.isEmpty() ? std::filesystem::path() : std::filesystem::path(name.toStdU16String());
}

} // namespace

bool WindowSyncView::isChanged() const
{
    return m_window.isChanged();
}

void WindowSyncView::setChanged(bool changed)
{
    m_window.setChanged(changed);
}

bool WindowSyncView::isProfileManagerChanged() const
{
    return false; // the profile manager is not part of the program yet
}

void WindowSyncView::redrawKeyButtons()
{
    m_window.redrawKeyButtons();
}

void WindowSyncView::showMessage(const std::string& key)
{
    callOnThreadOf(&m_window, [this, &key] { m_window.prompter().inform(&m_window, lookUp(m_window, key)); });
}

void WindowSyncView::showText(const std::string& text)
{
    callOnThreadOf(&m_window,
                   [this, &text] { m_window.prompter().inform(&m_window, QString::fromStdString(text)); });
}

bool WindowSyncView::askYesNo(const std::string& key)
{
    return callOnThreadOf(&m_window,
                          [this, &key] { return m_window.prompter().ask(&m_window, lookUp(m_window, key)); });
}

std::filesystem::path WindowSyncView::openFileDialog(const std::string& filter, const std::string& suffix)
{
    return pathOf(callOnThreadOf(&m_window, [this, &filter, &suffix] {
        return m_window.prompter().openFileName(&m_window, QString::fromStdString(filter),
                                                QString::fromStdString(suffix));
    }));
}

std::filesystem::path WindowSyncView::saveFileDialog(const std::string& filter, const std::string& suffix)
{
    return pathOf(callOnThreadOf(&m_window, [this, &filter, &suffix] {
        return m_window.prompter().saveFileName(&m_window, QString::fromStdString(filter),
                                                QString::fromStdString(suffix));
    }));
}

void WindowSyncView::showBusy()
{
    m_window.showBusy();
}

void WindowSyncView::hideBusy()
{
    m_window.hideBusy();
}

bool WindowSyncView::isKeyEditorOpen() const
{
    return m_window.isKeyEditorOpen();
}

void WindowSyncView::sendApplyAndWait()
{
    m_window.applyFromFlow();
}

} // namespace tesmarin::ui
