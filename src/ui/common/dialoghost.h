#pragma once

// What the main window gives the profile manager and the firmware update
// dialog, and what both do alike: their texts, their state pictures (loaded
// once, kept for the run) and the message naming a picture that is missing.
// UI thread only.

#include "platform/paths.h"
#include "presentation/basedialog.h"
#include "widgets/imagebutton.h"

#include <QHash>

#include <QPixmap>
#include <QString>

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <span>
#include <utility>

class QLabel;

namespace tesmarin::platform {
class SettingsStore;
}
namespace tesmarin::presentation {
class LanguageTexts;
}

namespace tesmarin::storage {
class KeyboardSide;
}

namespace tesmarin::ui {

class JobQueue;
class Prompter;

// Everything must outlive the dialogs.
struct DialogHost
{
    platform::ModulePaths paths;
    presentation::LanguageTexts* texts = nullptr;
    platform::SettingsStore* settings = nullptr; // the application store ("PROFILES")
    JobQueue* jobs = nullptr;                    // the keyboard work of every window
    storage::KeyboardSide* keyboard = nullptr;
    Prompter* prompter = nullptr;
    std::function<void()> openHelp; // F1

    // The text of a language key in the current language, or in that language.
    QString text(const char* key) const;
    QString text(const char* key, int languageIndex) const;
};

// Paths between Qt's strings and the core's, keeping every character.
std::filesystem::path toPath(const QString& path);
// With the platform's separators.
QString nativePath(const std::filesystem::path& path);

// A picture button of a dialog and its key in the dialog's skin.
struct SkinnedButton
{
    int id;
    const char* key;
};
using DialogButtons = QHash<int, widgets::CImageButton*>;

// Makes the buttons as children of the dialog; a click runs command(id).
DialogButtons makeButtons(QWidget* dialog, std::span<const SkinnedButton> buttons,
                          const std::function<void(int)>& command);
// Places each button by its skin key with these looks.
void placeButtons(const presentation::CBaseDialog& dialog, std::span<const SkinnedButton> buttons,
                  const DialogButtons& made, const widgets::ButtonLooks& looks);

// The dialog's title in its header, placed at the skin key "DIALOG_TITLE"
// (a skin without it shows none).
QLabel* makeTitle(presentation::CBaseDialog* dialog);
void placeTitle(const presentation::CBaseDialog& dialog, QLabel* title);

// Applies the dialog's skin and loads its state pictures (by file name in its
// picture folder) where a pixmap is still null: pictures once loaded are kept
// for the run. False when the skin or a picture cannot be loaded, with
// `failure` the message that ends the program, naming what is missing.
bool applySkin(presentation::CBaseDialog& dialog,
               std::initializer_list<std::pair<const char*, QPixmap*>> statePictures, QString& failure);

} // namespace tesmarin::ui
