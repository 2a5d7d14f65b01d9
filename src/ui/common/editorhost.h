#pragma once

// What the editor windows (the key editor and its macro page) use of the
// program: the window they belong to, the keyboard work queue and the
// keyboard side, questions and messages, texts, files and settings.
// Everything lives as long as the main window. UI thread only.

class QWidget;

namespace tesmarin::platform {
struct ModulePaths;
class SettingsStore;
} // namespace tesmarin::platform
namespace tesmarin::presentation {
class LanguageTexts;
}
namespace tesmarin::storage {
class KeyboardSide;
}

namespace tesmarin::ui {

class JobQueue;
class Prompter;

class EditorHost
{
public:
    virtual ~EditorHost() = default;

    virtual QWidget* hostWindow() = 0;
    // The edit image and the keyboard: only through jobs of the window's queue.
    virtual JobQueue& jobs() = 0;
    virtual storage::KeyboardSide& keyboard() const = 0;
    virtual Prompter& prompter() const = 0;
    virtual presentation::LanguageTexts& texts() const = 0;
    virtual const platform::ModulePaths& paths() const = 0;
    // The application store ("PROFILES"); null when there is none.
    virtual platform::SettingsStore* settings() const = 0;
    virtual void openHelpPage() = 0;
};

} // namespace tesmarin::ui
