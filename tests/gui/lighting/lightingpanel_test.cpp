// The lighting panel on the program's main window, end to end against the
// emulated keyboard in the same process: the user's clicks, drags and keys
// on the panel and the key grid, and what the keyboard holds afterwards.

#include "device/commandset.h"
#include "device/lightingrecord.h"
#include "gui/accesswalk.h"
#include "gui/emulatedprogram.h"
#include "gui/languagefile.h"
#include "lighting/lightingoptions.h"
#include "model/keybuttons.h"
#include "platform/messages.h"
#include "presentation/inifile.h"
#include "ui/common/controlids.h"
#include "ui/keys/keyassignmenteditor.h"
#include "ui/lighting/lightingpanel.h"

#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QTest>

#include <algorithm>
#include <fstream>
#include <map>

#include <gtest/gtest.h>

using namespace tesmarin;
using namespace tesmarin::ui::test;
using emulator::MemoryArea;
using lighting::Slider;
using ui::LightingPanel;

namespace {

// Size of one profile's parameter record; profile p's parameters start at p * kRecord in the
// Params area, so profile 2's byte 1 is at 2 * kRecord + 1.
constexpr int kRecord = int(device::kProfileParamsSize);

// One write as the emulated keyboard received it: command, start address and the payload bytes;
// the defaulted equality lets whole write sequences be compared in one check.
struct Write
{
    std::uint8_t command;
    std::uint16_t address;
    std::vector<std::uint8_t> bytes;
    bool operator==(const Write&) const = default;
};

// Lets gtest print a failing write as its command, address and byte list.
std::ostream& operator<<(std::ostream& out, const Write& w)
{
    out << "cmd " << int(w.command) << " @" << w.address << " [";
    for (std::uint8_t b : w.bytes)
        out << ' ' << int(b);
    return out << " ]";
}

// Shorthand for an expected write into the parameter records; the colours helper below does the
// same for the key-colour masks.
Write params(int address, std::vector<std::uint8_t> bytes)
{
    return {device::command::kWriteParams, std::uint16_t(address), std::move(bytes)};
}

Write colours(int address, std::vector<std::uint8_t> bytes)
{
    return {device::command::kWriteKeyColours, std::uint16_t(address), std::move(bytes)};
}

// Drives the real main window of an emulated program; the helpers read and set the emulated
// keyboard's memory areas directly, and every user action waits for the window's job queue so that
// checks see the keyboard after the writes it caused.
class LightingPanelTest : public ::testing::Test
{
protected:
    ui::Tesmarin_DlgComposite& editor()
    {
        // The reference cast throws std::bad_cast if the editor is of another type, instead of
        // yielding null.
        return dynamic_cast<ui::Tesmarin_DlgComposite&>(m_window->keys().editor());
    }
    // Mode list: the slots' mode ids, the rest empty.
    void setModeList(std::vector<std::uint8_t> modes)
    {
        auto settings = m_keyboard.area(MemoryArea::Settings);
        // Everything from the mode-list offset to the end of the Settings area is zeroed first, so
        // ids of an earlier list cannot remain past the new ones; the tests call this before
        // start() so the program's first read sees the list.
        std::fill(settings.begin() + device::kModeListOffset, settings.end(), 0);
        std::copy(modes.begin(), modes.end(), settings.begin() + device::kModeListOffset);
        m_keyboard.setArea(MemoryArea::Settings, settings);
    }
    void setParam(int profile, std::size_t offset, std::uint8_t value)
    {
        auto bytes = m_keyboard.area(MemoryArea::Params);
        // Writes one byte of a profile's record straight into emulated memory, reading and writing
        // back the whole area.
        bytes[std::size_t(profile * kRecord) + offset] = value;
        m_keyboard.setArea(MemoryArea::Params, bytes);
    }
    std::uint8_t param(int profile, std::size_t offset) const
    {
        return m_keyboard.area(MemoryArea::Params)[std::size_t(profile * kRecord) + offset];
    }
    std::uint8_t maskByte(int profile, std::size_t offset) const
    {
        // The offset counts from the start of this profile's block in the KeyColours area, each
        // profile taking kKeyColourMapSize bytes.
        return m_keyboard.area(
            MemoryArea::KeyColours)[device::kKeyColourMapSize * std::size_t(profile) + offset];
    }
    QString optionFile() const
    {
        // The lighting options file under the emulated program's documents folder, where the
        // panel's open or closed state is kept.
        return QString::fromStdString(lighting::LightingOptions::defaultPath([this] {
                                          return std::filesystem::path(
                                              m_program.documents.path().toStdString());
                                      }).string());
    }
    std::string storedFold() const
    {
        presentation::CIniFile ini;
        ini.load(optionFile().toStdString());
        // "missing" is returned when the key is absent, which no test expects, so a missing write
        // shows as a mismatch.
        return ini.value("KEYCOLOR", "DengCheck", "missing");
    }

    void start()
    {
        // Starts the program and waits until init is done, the keyboard is present, no job runs
        // and the mode combo has lines.
        ASSERT_TRUE(m_program.start(true));
        m_window = &m_program.window();
        ASSERT_TRUE(waitUntil([this] {
            return m_window->isInitDone() && ui::test::keyboardPresent(*m_window) &&
                   !m_window->jobs().isRunning() && m_panel().modeCombo()->count() > 0;
        }));
        m_window->jobs().waitForJobs();
        m_window->show();
        // Drops the start-up traffic so that writes() in each test sees only that test's actions.
        m_keyboard.clearRequests();
    }
    LightingPanel& m_panel() const { return m_window->lightingPanel(); }
    void click(int controlId)
    {
        // Clicks a panel control, then waits for the jobs the click queued.
        QTest::mouseClick(m_panel().control(controlId), Qt::LeftButton);
        m_window->jobs().waitForJobs();
    }
    void openPanel()
    {
        // Toggles only when closed, since a click on an open panel would close it.
        if (!m_panel().isOpen())
            click(LightingPanel::kToggle);
        ASSERT_TRUE(m_panel().isOpen());
    }
    void selectMode(int mode)
    {
        // The combo line comes from the model's mode lines; a mode the keyboard does not list
        // gives -1, which the assertion stops before it is selected.
        const int line = m_panel().model().modeLines().indexOf(mode);
        ASSERT_GE(line, 0) << mode;
        m_panel().modeCombo()->setCurrentIndex(line);
        m_window->jobs().waitForJobs();
    }
    void keyClick(int controlId)
    {
        // Issues the control's command on the main window instead of a mouse click, then waits for
        // its jobs.
        m_window->command(controlId);
        m_window->jobs().waitForJobs();
    }
    // isHidden reflects the control's own state, so a control counts as shown even while its
    // parents are not visible.
    bool shown(int controlId) const { return !m_panel().control(controlId)->isHidden(); }

    // The writes the keyboard received since the last clearRequests().
    std::vector<Write> writes() const
    {
        std::vector<Write> out;
        for (const auto& r : m_keyboard.requests())
            if (r.command() == device::command::kWriteParams ||
                r.command() == device::command::kWriteKeyColours)
                out.push_back({r.command(), r.address(), {r.data().begin(), r.data().begin() + r.length()}});
        return out;
    }
    int requestsOf(std::uint8_t command) const
    {
        int n = 0;
        for (const auto& r : m_keyboard.requests())
            n += r.command() == command;
        return n;
    }

    EmulatedProgram m_program;
    // Refers into m_program, so m_program must be declared first; members are initialised in
    // declaration order.
    emulator::EmulatedKeyboard& m_keyboard = m_program.keyboard;
    ui::CTesmarinDlg* m_window = nullptr;
};

TEST_F(LightingPanelTest, TheModeComboListsTheKeyboardsModesInSlotOrder)
{
    // Mode ids 5 then 1: the combo gets one line per listed id in slot order, and the zeroed ids
    // after them add no line.
    setModeList({5, 1});
    start();
    QComboBox* combo = m_panel().modeCombo();
    ASSERT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->itemText(0).toStdString(), m_program.texts->text(presentation::TextSection::Mode, "5"));
    EXPECT_EQ(combo->itemText(1).toStdString(), m_program.texts->text(presentation::TextSection::Mode, "1"));
    EXPECT_EQ(m_panel().model().modeLines().modeAt(1), 1);
    // The emulated keyboard starts in mode 5, the first line.
    EXPECT_EQ(combo->currentIndex(), 0);
}

TEST_F(LightingPanelTest, EachModeShowsItsControls)
{
    start();
    openPanel();
    struct Case
    {
        int mode;
        bool speed, direction, user;
    };
    const Case cases[] = {
        {5, false, false, false},
        {1, true, true, false},
        {254, false, false, true},
        {12, true, false, false},
    };
    // In every one of the four modes the combo, brightness slider and 1172 show; speed and 1166
    // follow the speed column, 1148 to 1150 the direction column, the user-mode group the user
    // column, and 1151, 1152, 1194, 1197 and 1192 stay hidden.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        selectMode(c.mode);
        EXPECT_TRUE(shown(LightingPanel::kModeCombo));
        EXPECT_TRUE(shown(LightingPanel::kBrightnessSlider));
        EXPECT_TRUE(shown(1172));
        EXPECT_EQ(shown(LightingPanel::kSpeedSlider), c.speed);
        EXPECT_EQ(shown(1166), c.speed);
        for (int id : {1148, 1149, 1150})
            EXPECT_EQ(shown(id), c.direction) << id;
        for (int id : {1163, 1164, 1165, 1173, 1156, 1208, 1207, 1198})
            EXPECT_EQ(shown(id), c.user) << id;
        for (int id : {1151, 1152, 1194, 1197, 1192})
            EXPECT_FALSE(shown(id)) << id;
        // Selecting a mode also writes it to byte 0 of profile 0's record.
        EXPECT_EQ(param(0, 0), c.mode);
    }
    // Closed: only the toggle, its caption and the report-rate caption stay.
    click(LightingPanel::kToggle);
    for (int id : {1146, 1178, 1179, 1149, 1198, 1207})
        EXPECT_FALSE(shown(id)) << id;
    for (int id : {1167, 1171, 1204})
        EXPECT_TRUE(shown(id)) << id;
}

TEST_F(LightingPanelTest, EveryControlOfEveryModeIsNamedAndTheChosenOnesAreChecked)
{
    start();
    m_window->activateWindow();
    QWidget* fold = m_panel().control(LightingPanel::kToggle);
    // The fold opens from the keyboard, and says that it shows or hides the panel.
    fold->setFocus(Qt::TabFocusReason);
    QTest::keyClick(fold, Qt::Key_Space);
    m_window->jobs().waitForJobs();
    ASSERT_TRUE(m_panel().isOpen());
    EXPECT_EQ(fold->toolTip(), languageFileText("EXTRA_LIGHTING_FOLD_TIP"));
    for (int mode : {5, 1, 12, 4, 254}) {
        selectMode(mode);
        for (int language = 0; language < 3; ++language) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << " language " << language);
            // The language message switches every text in place, and each mode is then checked for
            // controls without an accessible name.
            m_window->windowMessage(platform::languageMessage(std::uint32_t(language)));
            const std::vector<std::string> unnamed = tesmarin::test::unnamedControls(m_window);
            EXPECT_TRUE(unnamed.empty()) << "unnamed:\n" << tesmarin::test::listed(unnamed);
        }
    }
    // Mode 254: the brush that paints is the checked one.
    const auto checked = [this](int id) {
        // Reads the accessible state, the one assistive tools are given, rather than the button's
        // own flag.
        return bool(QAccessible::queryAccessibleInterface(m_panel().control(id))->state().checked);
    };
    click(LightingPanel::kDarkenTool);
    EXPECT_TRUE(checked(LightingPanel::kDarkenTool));
    EXPECT_FALSE(checked(LightingPanel::kLightTool));
    click(LightingPanel::kLightTool);
    EXPECT_TRUE(checked(LightingPanel::kLightTool));
    EXPECT_FALSE(checked(LightingPanel::kDarkenTool));
    // The last language set in the loop is 2, so the name is compared with the language 2 text.
    EXPECT_EQ(m_panel().control(LightingPanel::kLightTool)->accessibleName(),
              languageFileText("EXTRA_BRUSH_LIGHT", 2));
    // The speed slider's ends are labelled, slow on the left, wherever the slider shows.
    selectMode(1);
    const auto& ends = m_panel().speedEnds();
    const QRect slider = m_panel().slider(Slider::Speed)->geometry();
    EXPECT_TRUE(ends[0]->isVisible() && ends[1]->isVisible());
    EXPECT_EQ(ends[0]->text(), languageFileText("EXTRA_SPEED_SLOW", 2));
    EXPECT_EQ(ends[1]->text(), languageFileText("EXTRA_SPEED_FAST", 2));
    // The slow label starts at the slider's left edge and the fast label ends at its right edge.
    EXPECT_EQ(ends[0]->x(), slider.x());
    EXPECT_EQ(ends[1]->geometry().right(), slider.right());
    selectMode(5);
    // Mode 5 has no speed slider, and both labels hide with it.
    EXPECT_FALSE(ends[0]->isVisible() || ends[1]->isVisible());
    // A direction is named by the way its picture points, and the chosen one is checked.
    selectMode(1);
    click(LightingPanel::kFirstDirection);
    EXPECT_TRUE(checked(LightingPanel::kFirstDirection));
    EXPECT_FALSE(checked(LightingPanel::kSecondDirection));
    EXPECT_NE(m_panel().control(LightingPanel::kFirstDirection)->accessibleName(),
              m_panel().control(LightingPanel::kSecondDirection)->accessibleName());
}

TEST_F(LightingPanelTest, DirectionControlsMoveToTheirModesPlaces)
{
    start();
    openPanel();
    const auto& skin = m_window->skin();
    const struct
    {
        int mode;
        const char* key;
    } cases[] = {{1, "CONTROL_BLFXLStaPic2"}, {12, "CONTROL_BLFXLStaPic3"}, {4, "CONTROL_BLFXLStaPic"}};
    for (const auto& c : cases) {
        selectMode(c.mode);
        const auto place = presentation::skinRect(skin, c.key);
        // Each mode moves control 1149 to the top-left corner of that mode's skin rectangle.
        EXPECT_EQ(m_panel().control(1149)->pos(), QPoint(place.x, place.y)) << c.mode;
    }
}

// Speed is shown reversed, and these numbers bear it out: stored speed 1 shows at position 3, and
// a click at position 1 writes speed 3 to byte 2; brightness is written as the position itself to
// byte 1.
TEST_F(LightingPanelTest, SpeedSliderWritesTheReversedValueOnceAndBrightnessAsItStands)
{
    setParam(0, device::LightingRecord::kSpeedOffset, 1);
    start();
    openPanel();
    selectMode(1);
    widgets::CPictureSlider* speed = m_panel().slider(Slider::Speed);
    EXPECT_EQ(speed->position(), 3); // speed 1
    m_keyboard.clearRequests();
    // Press and release in the channel at position 1: two notifications, one write.
    QTest::mouseClick(speed, Qt::LeftButton, {}, QPoint(speed->xOfPosition(1), speed->height() / 2));
    m_window->jobs().waitForJobs();
    // A single write even though press and release each notify.
    EXPECT_EQ(writes(), (std::vector<Write>{params(2, {3})}));
    EXPECT_EQ(param(0, 2), 3);
    EXPECT_EQ(speed->position(), 1);

    m_keyboard.clearRequests();
    widgets::CPictureSlider* brightness = m_panel().slider(Slider::Brightness);
    brightness->setFocus();
    QTest::keyClick(brightness, Qt::Key_End);
    QTest::keyClick(brightness, Qt::Key_Left);
    QTest::keyClick(brightness, Qt::Key_Left); // 4, 3, 2
    m_window->jobs().waitForJobs();
    // End goes to position 4 and each Left steps down once, so three writes go out in order, one
    // per position reached.
    EXPECT_EQ(writes(), (std::vector<Write>{params(1, {4}), params(1, {3}), params(1, {2})}));
    EXPECT_EQ(param(0, 1), 2);
}

TEST_F(LightingPanelTest, ADragWritesEveryPositionItCrossesInOrder)
{
    start();
    openPanel();
    selectMode(1);
    widgets::CPictureSlider* brightness = m_panel().slider(Slider::Brightness);
    brightness->setPosition(0);
    m_keyboard.clearRequests();
    const int y = brightness->height() / 2;
    QTest::mousePress(brightness, Qt::LeftButton, {}, QPoint(brightness->xOfPosition(0), y));
    for (int p = 1; p <= 4; ++p) {
        // Each move is built by hand so that it carries the held left button, as a drag does.
        QMouseEvent move(QEvent::MouseMove, QPointF(brightness->xOfPosition(p), y),
                         brightness->mapToGlobal(QPointF(brightness->xOfPosition(p), y)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(brightness, &move);
    }
    QTest::mouseRelease(brightness, Qt::LeftButton, {}, QPoint(brightness->xOfPosition(4), y));
    m_window->jobs().waitForJobs();
    // Every step differs from the one before: one write each, in order.
    EXPECT_EQ(writes(), (std::vector<Write>{params(1, {0}), params(1, {1}), params(1, {2}), params(1, {3}),
                                            params(1, {4})}));
    // The last position crossed is what profile 0's brightness byte holds.
    EXPECT_EQ(param(0, 1), 4);
}

TEST_F(LightingPanelTest, DirectionPicturesInModeThree)
{
    start();
    openPanel();
    selectMode(3);
    m_keyboard.clearRequests();
    // In mode 3 the first direction writes 255 to byte 4 and the second writes 0; the two pictures
    // swap which of controls 1149 and 1150 carries the down image.
    click(LightingPanel::kFirstDirection);
    EXPECT_EQ(m_panel().pictureOf(1149), QStringLiteral("kuosandown.bmp"));
    EXPECT_EQ(m_panel().pictureOf(1150), QStringLiteral("julong.bmp"));
    EXPECT_EQ(writes(), (std::vector<Write>{params(4, {255})}));
    click(LightingPanel::kSecondDirection);
    EXPECT_EQ(m_panel().pictureOf(1149), QStringLiteral("kuosan.bmp"));
    EXPECT_EQ(m_panel().pictureOf(1150), QStringLiteral("julongdown.bmp"));
    EXPECT_EQ(param(0, 4), 0);
    // Mode 15 gives the same two controls another pair of pictures.
    selectMode(15);
    EXPECT_EQ(m_panel().pictureOf(1149), QStringLiteral("upup.bmp"));
    EXPECT_EQ(m_panel().pictureOf(1150), QStringLiteral("downdown.bmp"));
}

TEST_F(LightingPanelTest, TheStoredFoldOpensThePanelOnlyForOne)
{
    const struct
    {
        const char* stored; // nullptr: no file
        bool open;
    } cases[] = {{"1", true}, {"2", false}, {nullptr, false}, {"0", false}};
    // Only DengCheck=1 opens the panel at start; 2, 0 and a missing file leave it closed, and the
    // toggle's picture and the mode combo follow.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "missing");
        // A fresh program for each case, so the options file is read at that program's start.
        EmulatedProgram program;
        const auto folder = std::filesystem::path(program.documents.path().toStdString());
        const auto file = lighting::LightingOptions::defaultPath([folder] { return folder; });
        if (c.stored) {
            // The file is written before start(); the folder is made first because the options
            // path may sit in a subfolder that does not yet exist.
            std::filesystem::create_directories(file.parent_path());
            std::ofstream(file) << "[KEYCOLOR]\nDengCheck=" << c.stored << "\n";
        }
        ASSERT_TRUE(program.start(true));
        auto& panel = program.window().lightingPanel();
        ASSERT_TRUE(waitUntil([&] { return panel.modeCombo()->count() > 0; }));
        program.window().jobs().waitForJobs();
        EXPECT_EQ(panel.isOpen(), c.open);
        EXPECT_EQ(panel.pictureOf(LightingPanel::kToggle),
                  c.open ? QStringLiteral("dengdown.bmp") : QStringLiteral("dengup.bmp"));
        EXPECT_EQ(!panel.control(LightingPanel::kModeCombo)->isHidden(), c.open);
    }
}

TEST_F(LightingPanelTest, AProfileSwitchLoadsItsLightingAndClosesThePanel)
{
    setParam(2, device::LightingRecord::kModeOffset, 1);
    setParam(2, device::LightingRecord::kBrightnessOffset, 1);
    start();
    openPanel();
    // Opening the panel stored 1 in the options file.
    EXPECT_EQ(storedFold(), "1");
    // The third profile button switches to profile index 2, which closes the panel and stores 0,
    // then loads that profile's mode 1 and brightness 1.
    keyClick(ui::control::kProfile1 + 2);
    EXPECT_FALSE(m_panel().isOpen());
    EXPECT_EQ(storedFold(), "0");
    EXPECT_EQ(m_panel().model().profile(), 2);
    EXPECT_EQ(m_panel().model().state().mode, 1);
    EXPECT_EQ(m_panel().slider(Slider::Brightness)->position(), 1);
    EXPECT_EQ(m_panel().pictureOf(LightingPanel::kToggle), QStringLiteral("dengup.bmp"));
    // Writes go to profile 2's record from now on.
    openPanel();
    m_keyboard.clearRequests();
    QTest::keyClick(m_panel().slider(Slider::Brightness), Qt::Key_Home);
    m_window->jobs().waitForJobs();
    // Home sends brightness 0 to profile 2's byte 1, at 2 * kRecord + 1.
    EXPECT_EQ(writes(), (std::vector<Write>{params(2 * kRecord + 1, {0})}));
}

TEST_F(LightingPanelTest, AFailedProfileSwitchLeavesThePanelOnTheKeyboardsProfile)
{
    setParam(0, device::LightingRecord::kModeOffset, 12);
    setParam(2, device::LightingRecord::kModeOffset, 1);
    start();
    // Every settings write in this test is refused, so the profile switch cannot take.
    m_program.service.setFaults({.refusals = 1000, .refusedCommand = device::command::kWriteSettings});
    keyClick(ui::control::kProfile1 + 2);
    ASSERT_TRUE(waitUntil([this] { return !m_window->jobs().isRunning(); }));
    m_window->jobs().waitForJobs();
    // Keyboard, window and panel all stay on profile 0, whose mode 12 is still shown.
    EXPECT_EQ(m_keyboard.area(MemoryArea::Settings)[device::kActiveProfileOffset], 0);
    EXPECT_EQ(m_window->activeProfile().lastKnown(), 0);
    EXPECT_EQ(m_panel().model().profile(), 0);
    EXPECT_EQ(m_panel().model().state().mode, 12);
    EXPECT_TRUE(m_window->button(ui::control::kProfile1)->isSelected());
}

TEST_F(LightingPanelTest, ReportRateButtonsShowTheLoadedProfilesRate)
{
    setParam(0, device::kReportRateOffset, 2);
    // Profile 0 stores 2, marking the third of four report buttons; profile 1 stores 9, marking
    // the fourth.
    setParam(1, device::kReportRateOffset, 9); // taken as 3
    start();
    const auto marked = [this] {
        std::vector<bool> m;
        for (int id : ui::control::kReportButtons)
            m.push_back(m_window->button(id)->isSelected());
        return m;
    };
    EXPECT_EQ(marked(), (std::vector<bool>{false, false, true, false}));
    keyClick(ui::control::kProfile1 + 1);
    EXPECT_EQ(marked(), (std::vector<bool>{false, false, false, true}));
    EXPECT_EQ(m_window->lightingPanel().reportRate(), 3);
    // A choice is written for the shown profile and stays marked through a reload.
    keyClick(ui::control::kReport2);
    // The choice goes to the profile shown, 1, as value 1 for the second button.
    EXPECT_EQ(param(1, device::kReportRateOffset), 1);
    m_keyboard.clearRequests();
    m_window->lightingPanel().requestRefresh();
    // Waiting for the three parameter reads makes sure the refresh has read the record back before
    // the marks are checked.
    ASSERT_TRUE(waitUntil([this] { return requestsOf(device::command::kReadParams) == 3; }));
    m_window->jobs().waitForJobs();
    EXPECT_EQ(marked(), (std::vector<bool>{false, true, false, false}));
}

TEST_F(LightingPanelTest, DefaultWithThePanelOpenResetsTheLightingBeforeApplying)
{
    start();
    openPanel();
    selectMode(254);
    click(LightingPanel::kLightAll);
    m_keyboard.clearRequests();
    // The yes the Default confirmation asks for.
    m_program.prompter.answers = {true};
    keyClick(ui::control::kDefault);

    const auto defaults = device::defaultKeyColourMap();
    // Expected order: mode 5 first, then the default key-colour map in four 45-byte pieces at 0,
    // 45, 90 and 135, then the whole reset record at 0; only that many leading writes are
    // compared, so later traffic may follow.
    std::vector<Write> expected = {params(0, {5})};
    for (int offset = 0; offset < 180; offset += 45)
        expected.push_back(colours(offset, {defaults.begin() + offset, defaults.begin() + offset + 45}));
    expected.push_back(params(0, {device::kLightingResetRecord.begin(), device::kLightingResetRecord.end()}));
    const auto sent = writes();
    ASSERT_GE(sent.size(), expected.size());
    EXPECT_EQ(std::vector<Write>(sent.begin(), sent.begin() + std::ptrdiff_t(expected.size())), expected);
    for (std::size_t i = 0; i < device::kLightingResetRecord.size(); ++i)
        EXPECT_EQ(param(0, i), device::kLightingResetRecord[i]) << i;
    // After the reset the panel shows mode 5, slot 0, the first report button and LightAll's up
    // picture.
    EXPECT_EQ(m_panel().modeCombo()->currentIndex(), m_panel().model().modeLines().indexOf(5));
    EXPECT_EQ(m_panel().slotCombo()->currentIndex(), 0);
    // The sliders show what the keyboard now holds: brightness 3, speed 1.
    EXPECT_EQ(m_panel().slider(Slider::Brightness)->position(), 3);
    EXPECT_EQ(m_panel().slider(Slider::Speed)->position(), 3);
    EXPECT_TRUE(m_window->button(ui::control::kReport1)->isSelected());
    EXPECT_EQ(m_panel().pictureOf(LightingPanel::kLightAll), QStringLiteral("sjsup.bmp"));
}

TEST_F(LightingPanelTest, UserModeKeyClicksLightAndDarkenTheirBitInTheCurrentSlot)
{
    start();
    openPanel();
    selectMode(254);
    // Choosing slot 2 writes 2 to the record's user-slot byte.
    m_panel().slotCombo()->setCurrentIndex(2);
    m_window->jobs().waitForJobs();
    EXPECT_EQ(param(0, device::LightingRecord::kUserSlotOffset), 2);
    m_keyboard.clearRequests();

    // Fn (LED 45) in slot 2 with the light tool: byte 2 * 18 + 5 = 41, bit 0x20.
    const std::uint8_t before = maskByte(0, 41);
    keyClick(model::FnControl);
    // A single one-byte write: the old byte with Fn's bit added, so the other keys in that byte
    // keep their state.
    EXPECT_EQ(writes(), (std::vector<Write>{colours(41, {std::uint8_t(before | 0x20)})}));
    EXPECT_EQ(maskByte(0, 41), before | 0x20);
    EXPECT_EQ(m_window->button(model::FnControl)->frame(), LightingPanel::kLitFrame);
    // In user mode a key click paints it and opens no editor.
    EXPECT_FALSE(m_window->keys().editor().isOpen());

    // Darken Esc in slot 3: byte 3 * 18 + (LED >> 3) of slot 3, not of slot 0.
    m_panel().slotCombo()->setCurrentIndex(3);
    // The darken tool writes 1 to the record's tool byte and changes the picture of 1165.
    click(LightingPanel::kDarkenTool);
    EXPECT_EQ(m_panel().pictureOf(1165), QStringLiteral("user2down.bmp"));
    EXPECT_EQ(param(0, device::LightingRecord::kToolOffset), 1);
    const int esc = model::keyButtons()[0].controlId;
    const auto led = model::ledIndexOfControl(esc);
    // led >> 3 picks the byte and led & 7 the bit; slot 0's byte is kept to show that the write
    // went to slot 3 alone.
    const std::size_t slot0 = led >> 3, slot3 = 3 * 18 + (led >> 3);
    const std::uint8_t slot0Before = maskByte(0, slot0);
    click(LightingPanel::kLightAll);
    keyClick(esc);
    // LightAll filled slot 3 with 0xFF, so after darkening Esc its byte is 0xFF with only Esc's
    // bit cleared.
    EXPECT_EQ(maskByte(0, slot3), std::uint8_t(0xFF & ~(1 << (led & 7))));
    EXPECT_EQ(maskByte(0, slot0), slot0Before);
    EXPECT_EQ(m_window->button(esc)->frame(), LightingPanel::kDarkFrame);
}

TEST_F(LightingPanelTest, TheGKeysShareTheFirstBitAndOpenTheirEditorOnAClick)
{
    start();
    openPanel();
    selectMode(254);
    // DarkenAll clears the slot, leaving byte 0 at 0.
    click(LightingPanel::kDarkenAll);
    EXPECT_EQ(m_panel().pictureOf(LightingPanel::kDarkenAll), QStringLiteral("sjsdown.bmp"));
    EXPECT_EQ(maskByte(0, 0), 0);
    const auto& g = model::gKeyControls();
    m_keyboard.clearRequests();
    // The painting is done through toggleUserKey, not a click, because a click on a G key opens
    // its editor, as the end of this test shows.
    m_panel().toggleUserKey(g[0]); // G1, light tool
    m_window->jobs().waitForJobs();
    // G1 sets 0x01 in byte 0, the bit all G keys share, so G6 darkening it clears the same bit.
    EXPECT_EQ(writes(), (std::vector<Write>{colours(0, {0x01})}));
    EXPECT_EQ(m_window->button(g[5])->frame(), LightingPanel::kDarkFrame); // not redrawn yet
    click(LightingPanel::kDarkenTool);
    m_panel().toggleUserKey(g[5]); // G6 darkens the same bit
    m_window->jobs().waitForJobs();
    EXPECT_EQ(maskByte(0, 0), 0);

    // A click on a G key opens its editor, the panel open or not.
    keyClick(g[0]);
    m_window->jobs().waitForJobs();
    ASSERT_TRUE(m_window->keys().editor().isOpen());
    EXPECT_EQ(editor().targetControl(), g[0]);
    // Closed so that the editor does not stay open past the test.
    m_window->keys().editor().close();
}

TEST_F(LightingPanelTest, DarkeningKeysLeavesTheirNeighboursInTheSameBytesLit)
{
    start();
    openPanel();
    selectMode(254);
    click(LightingPanel::kLightAll);
    click(LightingPanel::kDarkenTool);
    // Q, E, Z and X share their mask bytes with A, S and D (and W).
    std::map<model::KeyId, int> controls;
    for (const auto& k : model::keyButtons())
        controls[k.keyId] = k.controlId;
    // Four keys are darkened after LightAll, each write carrying its whole byte.
    for (model::KeyId key : {0x010, 0x012, 0x02C, 0x02D})
        keyClick(controls[key]);
    // The refresh reads the masks back from the keyboard; the second wait catches jobs queued by
    // events handled in between, so the frames checked come from what was read.
    m_window->lightingPanel().requestRefresh();
    m_window->jobs().waitForJobs();
    QCoreApplication::processEvents();
    m_window->jobs().waitForJobs();
    for (model::KeyId key : {0x011, 0x01E, 0x01F, 0x020}) {
        const int led = model::ledIndexOfControl(controls[key]);
        // Each neighbour's bit is still set in the keyboard, and its button still shows the lit
        // frame.
        EXPECT_TRUE(maskByte(0, std::size_t(led >> 3)) & (1 << (led & 7))) << std::hex << key;
        EXPECT_EQ(m_window->button(controls[key])->frame(), LightingPanel::kLitFrame) << std::hex << key;
    }
    for (model::KeyId key : {0x010, 0x012, 0x02C, 0x02D})
        EXPECT_EQ(m_window->button(controls[key])->frame(), LightingPanel::kDarkFrame) << std::hex << key;
}

TEST_F(LightingPanelTest, LightAllThenARefreshKeepsTheFramesAndResetsThePictures)
{
    start();
    openPanel();
    selectMode(254);
    click(LightingPanel::kLightAll);
    EXPECT_EQ(m_panel().pictureOf(LightingPanel::kLightAll), QStringLiteral("sjsdown.bmp"));
    EXPECT_EQ(m_panel().pictureOf(LightingPanel::kDarkenAll), QStringLiteral("sjsup.bmp"));
    // LightAll sets every byte of the current slot to 0xFF.
    for (std::size_t b = 0; b < device::kKeyColourSlotSize; ++b)
        EXPECT_EQ(maskByte(0, b), 0xFF) << b;
    m_keyboard.clearRequests();
    m_window->lightingPanel().requestRefresh(); // timer 1051: the keyboard changed its lighting
    // The refresh is done once LightAll's picture returns to its up image.
    ASSERT_TRUE(waitUntil([this] { return m_panel().pictureOf(LightingPanel::kLightAll) == "sjsup.bmp"; }));
    m_window->jobs().waitForJobs();
    EXPECT_EQ(requestsOf(device::command::kReadKeyColours), 4); // the block in pieces of 54
    EXPECT_EQ(m_panel().pictureOf(LightingPanel::kDarkenAll), QStringLiteral("sjsup.bmp"));
    // The masks read back are all lit, so every key keeps its lit frame.
    for (const auto& k : model::keyButtons())
        EXPECT_EQ(m_window->button(k.controlId)->frame(), LightingPanel::kLitFrame) << k.controlId;

    // Closing takes every frame off; the key grid shows its faces again.
    click(LightingPanel::kToggle);
    // A false frame means no frame is drawn on the key.
    for (const auto& k : model::keyButtons())
        EXPECT_FALSE(m_window->button(k.controlId)->frame()) << k.controlId;
    EXPECT_FALSE(m_window->button(model::FnControl)->frame());
}

TEST_F(LightingPanelTest, AKeyClickInAnotherModeSendsNothingAndOpensNoEditor)
{
    start();
    openPanel();
    selectMode(5);
    m_keyboard.clearRequests();
    // The whole mask area is kept to show that nothing in it changed.
    const auto masks = m_keyboard.area(MemoryArea::KeyColours);
    keyClick(model::keyButtons()[10].controlId);
    keyClick(model::FnControl);
    // In mode 5 key clicks write nothing and, with the panel open, open no editor.
    EXPECT_TRUE(writes().empty());
    EXPECT_EQ(m_keyboard.area(MemoryArea::KeyColours), masks);
    m_window->jobs().waitForJobs();
    EXPECT_FALSE(m_window->keys().editor().isOpen());
    // Closed, a key opens its editor again.
    click(LightingPanel::kToggle);
    keyClick(model::keyButtons()[10].controlId);
    m_window->jobs().waitForJobs();
    EXPECT_TRUE(m_window->keys().editor().isOpen());
    EXPECT_EQ(editor().targetControl(), model::keyButtons()[10].controlId);
    m_window->keys().editor().close();
}

TEST_F(LightingPanelTest, AKeyboardWithoutTheUserModeNeverReadsOrWritesMasks)
{
    setModeList({1, 5, 7});
    // Cleared before start(), unlike start(), so the zero counts below cover start-up too.
    m_keyboard.clearRequests();
    ASSERT_TRUE(m_program.start(true));
    m_window = &m_program.window();
    ASSERT_TRUE(waitUntil([this] { return m_panel().modeCombo()->count() == 3; }));
    m_window->jobs().waitForJobs();
    m_window->show();
    openPanel();
    m_program.prompter.answers = {true};
    keyClick(ui::control::kDefault);
    keyClick(model::keyButtons()[3].controlId);
    // Called directly as well, so even a direct toggle must not reach the masks.
    m_panel().toggleUserKey(model::FnControl);
    m_window->jobs().waitForJobs();
    EXPECT_EQ(requestsOf(device::command::kReadKeyColours), 0);
    EXPECT_EQ(requestsOf(device::command::kWriteKeyColours), 0);
    // Default still writes its mode to byte 0.
    EXPECT_EQ(param(0, 0), 5); // the reset's mode
}

TEST_F(LightingPanelTest, ArrowKeysDoNotMoveTheModeCombo)
{
    start();
    openPanel();
    QComboBox* combo = m_panel().modeCombo();
    combo->setFocus();
    const int line = combo->currentIndex();
    m_keyboard.clearRequests();
    // None of the arrow keys changes the line or sends a write.
    for (auto key : {Qt::Key_Down, Qt::Key_Up, Qt::Key_Right, Qt::Key_Left})
        QTest::keyClick(combo, key);
    m_window->jobs().waitForJobs();
    EXPECT_EQ(combo->currentIndex(), line);
    EXPECT_TRUE(writes().empty());
}

TEST_F(LightingPanelTest, ABurstOfKeyClicksReachesTheKeyboardInOrder)
{
    start();
    openPanel();
    selectMode(254);
    click(LightingPanel::kDarkenAll);
    m_keyboard.clearRequests();
    // Twenty clicks without waiting: every one shows and is sent, in order.
    std::vector<int> clicked;
    for (std::size_t i = 0; i < 20; ++i) {
        // Every fifth key button, twenty in all, clicked without waiting for jobs; each frame
        // changes at once.
        const int id = model::keyButtons()[i * 5].controlId;
        QTest::mouseClick(m_window->button(id), Qt::LeftButton);
        clicked.push_back(id);
        EXPECT_EQ(m_window->button(id)->frame(), LightingPanel::kLitFrame) << id;
    }
    m_window->jobs().waitForJobs();
    // One write per click, in the order of the clicks, each byte carrying
    // the keys lit before it.
    std::array<std::uint8_t, device::kKeyColourSlotSize> mask{};
    std::vector<Write> expected;
    for (int id : clicked) {
        const auto led = model::ledIndexOfControl(id);
        mask[led >> 3] |= std::uint8_t(1 << (led & 7));
        expected.push_back(colours(led >> 3, {mask[led >> 3]}));
    }
    EXPECT_EQ(writes(), expected);
    for (std::size_t b = 0; b < mask.size(); ++b)
        EXPECT_EQ(maskByte(0, b), mask[b]) << b;
}

TEST_F(LightingPanelTest, TheColourEditorsWriteAChosenColourAtOnce)
{
    start();
    EXPECT_FALSE(shown(LightingPanel::kColourEdit)); // closed
    openPanel();
    EXPECT_TRUE(shown(LightingPanel::kColourEdit));
    QTest::mouseClick(m_panel().control(LightingPanel::kColourEdit), Qt::LeftButton);
    const auto actions = m_panel().colourMenu()->actions();
    // Five actions; the second's text is the ColourItem text with two characters from index 6
    // replaced by "2".
    ASSERT_EQ(actions.size(), 5);
    EXPECT_EQ(actions[1]->text().toStdString(),
              m_program.texts->text(presentation::TextSection::Light, "ColourItem").replace(6, 2, "2"));
    m_panel().colourMenu()->close();

    m_keyboard.clearRequests();
    actions[1]->trigger(); // colour 2, at offsets 9-11
    QColorDialog* dialog = m_panel().colourDialog();
    ASSERT_NE(dialog, nullptr);
    // The dialog opens on white.
    EXPECT_EQ(dialog->currentColor(), QColor(255, 255, 255));
    dialog->setCurrentColor(QColor(0x12, 0x34, 0x56));
    dialog->accept();
    m_window->jobs().waitForJobs();
    // One write of the three colour bytes at 9, stored as the second of the state's colours.
    EXPECT_EQ(writes(), (std::vector<Write>{params(9, {0x12, 0x34, 0x56})}));
    EXPECT_EQ(m_panel().model().state().colours[1], (device::Rgb{0x12, 0x34, 0x56}));

    // Cancelled, nothing is sent.
    m_keyboard.clearRequests();
    m_panel().editColour(5);
    ASSERT_TRUE(m_panel().colourDialog());
    // Rejecting the dialog sends nothing.
    m_panel().colourDialog()->reject();
    m_window->jobs().waitForJobs();
    EXPECT_TRUE(writes().empty());
    m_panel().editColour(6);
    // editColour(6) opens no dialog, while editColour(5) did.
    EXPECT_FALSE(m_panel().colourDialog());
}

} // namespace

TEST_F(LightingPanelTest, AChangeTheKeyboardRefusesIsToldOnceUntilOneIsTaken)
{
    start();
    openPanel();
    const QString failed = languageFileText("EXTRA_LIGHTING_WRITE_FAILED");
    // Counts the prompts that carry the write-failed text.
    const auto told = [this, &failed] {
        return std::count_if(m_program.prompter.prompts.begin(), m_program.prompter.prompts.end(),
                             [&failed](const auto& prompt) { return prompt.text == failed; });
    };
    const auto refuseWrites = [this] {
        // Every parameter write is refused until the faults are cleared.
        m_program.service.setFaults({.refusals = 1000, .refusedCommand = device::command::kWriteParams});
    };

    refuseWrites();
    selectMode(1);
    // The first refused change is told once, and the combo keeps showing the chosen mode.
    EXPECT_EQ(told(), 1);
    EXPECT_EQ(m_panel().model().modeLines().modeAt(m_panel().modeCombo()->currentIndex()), 1); // kept
    selectMode(12);
    EXPECT_EQ(told(), 1); // still failing: not told again

    // With faults cleared, mode 5 is written; that success lets the next refusal be told again,
    // raising the count to 2.
    m_program.service.setFaults({});
    selectMode(5);
    EXPECT_EQ(param(0, 0), 5);
    EXPECT_EQ(told(), 1);
    refuseWrites();
    selectMode(1);
    EXPECT_EQ(told(), 2);
}
