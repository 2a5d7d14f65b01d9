#pragma once

// The key assignment editor as the main window sees it. The editor itself is
// built separately; until then the window is given one that opens nothing.

namespace tesmarin::ui {

class KeyEditor
{
public:
    virtual ~KeyEditor() = default;

    // Opens the editor for record `slot` of `layer` (the edit image's area),
    // started from button `controlId`; macroOnly: only its macro page.
    // The editor gives the button its looks and marks back when it closes.
    virtual void open(int layer, int slot, int controlId, bool macroOnly) = 0;
    virtual bool isOpen() const = 0;
    virtual void close() = 0;
    // Sets every text again in that language (the main window forwards its
    // language message while the editor is open).
    virtual void languageMessage(int languageIndex) = 0;
};

// Opens nothing: the editor is not part of the program yet.
class NoKeyEditor final : public KeyEditor
{
public:
    void open(int, int, int, bool) override {}
    bool isOpen() const override { return false; }
    void close() override {}
    void languageMessage(int) override {}
};

} // namespace tesmarin::ui
