// The window's keyboard side as the program puts it together, against the
// emulated keyboard: what reaches the keyboard's memory.

#include "app/keyboardservice.h"
#include "device/keyboardlink.h"
#include "emulator/emulatedservice.h"
#include "model/profileimages.h"
#include "ui/main/controlids.h"
#include "windowfixture.h"

#include <algorithm>

using namespace tesmarin;
using namespace tesmarin::ui::test;

namespace {

// Fixture that builds the window from its parts by hand: the emulated service is made current, the
// link is opened on its entries, then the texts, the images, the keyboard service and the window
// are made in that order, each handed what the one before it made.
class EmulatedWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // makeCurrent has to come before m_link.open, which is handed the emulated service's
        // entries. TearDown sets it back to null only after the window is gone.
        emulator::EmulatedService::makeCurrent(&m_service);
        ASSERT_TRUE(m_link.open(emulator::EmulatedService::entries()).ok);
        const QString bin =
            qEnvironmentVariable("TESMARIN_BIN_DIR", QStringLiteral(TESMARIN_BIN_DIR_DEFAULT));
        // The module paths come from the binary folder named by TESMARIN_BIN_DIR when it is set,
        // and from the build-time default otherwise. The language texts are then looked up in that
        // module folder.
        m_paths = platform::modulePathsFor(bin + QStringLiteral("/tesmarin"));
        m_texts =
            std::make_unique<presentation::LanguageTexts>(m_paths.moduleFolder.toStdString(), m_language);
        // The edit image is filled with defaults before the service and the window see it, so the
        // records the tests read and change start from default values.
        m_images.editImage().createDefaultImage();
        // The command set exists once the library is bound.
        m_keyboardSide = std::make_unique<app::KeyboardService>(
            m_link.commands(), m_images, [] { return std::filesystem::path(); }, nullptr);

        ui::MainWindowParts parts;
        parts.paths = m_paths;
        parts.texts = m_texts.get();
        parts.settings = &m_settings;
        parts.keyboard = m_keyboardSide.get();
        parts.editor = &m_editor;
        parts.prompter = &m_prompter;
        m_window = std::make_unique<ui::CTesmarinDlg>(parts);
        ASSERT_TRUE(m_window->initialise());
        // initialise only starts the work; the tests begin once isInitDone reports the first read
        // finished, or SetUp fails the test.
        ASSERT_TRUE(waitUntil([this] { return m_window->isInitDone(); }));
    }

    void TearDown() override
    {
        // Waiting for the queued jobs first means no job is still running when the window is
        // destroyed. The emulated service is cleared last.
        m_window->waitForJobs();
        m_window.reset();
        emulator::EmulatedService::makeCurrent(nullptr);
    }

    // Reads one raw byte of the emulated keyboard's Params area, which is where the report rate
    // tests look for what reached the keyboard's memory.
    std::uint8_t paramByte(std::size_t offset) const
    {
        return m_keyboard.area(emulator::MemoryArea::Params)[offset];
    }

    // Declaration order matters: m_service is built on a reference to m_keyboard, and
    // m_keyboardSide and m_texts are declared before m_window, so they outlive the window that was
    // handed pointers to them.
    emulator::EmulatedKeyboard m_keyboard;
    emulator::EmulatedService m_service{m_keyboard};
    device::KeyboardLink m_link;
    model::ProfileImages m_images;
    std::unique_ptr<app::KeyboardService> m_keyboardSide;
    platform::ModulePaths m_paths;
    FixedLanguage m_language;
    std::unique_ptr<presentation::LanguageTexts> m_texts;
    MemorySettings m_settings;
    RecordingEditor m_editor;
    ScriptedPrompter m_prompter;
    std::unique_ptr<ui::CTesmarinDlg> m_window;
};

TEST_F(EmulatedWindow, ReportRateWritesByte15OfTheShownProfilesParametersInASession)
{
    // Clearing the request log before the press leaves only the requests that this press caused.
    m_keyboard.clearRequests();
    m_window->command(ui::control::kReport3);
    m_window->waitForJobs();
    // Profile 0's parameters start at byte 0, so byte 15 is its report rate; kReport3 stores 2
    // there.
    EXPECT_EQ(paramByte(0 * 42 + 15), 2);

    // Profile 3's button makes profile 2 the lighting panel's profile.
    m_window->command(ui::control::kProfile1 + 2);
    m_window->waitForJobs();
    // Only the second press's requests are kept, so the comparison below sees exactly one session.
    m_keyboard.clearRequests();
    m_window->command(ui::control::kReport4);
    m_window->waitForJobs();
    // Profile 2's byte 15 is at 2 * 42 + 15 = 99; kReport4 stores 3 there, while profile 0's byte
    // 15 still holds the 2 written earlier.
    EXPECT_EQ(paramByte(2 * 42 + 15), 3);
    EXPECT_EQ(paramByte(0 * 42 + 15), 2);
    // The command byte of each request, in the order it was sent: a begin, one parameter write and
    // an end.
    std::vector<std::uint8_t> commands;
    for (const auto& request : m_keyboard.requests())
        commands.push_back(request.command());
    EXPECT_EQ(commands,
              (std::vector<std::uint8_t>{device::command::kBeginSession, device::command::kWriteParams,
                                         device::command::kEndSession}));
}

TEST_F(EmulatedWindow, DefaultZeroesTheKeyboardsActiveProfileRecordsInTheEditImage)
{
    // The keyboard is on profile 1.
    auto settings = m_keyboard.area(emulator::MemoryArea::Settings);
    settings[10] = 1;
    m_keyboard.setArea(emulator::MemoryArea::Settings, settings);
    {
        // The image is shared with the window's jobs, so the edits are made under its lock.
        std::lock_guard lock(m_images.imageLock());
        m_images.editImage().recordAt(1, 0x01E)->kind = model::AssignmentKind::Key;
        m_images.editImage().recordAt(0, 0x01E)->kind = model::AssignmentKind::Key;
        // Slot 0x01E in both profiles and slot 256 in profile 1 are set, so the test can tell
        // which profile Default clears.
        m_images.editImage().recordAt(1, 256)->kind = model::AssignmentKind::PlayMacro;
    }
    // The single yes answers the question Default asks before clearing.
    m_prompter.answers = {true};
    m_window->command(ui::control::kDefault);
    m_window->waitForJobs();
    std::lock_guard lock(m_images.imageLock());
    // After Default, profile 1's records equal a default-constructed KeyAssignment, while profile
    // 0's slot 0x01E keeps the Key it was given.
    EXPECT_EQ(*m_images.editImage().recordAt(1, 0x01E), model::KeyAssignment{});
    EXPECT_EQ(*m_images.editImage().recordAt(1, 256), model::KeyAssignment{});
    EXPECT_EQ(m_images.editImage().recordAt(0, 0x01E)->kind, model::AssignmentKind::Key);
    EXPECT_TRUE(m_window->isChanged()); // nothing applied it: the flows are not part of this test
}

} // namespace
