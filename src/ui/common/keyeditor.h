#pragma once

// The key assignment editor as the main window sees it. UI thread only.

namespace tesmarin::ui {

enum class EditorPages
{
    All,
    MacroOnly, // the macro page alone (G9 and the macro button)
};

class KeyEditor
{
public:
    virtual ~KeyEditor() = default;

    // Opens the editor for record `slot` of `layer` (the edit image's area),
    // started from button `controlId`. The editor gives the button its looks
    // and marks back when it closes.
    virtual void open(int layer, int slot, int controlId, EditorPages pages) = 0;
    virtual bool isOpen() const = 0;
    virtual void close() = 0;
    // Sets every text again in that language (the main window forwards its
    // language message while the editor is open).
    virtual void languageMessage(int languageIndex) = 0;
};

// Opens nothing: for a program without the editor.
class NoKeyEditor final : public KeyEditor
{
public:
    void open(int, int, int, EditorPages) override {}
    bool isOpen() const override { return false; }
    void close() override {}
    void languageMessage(int) override {}
};

} // namespace tesmarin::ui
