/*
 * Starts the program's main window against the emulated keyboard and waits until it has
 * initialised, shows the keyboard as present and runs no jobs. It then shows the window and keeps
 * its key editor. Subclasses fill the keyboard's memory in prepareKeyboard before the program
 * reads it. Helpers open the editor through a key's control, type and click in it, and read or
 * change the edit image's records and the keyboard's key maps.
 */
#pragma once

// The key editor as the user meets it: the program's main window against the
// emulated keyboard in the same process; a click on a key opens the editor.

#include "device/commandset.h"
#include "device/keymapcodec.h"
#include "gui/emulatedprogram.h"
#include "model/keybuttons.h"
#include "ui/common/controlids.h"
#include "ui/keys/keyassignmenteditor.h"

#include <QTest>

#include <gtest/gtest.h>

namespace tesmarin::ui::test {

inline constexpr model::KeyId kA = 0x01E;
inline constexpr model::KeyId kB = 0x030;

// Searches the key buttons one by one; returns 0 when no button carries that key.
inline int controlOf(model::KeyId key)
{
    for (const model::KeyButton& b : model::keyButtons())
        if (b.keyId == key)
            return b.controlId;
    return 0;
}

class EditorFixture : public ::testing::Test
{
public: // the table of typed keys below calls these
    void SetUp() override
    {
        // This runs before start, so the program's first read of the keyboard already sees what a
        // subclass prepared.
        prepareKeyboard();
        ASSERT_TRUE(m_program.start(true));
        m_window = &m_program.window();
        ASSERT_TRUE(waitUntil([this] {
            return m_window->isInitDone() && ui::test::keyboardPresent(*m_window) &&
                   !m_window->jobs().isRunning();
        }));
        m_window->jobs().waitForJobs();
        m_window->show();
        // The pointer is null when the editor is some other kind of KeyEditor, and the test fails
        // here.
        m_editor = dynamic_cast<ui::Tesmarin_DlgComposite*>(&m_window->keys().editor());
        ASSERT_NE(m_editor, nullptr);
    }

    virtual void prepareKeyboard() {}

    void open(int controlId)
    {
        m_window->command(controlId);
        ASSERT_TRUE(waitUntil([this] { return m_editor->isVisible(); }));
    }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(m_editor->windowHandle(), key, modifiers);
    }
    void click(int id)
    {
        m_editor->command(id);
        m_window->jobs().waitForJobs();
        QCoreApplication::processEvents();
    }
    model::KeyAssignment record(int profile, int slot)
    {
        std::lock_guard lock(m_program.images.imageLock());
        // The copy is taken under the image lock. The profile and slot must name an existing
        // record, because the returned pointer is used without a check.
        return *m_program.images.editImage().recordAt(profile, slot);
    }
    void setRecord(int profile, int slot, model::KeyAssignment assignment)
    {
        std::lock_guard lock(m_program.images.imageLock());
        *m_program.images.editImage().recordAt(profile, slot) = assignment;
    }
    std::vector<std::uint8_t> keyMap(int profile) const
    {
        return m_program.keyboard.area(emulator::MemoryArea(int(emulator::MemoryArea::KeyMap0) + profile));
    }
    // What the keyboard sends for the key in that slot of its factory map.
    model::KeyId keyboardSends(int profile, model::KeyId key) const
    {
        const device::KeyMap defaults = device::DefaultKeyMap().keyMap();
        const std::vector<std::uint8_t> map = keyMap(profile);
        // Finds the slot whose factory entry is this key, then decodes the three bytes at the same
        // offset in the keyboard's map. Returns NoKey when the factory map lacks the key.
        for (std::size_t slot = 0; slot < defaults.size() / device::kWireKeySize; ++slot)
            if (device::keyIdOfWireKey(device::WireKey::at(defaults, slot)) == key) {
                const std::size_t at = slot * device::kWireKeySize;
                return device::keyIdOfWireKey({map[at], map[at + 1], map[at + 2]});
            }
        return model::NoKey;
    }

    EmulatedProgram m_program;
    ui::CTesmarinDlg* m_window = nullptr;
    ui::Tesmarin_DlgComposite* m_editor = nullptr;
};

} // namespace tesmarin::ui::test
