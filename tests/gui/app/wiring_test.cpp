// The program's main window end to end: device presence, the synchronisation
// flows and the window put together as the program does, against the
// emulated keyboard in the same process.

#include "app/devicewiring.h"
#include "app/keyboardservice.h"
#include "device/commandset.h"
#include "device/keyboardlink.h"
#include "emulator/emulatedservice.h"
#include "model/keycatalog.h"
#include "model/profileimages.h"
#include "ui/main/controlids.h"
#include "widgets/trayicon.h"
#include "windowfixture.h"

#include <QTemporaryDir>
#include <QTest>

using namespace tesmarin;
using namespace tesmarin::ui::test;
using emulator::MemoryArea;

namespace {

constexpr int kKeyA = 0x01E; // catalogue row of A

class Program : public ::testing::Test
{
protected:
    void SetUp() override
    {
        emulator::EmulatedService::makeCurrent(&m_service);
        ASSERT_TRUE(m_link.open(emulator::EmulatedService::entries()).ok);
        const QString bin =
            qEnvironmentVariable("TESMARIN_BIN_DIR", QStringLiteral(TESMARIN_BIN_DIR_DEFAULT));
        m_paths = platform::modulePathsFor(bin + QStringLiteral("/tesmarin"));
        m_texts =
            std::make_unique<presentation::LanguageTexts>(m_paths.moduleFolder.toStdString(), m_language);
        {
            std::lock_guard lock(m_images.imageLock());
            m_images.editImage().createDefaultImage();
        }
        const std::filesystem::path documents = m_documents.path().toStdString();
        m_documentsFolder = [documents] { return documents; };
        m_keyboardSide =
            std::make_unique<app::KeyboardService>(m_link.commands(), m_images, m_documentsFolder, nullptr);
    }

    void start(bool autoOpenSuppressed)
    {
        ui::MainWindowParts parts;
        parts.paths = m_paths;
        parts.texts = m_texts.get();
        parts.settings = &m_settings;
        parts.keyboard = m_keyboardSide.get();
        parts.editor = &m_editor;
        parts.prompter = &m_prompter;
        parts.startDeviceLink = [this] { m_wiring->startDeviceLink(); };
        m_window = std::make_unique<ui::CTesmarinDlg>(parts);
        m_wiring = app::wireDevice(*m_window, m_link, m_images, *m_keyboardSide, m_documentsFolder,
                                   autoOpenSuppressed);
        ASSERT_TRUE(m_window->initialise());
        // Start-up ends when the keyboard has been read and the tray shows it.
        ASSERT_TRUE(waitUntil([this] {
            return m_window->isInitDone() && m_window->trayIcon() &&
                   m_window->trayIcon()->currentIcon() == widgets::kIconKeyboard && !m_window->isJobRunning();
        }));
        QCoreApplication::processEvents();
    }

    void TearDown() override
    {
        if (m_wiring)
            m_wiring->shutDown();
        if (m_window)
            m_window->waitForJobs();
        m_wiring.reset();
        m_window.reset();
        emulator::EmulatedService::makeCurrent(nullptr);
    }

    void setKeyboardProfile(int profile)
    {
        auto settings = m_keyboard.area(MemoryArea::Settings);
        settings[device::kActiveProfileOffset] = std::uint8_t(profile);
        m_keyboard.setArea(MemoryArea::Settings, settings);
    }
    int keyboardProfile() const
    {
        return m_keyboard.area(MemoryArea::Settings)[device::kActiveProfileOffset];
    }
    std::vector<std::uint8_t> keyMap(int profile) const
    {
        return m_keyboard.area(MemoryArea(int(MemoryArea::KeyMap0) + profile));
    }
    void editKeyA(int profile)
    {
        std::lock_guard lock(m_images.imageLock());
        *m_images.editImage().recordAt(profile, kKeyA) = {model::AssignmentKind::Function, 0, 1, {}};
        m_window->setChanged(true);
    }
    model::AssignmentKind editedKind(int profile, int slot)
    {
        std::lock_guard lock(m_images.imageLock());
        return m_images.editImage().recordAt(profile, slot)->kind;
    }
    bool shownNormally() const { return m_window->isVisible() && !m_window->isMinimized(); }

    emulator::EmulatedKeyboard m_keyboard;
    emulator::EmulatedService m_service{m_keyboard};
    device::KeyboardLink m_link;
    model::ProfileImages m_images;
    QTemporaryDir m_documents;
    app::KeyboardService::DocumentsFolder m_documentsFolder;
    std::unique_ptr<app::KeyboardService> m_keyboardSide;
    platform::ModulePaths m_paths;
    FixedLanguage m_language;
    std::unique_ptr<presentation::LanguageTexts> m_texts;
    MemorySettings m_settings;
    RecordingEditor m_editor;
    ScriptedPrompter m_prompter;
    std::unique_ptr<ui::CTesmarinDlg> m_window;
    std::unique_ptr<app::DeviceWiring> m_wiring;
};

TEST_F(Program, TheFirstArrivalLoadsTheKeyboardsProfileAndOpensTheWindow)
{
    setKeyboardProfile(2);
    start(false);
    EXPECT_TRUE(waitUntil([this] { return shownNormally(); }));
    EXPECT_TRUE(m_window->button(ui::control::kProfile1 + 2)->isSelected());
    EXPECT_FALSE(m_window->isChanged());
    EXPECT_EQ(m_window->button(ui::control::kProfileManager)->text(), QStringLiteral("$Profile0"));
    EXPECT_TRUE(QFile::exists(m_documents.filePath(QStringLiteral("56545/$Profile0"))));
}

TEST_F(Program, StartedWithStartTheWindowStaysHidden)
{
    start(true);
    QTest::qWait(200);
    EXPECT_FALSE(shownNormally());
    EXPECT_EQ(m_window->trayIcon()->currentIcon(), widgets::kIconKeyboard);
}

TEST_F(Program, ASwitchWithUnappliedChangesAsksYesAppliesNoReloads)
{
    start(true);
    const auto before = keyMap(0);
    editKeyA(0);
    m_prompter.answers = {true};
    m_window->command(ui::control::kProfile1 + 1);
    m_window->waitForJobs();
    EXPECT_EQ(m_prompter.prompts.back().text, m_window->text("PROFILE_SELECT_PROMPT"));
    EXPECT_NE(keyMap(0), before); // applied
    EXPECT_EQ(keyboardProfile(), 1);
    EXPECT_TRUE(m_window->button(ui::control::kProfile1 + 1)->isSelected());
    EXPECT_FALSE(m_window->isChanged());

    const auto profile1 = keyMap(1);
    editKeyA(1);
    m_prompter.answers = {false};
    m_window->command(ui::control::kProfile1 + 2);
    m_window->waitForJobs();
    EXPECT_EQ(keyMap(1), profile1);                                  // not applied
    EXPECT_EQ(editedKind(1, kKeyA), model::AssignmentKind::Default); // reloaded
    EXPECT_EQ(keyboardProfile(), 2);
    EXPECT_FALSE(m_window->isChanged());
}

TEST_F(Program, DefaultClearsTheActiveProfilesKeysAndApplies)
{
    start(true);
    const auto factory = keyMap(0);
    editKeyA(0);
    m_window->command(ui::control::kApply);
    m_window->waitForJobs();
    ASSERT_NE(keyMap(0), factory);
    ASSERT_FALSE(m_window->isChanged());
    m_prompter.answers = {true};
    m_window->command(ui::control::kDefault);
    m_window->waitForJobs();
    EXPECT_EQ(editedKind(0, kKeyA), model::AssignmentKind::Default);
    EXPECT_EQ(keyMap(0), factory);
    EXPECT_FALSE(m_window->isChanged());
}

TEST_F(Program, ApplyWithNoChangeSendsNothing)
{
    start(true);
    m_keyboard.clearRequests();
    m_window->command(ui::control::kApply);
    m_window->waitForJobs();
    EXPECT_TRUE(m_keyboard.requests().empty());
    EXPECT_FALSE(m_window->busyPicture()->isVisible());
}

TEST_F(Program, TheBankKeyMarksTheGKeysOfTheOtherBank)
{
    start(true);
    {
        std::lock_guard lock(m_images.imageLock());
        m_images.editImage().recordAt(0, 265)->kind = model::AssignmentKind::Key; // G1, bank B
    }
    m_service.injectConsumerEvent(0x02FF);
    EXPECT_TRUE(waitUntil([this] { return m_window->bank() == 1 && m_window->button(1000)->isSelected(); }));
}

} // namespace
