// The lighting panel's logic against the emulated keyboard: what each user
// action sends, read back from the keyboard's traffic and memory.

#include "lighting/lightingcommands.h"
#include "lighting/lightingmodel.h"

#include "device/emulatedlink.h"

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;
using namespace tesmarin;
using namespace tesmarin::lighting;
using device::CommandReport;
using emulator::MemoryArea;
using testsupport::EmulatedLink;

namespace {

// One report as the keyboard saw it: command, address and the data it carried.
struct Sent
{
    // Only the two write commands keep their payload here, so begin and end reports compare equal
    // whatever bytes the keyboard's report carried.
    int command;
    int address;
    std::vector<std::uint8_t> data;
    // Defaulted equality compares command, address and payload byte for byte, which is what lets
    // EXPECT_EQ check a whole exchange at once.
    bool operator==(const Sent&) const = default;
};

// On a mismatch gtest prints the command in hex, the address in decimal and only the payload
// length, so two writes of equal length but different bytes print alike.
void PrintTo(const Sent& s, std::ostream* os)
{
    *os << "{0x" << std::hex << s.command << std::dec << " @" << s.address << " len " << s.data.size() << "}";
}

// Each single write in these tests reaches the keyboard framed as kBegin, the write, then kEnd.
constexpr int kBegin = 0x01;
constexpr int kEnd = 0x02;
constexpr int kWriteParams = 0x06;
constexpr int kReadColours = 0x10;
constexpr int kWriteColours = 0x11;

// Address 0 and empty data match how send() records any command other than the two writes.
Sent begin()
{
    return {kBegin, 0, {}};
}
Sent end()
{
    return {kEnd, 0, {}};
}

class LightingModelTest : public ::testing::Test
{
protected:
    // The constructor body runs after m_folder is initialised, so removing it here too clears an
    // option file a crashed earlier run left, which would otherwise change the fold load() reads.
    LightingModelTest() { fs::remove_all(m_folder); }
    void TearDown() override { fs::remove_all(m_folder); }

    // The mode list starts at byte 16 of the Settings area. Slots past the given modes are zeroed,
    // and ModeIndexTable skips zero slots as empty.
    void setModeList(std::initializer_list<std::uint8_t> modes)
    {
        auto settings = k.keyboard.area(MemoryArea::Settings);
        std::fill(settings.begin() + 16, settings.end(), 0);
        std::copy(modes.begin(), modes.end(), settings.begin() + 16);
        k.keyboard.setArea(MemoryArea::Settings, settings);
    }
    // Params holds one 42-byte record per profile, so profile 1, offset 4 is byte 46.
    void setParam(int profile, std::size_t offset, std::uint8_t value)
    {
        auto params = k.keyboard.area(MemoryArea::Params);
        params[std::size_t(profile) * 42 + offset] = value;
        k.keyboard.setArea(MemoryArea::Params, params);
    }
    // The keyboard's copy of a profile's record, compared with mirrorRecord to check the model's
    // mirror followed every write.
    std::vector<std::uint8_t> keyboardRecord(int profile) const
    {
        const auto params = k.keyboard.area(MemoryArea::Params);
        return {params.begin() + 42 * profile, params.begin() + 42 * (profile + 1)};
    }
    std::vector<std::uint8_t> mirrorRecord(int profile) const
    {
        const auto& bytes = model.record(profile).bytes();
        return {bytes.begin(), bytes.end()};
    }
    std::uint8_t param(int profile, std::size_t offset) const
    {
        return k.keyboard.area(MemoryArea::Params)[std::size_t(profile) * 42 + offset];
    }
    // KeyColours holds 180 bytes per profile. The slot tests below place slot n at n × 18, so a
    // profile holds slots 0 to 9.
    std::uint8_t colourByte(int profile, std::size_t offset) const
    {
        return k.keyboard.area(MemoryArea::KeyColours)[std::size_t(profile) * 180 + offset];
    }

    // setProfile comes first so the model applies the loaded data to the right profile. The
    // requests are cleared afterwards so later checks of k.received() see only the action under
    // test. Returns 0 on success and -1 when the settings could not be read.
    int load(int profile)
    {
        model.setProfile(profile);
        const int result = model.applyLoaded(commands.load(profile, model.mirror()));
        k.keyboard.clearRequests();
        return result;
    }
    // Sends the writes and returns what the keyboard received for them.
    std::vector<Sent> send(const LightingWrites& writes)
    {
        // Clearing first keeps earlier traffic out of the returned list.
        k.keyboard.clearRequests();
        commands.send(writes);
        std::vector<Sent> sent;
        for (const CommandReport& r : k.received()) {
            // Write payloads are cut to the report's length field, so bytes past it in the
            // report's data do not enter the comparison.
            const bool write = r.command() == kWriteParams || r.command() == kWriteColours;
            sent.push_back({r.command(), r.address(),
                            write ? std::vector<std::uint8_t>(r.data().begin(), r.data().begin() + r.length())
                                  : std::vector<std::uint8_t>()});
        }
        return sent;
    }
    void openWithMode(int mode)
    {
        model.openPanel();
        ASSERT_GE(model.modeLines().indexOf(mode), 0);
        // The mode write is sent so the keyboard's record matches the model, then its traffic is
        // dropped.
        send(model.selectModeLine(model.modeLines().indexOf(mode)));
    }

    // The option file of each test in a folder of its own.
    fs::path m_folder =
        fs::temp_directory_path() / (std::string("tesmarin-lightmodel-") +
                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Members initialise in declaration order: m_folder is set before options builds its path, and
    // k exists before commands takes its command channel.
    EmulatedLink k;
    LightingCommands commands{k.commands()};
    LightingOptions options{m_folder / "Tesmarin" / "rozu.ini"};
    LightingModel model{options};
};

} // namespace

TEST_F(LightingModelTest, ModeListGivesOneLinePerListedMode)
{
    setModeList({5, 1});
    ASSERT_EQ(load(0), 0);
    EXPECT_EQ(model.modeLines().lines(), (std::vector<ModeIndexTable::Line>{{0, 5}, {1, 1}}));
    EXPECT_EQ(model.selectedLine(), 0); // the record holds mode 5

    EXPECT_EQ(send(model.selectModeLine(1)), (std::vector<Sent>{begin(), {kWriteParams, 0, {1}}, end()}));
    EXPECT_EQ(model.state().mode, 1);
    EXPECT_EQ(param(0, 0), 1);
}

TEST_F(LightingModelTest, LoadTakesTheCurrentProfilesRecordWithItsLimits)
{
    // Pairs of record offset and value for profile 1. The expectations below read 0 as mode, 1 as
    // brightness, 2 as speed, 3 as user slot, 4 as direction, 15 as report rate, 16 as tool, 17 as
    // colour choice, and 25 to 27 as colour 4.
    const std::pair<std::size_t, std::uint8_t> bytes[] = {
        {0, 7},  {1, 2},  {2, 3},  {3, 6},  {4, 0},     {15, 9},    {16, 5},    {17, 4},
        {18, 1}, {19, 1}, {28, 3}, {33, 0}, {25, 0x10}, {26, 0x20}, {27, 0x30},
    };
    for (const auto& [offset, value] : bytes)
        setParam(1, offset, value);
    // Profile 0 gets brightness 4, which must not leak into profile 1's state but must appear in
    // record(0).
    setParam(0, 1, 4); // another profile's record stays its own
    ASSERT_EQ(load(1), 0);
    const LightingPanelState& s = model.state();
    EXPECT_EQ(s.mode, 7);
    EXPECT_EQ(s.brightness, 2);
    EXPECT_EQ(s.speed, 3);
    EXPECT_EQ(s.userSlot, 6);
    EXPECT_EQ(s.direction, 0);
    EXPECT_EQ(s.reportRate, 3);   // 9 read back is 3
    EXPECT_EQ(s.tool, 0);         // 5 is no tool
    EXPECT_EQ(s.colourChoice, 0); // 4 is no choice
    EXPECT_EQ(s.mode7MultiColour, 1);
    EXPECT_EQ(s.triggerKind, 1);
    EXPECT_TRUE(s.colour4MultiColour);
    EXPECT_FALSE(s.colour5MultiColour);
    // Offsets 25 to 27 land in colours[3]. setColour(4, ...) writes offset 25 below, so colours
    // are numbered from 1.
    EXPECT_EQ(s.colours[3], (device::Rgb{0x10, 0x20, 0x30}));
    // Brightness 2 stands at position 2. Speed 3 stands at position 1 because the speed slider is
    // reversed: position is 4 minus the value.
    EXPECT_EQ(model.sliderPosition(Slider::Brightness), 2);
    EXPECT_EQ(model.sliderPosition(Slider::Speed), 1);
    EXPECT_EQ(model.record(0).brightness(), 4);
    EXPECT_EQ(mirrorRecord(1), keyboardRecord(1));
}

TEST_F(LightingModelTest, UnreadableSettingsEmptyTheListAndKeepTheRest)
{
    setParam(0, 1, 2);
    ASSERT_EQ(load(0), 0);
    model.openPanel();
    // waitIdle lets the unplug take effect before the next load, so that load fails.
    k.service.unplug();
    k.service.waitIdle();
    EXPECT_EQ(load(0), -1);
    EXPECT_TRUE(model.modeLines().lines().empty());
    EXPECT_FALSE(model.selectedLine());
    // A failed load keeps the state from the earlier load, here brightness 2, and keeps the open
    // fold.
    EXPECT_EQ(model.state().brightness, 2);
    EXPECT_EQ(model.state().fold, PanelFold::Open);
    // The panel goes on showing the previous mode's controls over an empty
    // combo, but there are no masks to show or change.
    EXPECT_EQ(model.visibleGroups(), visibleGroups(5));
    EXPECT_FALSE(model.offersUserMode());
    EXPECT_TRUE(model.lightAllKeys().empty());
}

TEST_F(LightingModelTest, VisibilityFollowsTheSelectedModeWhileOpen)
{
    ASSERT_EQ(load(0), 0);
    // Every known mode shows ModeAndBrightness. The other groups depend on the mode, as the rules
    // test lists.
    const PanelGroups base = PanelGroups().with(PanelGroup::ModeAndBrightness);
    const std::pair<int, PanelGroups> cases[] = {
        {5, base},
        {1, base.with(PanelGroup::Speed).with(PanelGroup::Direction)},
        {254, base.with(PanelGroup::UserMode)},
    };
    model.openPanel();
    for (const auto& [mode, groups] : cases) {
        // The returned writes are not sent here. Visibility follows the model's selected mode
        // alone.
        model.selectModeLine(model.modeLines().indexOf(mode));
        EXPECT_EQ(model.visibleGroups(), groups) << mode;
    }
    // Closing hides every group whatever mode is selected, and also hides the user key grid.
    model.closePanel();
    EXPECT_TRUE(model.visibleGroups().empty());
    EXPECT_FALSE(model.showsUserKeys());
}

TEST_F(LightingModelTest, SpeedSliderWritesTheReversedValueOnceAPosition)
{
    ASSERT_EQ(load(2), 0);
    EXPECT_EQ(model.sliderPosition(Slider::Speed), 3); // speed 1 after a reset
    // Position 1 on the reversed speed slider is value 3, written to profile 2's offset 2, address
    // 86.
    EXPECT_EQ(send(model.setSliderPosition(Slider::Speed, 1)),
              (std::vector<Sent>{begin(), {kWriteParams, 2 * 42 + 2, {3}}, end()}));
    EXPECT_EQ(param(2, 2), 3);
    // Setting the position already held returns no writes. Position 7 lies outside 0 to 4 and is
    // rejected.
    EXPECT_TRUE(model.setSliderPosition(Slider::Speed, 1).empty());
    EXPECT_TRUE(model.setSliderPosition(Slider::Speed, 7).empty()); // no such position

    // Brightness is not reversed: position 4 writes value 4 at offset 1, address 85.
    EXPECT_EQ(send(model.setSliderPosition(Slider::Brightness, 4)),
              (std::vector<Sent>{begin(), {kWriteParams, 2 * 42 + 1, {4}}, end()}));
    EXPECT_TRUE(model.setSliderPosition(Slider::Brightness, 4).empty());
}

TEST_F(LightingModelTest, DirectionOfModeThree)
{
    ASSERT_EQ(load(1), 0);
    openWithMode(3);
    // Mode 3 uses the second set of direction captions and pictures.
    EXPECT_EQ(model.directionPlaces().caption, "CONTROL_BLFXStatic2");
    // kFirstDirection writes 255 and kSecondDirection writes 0, both to profile 1's offset 4,
    // address 46.
    EXPECT_EQ(send(model.setDirection(kFirstDirection)),
              (std::vector<Sent>{begin(), {kWriteParams, 42 + 4, {255}}, end()}));
    EXPECT_EQ(model.directionLook(), (DirectionLook{"kuosandown.bmp", "julong.bmp"}));
    EXPECT_EQ(param(1, 4), 255);
    send(model.setDirection(kSecondDirection));
    EXPECT_EQ(model.directionLook(), (DirectionLook{"kuosan.bmp", "julongdown.bmp"}));
    EXPECT_EQ(param(1, 4), 0);
}

TEST_F(LightingModelTest, LoadReadsThePanelFold)
{
    // Only a value reading as 1 opens the panel. A value of 2 or a missing key leaves it closed.
    const std::pair<const char*, PanelFold> cases[] = {
        {"[KEYCOLOR]\nDengCheck=2\n", PanelFold::Closed},
        {"[KEYCOLOR]\n", PanelFold::Closed},
        {"[KEYCOLOR]\nDengCheck=1\n", PanelFold::Open},
    };
    fs::create_directories(options.path().parent_path());
    for (const auto& [text, fold] : cases) {
        // The file is rewritten before each load, showing that load rereads the fold from the file
        // every time.
        std::ofstream(options.path()) << text;
        ASSERT_EQ(load(0), 0);
        EXPECT_EQ(model.state().fold, fold) << text;
    }
    // Folding and unfolding store the fold in the option file at once.
    model.closePanel();
    EXPECT_EQ(options.panelFold(), PanelFold::Closed);
    model.openPanel();
    EXPECT_EQ(options.panelFold(), PanelFold::Open);
    // load() cleared the requests, so the empty list means neither fold change sent a report.
    EXPECT_TRUE(k.received().empty()); // folding sends nothing
}

TEST_F(LightingModelTest, ResetSendsModeFiveThenTheMasksThenTheRecord)
{
    // Filling every colour byte with 0xAB makes any byte the reset does not write recognisable
    // afterwards.
    auto colours = k.keyboard.area(MemoryArea::KeyColours);
    std::fill(colours.begin(), colours.end(), 0xAB);
    k.keyboard.setArea(MemoryArea::KeyColours, colours);
    setParam(1, 1, 0);
    setParam(1, 40, 0x77); // past the reset record: kept
    ASSERT_EQ(load(1), 0);
    openWithMode(254);

    const std::vector<Sent> sent = send(model.reset());
    const auto masks = device::defaultKeyColourMap();
    // Expected sequence: mode 5 written to profile 1's mode byte at address 42; the default masks
    // in four 45-byte writes covering 180 to 359, profile 1's whole 180 bytes; then the whole
    // reset record at address 42. Each step is framed on its own.
    std::vector<Sent> expected = {begin(), {kWriteParams, 42, {5}}, end(), begin()};
    for (int offset : {0, 45, 90, 135})
        expected.push_back({kWriteColours, 180 + offset,
                            std::vector<std::uint8_t>(masks.begin() + offset, masks.begin() + offset + 45)});
    expected.push_back(end());
    expected.push_back(begin());
    expected.push_back({kWriteParams, 42,
                        std::vector<std::uint8_t>(device::kLightingResetRecord.begin(),
                                                  device::kLightingResetRecord.end())});
    expected.push_back(end());
    EXPECT_EQ(sent, expected);

    const auto params = k.keyboard.area(MemoryArea::Params);
    EXPECT_TRUE(std::equal(device::kLightingResetRecord.begin(), device::kLightingResetRecord.end(),
                           params.begin() + 42));
    EXPECT_EQ(param(1, 40), 0x77);
    // ASSERT stops at the first differing byte instead of reporting up to 360 failures.
    for (std::size_t i = 0; i < 180; ++i) {
        ASSERT_EQ(colourByte(1, i), masks[i]) << i;
        ASSERT_EQ(colourByte(0, i), 0xAB) << i; // other profiles untouched
    }
    EXPECT_EQ(model.state().mode, 5);
    EXPECT_EQ(model.state().userSlot, 0);
    EXPECT_EQ(model.state().reportRate, 0);
    // The sliders stand where the keyboard now is: brightness 3, speed 1.
    EXPECT_EQ(model.sliderPosition(Slider::Brightness), 3);
    EXPECT_EQ(model.sliderPosition(Slider::Speed), 3);
    // The slider already stands at 3, so setting it again produces no write.
    EXPECT_TRUE(model.setSliderPosition(Slider::Brightness, 3).empty());
    EXPECT_EQ(mirrorRecord(1), keyboardRecord(1));
}

TEST_F(LightingModelTest, ResetWithoutModeFiveOrUserModeSendsOnlyTheRecord)
{
    // The list holds neither mode 5 nor the user mode 254.
    setModeList({1, 2, 3});
    ASSERT_EQ(load(0), 0);
    model.openPanel();
    const std::vector<Sent> sent = send(model.reset());
    // Only the reset record is sent, framed: begin, one 35-byte write, end.
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[1].data.size(), 35u);
    // Mode 5 is not listed, so no line is selected and no groups show.
    EXPECT_FALSE(model.selectedLine());
    EXPECT_TRUE(model.visibleGroups().empty());
}

TEST_F(LightingModelTest, FnInSlotTwoWithTheLightToolSendsOneByteAtFortyOne)
{
    ASSERT_EQ(load(0), 0);
    auto colours = k.keyboard.area(MemoryArea::KeyColours);
    openWithMode(254);
    // The user slot is offset 3 of profile 0's record, address 3.
    EXPECT_EQ(send(model.setUserSlot(2)), (std::vector<Sent>{begin(), {kWriteParams, 3, {2}}, end()}));
    send(model.setTool(KeyTool::Light));
    // Slot 2 of profile 0 spans bytes 36 to 53. Fn uses mask LED 45, which is 45 / 8 = byte 5, bit
    // 45 % 8 = 5, mask 0x20, at 36 + 5 = 41.
    const std::uint8_t before = colourByte(0, 41);
    // The bit must start clear for the Light tool to change it visibly.
    ASSERT_EQ(before & 0x20, 0);
    // The toggle sends the whole mask byte with the bit set, so the other seven LEDs in that byte
    // keep their state.
    EXPECT_EQ(send(model.toggleKey(model::FnControl)),
              (std::vector<Sent>{begin(), {kWriteColours, 41, {std::uint8_t(before | 0x20)}}, end()}));
    EXPECT_EQ(colourByte(0, 41), before | 0x20);
    EXPECT_EQ(model.isKeyLit(model::FnControl), true);
    EXPECT_EQ(model.keyColours()[41], before | 0x20);
}

// Every G key maps to mask LED 0, so G1 and G6 both use bit 0x01 of byte 0 in slot 3, which starts
// at 54.
TEST_F(LightingModelTest, GOneAndGSixShareBitZeroOfByteZero)
{
    ASSERT_EQ(load(0), 0);
    openWithMode(254);
    send(model.setUserSlot(3));
    send(model.setTool(KeyTool::Light));
    const std::uint8_t before = colourByte(0, 3 * 18);
    send(model.toggleKey(1000)); // G1
    EXPECT_EQ(colourByte(0, 3 * 18), before | 0x01);
    EXPECT_EQ(model.isKeyLit(1140), true); // G6 shows the same bit
    // Darken clears the shared bit, so clicking G6 also turns G1 off.
    send(model.setTool(KeyTool::Darken));
    EXPECT_EQ(send(model.toggleKey(1140)),
              (std::vector<Sent>{begin(), {kWriteColours, 3 * 18, {std::uint8_t(before & ~0x01)}}, end()}));
    EXPECT_EQ(model.isKeyLit(1000), false);
}

TEST_F(LightingModelTest, DarkeningInSlotThreeLeavesSlotZero)
{
    ASSERT_EQ(load(0), 0);
    openWithMode(254);
    send(model.setUserSlot(3));
    // Slot 3 is lit entirely first, so the single cleared bit stands out.
    send(model.lightAllKeys());
    send(model.setTool(KeyTool::Darken));
    const auto before = k.keyboard.area(MemoryArea::KeyColours);
    send(model.toggleKey(1058)); // A: LED 11, byte 1 bit 0x08
    auto expected = before;
    // A is LED 11: byte 11 / 8 = 1, bit 1 << 3 = 0x08. The whole area is compared, so slot 0 and
    // every other slot must be unchanged.
    expected[3 * 18 + 1] &= std::uint8_t(~0x08);
    EXPECT_EQ(k.keyboard.area(MemoryArea::KeyColours), expected);
}

TEST_F(LightingModelTest, LightAllAndDarkenAllFillTheSlot)
{
    ASSERT_EQ(load(2), 0);
    openWithMode(254);
    send(model.setUserSlot(9));
    // Slot 9 of profile 2 starts at 360 + 9 × 18 = 522. Lighting all keys writes its 18 bytes as
    // 0xFF in one report.
    EXPECT_EQ(
        send(model.lightAllKeys()),
        (std::vector<Sent>{begin(), {kWriteColours, 360 + 162, std::vector<std::uint8_t>(18, 0xFF)}, end()}));
    for (model::ControlId id : {1000, 1058, 1111, model::FnControl})
        EXPECT_EQ(model.isKeyLit(id), true) << id;
    EXPECT_EQ(
        send(model.darkenAllKeys()),
        (std::vector<Sent>{begin(), {kWriteColours, 360 + 162, std::vector<std::uint8_t>(18, 0x00)}, end()}));
    // Byte 170 lies inside slot 9 (162 to 179). Byte 161 is the last byte of slot 8.
    EXPECT_EQ(colourByte(2, 170), 0x00);
    EXPECT_EQ(colourByte(2, 161), device::kDefaultKeyMasks[8][17]); // slot 8 untouched
}

TEST_F(LightingModelTest, AKeyClickInAnotherModeSendsNothing)
{
    ASSERT_EQ(load(0), 0);
    openWithMode(5);
    // Outside the user mode, key clicks produce no writes.
    EXPECT_TRUE(model.toggleKey(model::FnControl).empty());
    EXPECT_TRUE(model.toggleKey(1000).empty());
    EXPECT_FALSE(model.showsUserKeys());
}

TEST_F(LightingModelTest, SlotChoiceIsWrittenOnlyWhileOpen)
{
    ASSERT_EQ(load(0), 0);
    // While the panel is closed the slot choice changes only the model's state.
    EXPECT_TRUE(model.setUserSlot(4).empty()); // closed: state only
    EXPECT_EQ(model.state().userSlot, 4);
    model.openPanel();
    EXPECT_EQ(send(model.setUserSlot(4)), (std::vector<Sent>{begin(), {kWriteParams, 3, {4}}, end()}));
    // Slot 10 lies outside 0 to 9. It is rejected, and state keeps slot 4.
    EXPECT_TRUE(model.setUserSlot(10).empty());
    EXPECT_EQ(model.state().userSlot, 4);
    // The grid shows slot 4's default mask.
    model.selectModeLine(model.modeLines().indexOf(254));
    ASSERT_TRUE(model.showsUserKeys());
    // maskBitOf gives LED 11's byte and bit within a slot's 18 bytes.
    const auto bit = device::maskBitOf(11); // A
    EXPECT_EQ(model.isKeyLit(1058), (device::kDefaultKeyMasks[4][bit->byte] & bit->bit) != 0);
}

TEST_F(LightingModelTest, KeyboardWithoutUserModeNeverReadsOrWritesMasks)
{
    setModeList({1, 5, 3});
    // The record names mode 254 even though the list lacks it. The masks must still be left alone.
    setParam(0, 0, 254); // a record naming the user mode anyway
    model.setProfile(0);
    k.keyboard.clearRequests();
    ASSERT_EQ(model.applyLoaded(commands.load(0, model.mirror())), 0);
    EXPECT_TRUE(k.received(kReadColours).empty());
    EXPECT_FALSE(k.received(0x05).empty()); // the records were read

    model.openPanel();
    EXPECT_FALSE(model.showsUserKeys());
    std::vector<Sent> all;
    // Every mask action, plus the slot choice and reset, is sent, and none of them may write
    // colours.
    for (const LightingWrites& writes : {model.toggleKey(1058), model.lightAllKeys(), model.darkenAllKeys(),
                                         model.setUserSlot(2), model.reset()}) {
        const auto sent = send(writes);
        all.insert(all.end(), sent.begin(), sent.end());
    }
    EXPECT_TRUE(
        std::none_of(all.begin(), all.end(), [](const Sent& s) { return s.command == kWriteColours; }));
    // Something is still sent, at least the slot choice and the reset record, so the empty-colour
    // check is not satisfied by silence.
    EXPECT_FALSE(all.empty());
}

TEST_F(LightingModelTest, KeyboardWithUserModeHasItsMasksRead)
{
    model.setProfile(1);
    k.keyboard.clearRequests();
    ASSERT_EQ(model.applyLoaded(commands.load(1, model.mirror())), 0);
    std::vector<int> addresses;
    for (const CommandReport& r : k.received(kReadColours))
        addresses.push_back(r.address());
    // Reads start at profile 1's colour base, 180, and step by 54.
    EXPECT_EQ(addresses, (std::vector<int>{180, 234, 288, 342}));
    EXPECT_EQ(model.keyColours(), device::defaultKeyColourMap());
}

TEST_F(LightingModelTest, SlotFromTheKeyboardOutsideTheMasksTouchesNothing)
{
    // 12 × 18 = 216 is past a profile's 180 colour bytes.
    setParam(0, 3, 12); // slot 12: its bytes would lie past the block
    ASSERT_EQ(load(0), 0);
    openWithMode(254);
    // With the slot outside the block, key state is unknown rather than false, and no mask action
    // produces writes.
    EXPECT_EQ(model.isKeyLit(1058), std::nullopt);
    EXPECT_TRUE(model.toggleKey(1058).empty());
    EXPECT_TRUE(model.lightAllKeys().empty());
    EXPECT_TRUE(model.darkenAllKeys().empty());
}

TEST_F(LightingModelTest, UnknownModeInTheListIsShownButNeverSent)
{
    setModeList({5, 200});
    ASSERT_EQ(load(0), 0);
    model.openPanel();
    // Mode 200 is not a known mode. Selecting its line updates the state but sends nothing, and it
    // shows no groups.
    EXPECT_TRUE(model.selectModeLine(1).empty());
    EXPECT_EQ(model.state().mode, 200);
    EXPECT_TRUE(model.visibleGroups().empty());
    // A null line and an index past the two lines are both ignored.
    EXPECT_TRUE(model.selectModeLine(std::nullopt).empty());
    EXPECT_TRUE(model.selectModeLine(5).empty()); // no such line
    // The keyboard's record still holds mode 5.
    EXPECT_EQ(param(0, 0), 5);
}

TEST_F(LightingModelTest, ColoursToolAndReportRateAreWrittenAtTheirOffsets)
{
    ASSERT_EQ(load(1), 0);
    const auto before = k.keyboard.area(MemoryArea::Params);
    // Colour 4 goes to offset 25 of profile 1's record, address 67, as three bytes. Colour 6 is
    // rejected.
    EXPECT_EQ(send(model.setColour(4, {1, 2, 3})),
              (std::vector<Sent>{begin(), {kWriteParams, 42 + 25, {1, 2, 3}}, end()}));
    EXPECT_TRUE(model.setColour(6, {1, 2, 3}).empty());
    // Darken is stored as tool value 1 at offset 16.
    EXPECT_EQ(send(model.setTool(KeyTool::Darken)),
              (std::vector<Sent>{begin(), {kWriteParams, 42 + 16, {1}}, end()}));
    EXPECT_EQ(send(model.setReportRate(2)),
              (std::vector<Sent>{begin(), {kWriteParams, 42 + 15, {2}}, end()}));
    // Report rate 4 is rejected. The loading test reads a stored 9 back as 3.
    EXPECT_TRUE(model.setReportRate(4).empty());

    auto expected = before;
    expected[42 + 25] = 1;
    expected[42 + 26] = 2;
    expected[42 + 27] = 3;
    expected[42 + 16] = 1;
    expected[42 + 15] = 2;
    EXPECT_EQ(k.keyboard.area(MemoryArea::Params), expected); // nothing else moved
    EXPECT_EQ(mirrorRecord(1), keyboardRecord(1));
}

// Writes go on after one fails (each carries a value of its own); the caller
// learns that the keyboard does not show everything the panel does.
TEST_F(LightingModelTest, SendReportsTheFirstWriteTheKeyboardDidNotTake)
{
    ASSERT_EQ(load(0), 0);
    // From the loaded state, brightness position 0 and speed position 0 each differ from the
    // keyboard, so each gives one write.
    LightingWrites writes = model.setSliderPosition(Slider::Brightness, 0);
    const LightingWrites speed = model.setSliderPosition(Slider::Speed, 0);
    writes.insert(writes.end(), speed.begin(), speed.end());
    ASSERT_EQ(writes.size(), 2u);

    EXPECT_EQ(commands.send(writes), device::CommandOk);

    k.service.setFaults({.refusals = 3,
                         .refusalStatus = CommandReport::kStatusOutOfRange,
                         .refusedCommand = kWriteParams,
                         .faultsAfterReports = 1});
    k.keyboard.clearRequests();
    // Setting both bytes to 2 shows afterwards which writes landed: brightness should become 0 and
    // speed 4.
    auto params = k.keyboard.area(MemoryArea::Params);
    params[1] = params[2] = 2;
    k.keyboard.setArea(MemoryArea::Params, params);
    // send returns the status of the refused write even though the writes after it still went out.
    EXPECT_EQ(commands.send(writes), device::CommandRefusedOutOfRange);
    EXPECT_EQ(param(0, 1), 2); // refused
    // Speed position 0 on the reversed slider is value 4, and it landed.
    EXPECT_EQ(param(0, 2), 4); // written after it
    // The model keeps the value it asked for. The send result is the only sign that the keyboard
    // differs.
    EXPECT_EQ(model.state().brightness, 0);
}
