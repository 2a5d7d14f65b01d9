// The rules of the macro editor: inserting events with the hand-over of
// delays, the recorder's timing, typed delays and repeat counts, generated
// names and ids.

#include "macros/macroediting.h"

#include <gtest/gtest.h>

using namespace tesmarin::macros;
using tesmarin::model::kMaxMacroEventCount;
using tesmarin::model::smallestFreeMacroId;

namespace {

constexpr KeyId kA = 0x01E, kB = 0x030, kPrint = 0x137;
constexpr auto kDown = KeyDirection::Down, kUp = KeyDirection::Up;

std::vector<std::uint32_t> delays(const MacroEventList& list)
{
    std::vector<std::uint32_t> d;
    for (const MacroEvent& e : list.events())
        d.push_back(e.delayMs);
    return d;
}

std::vector<KeyId> keys(const MacroEventList& list)
{
    std::vector<KeyId> k;
    for (const MacroEvent& e : list.events())
        k.push_back(e.key);
    return k;
}

TEST(MacroEvents, ARecordedPauseBecomesThePauseAfterTheEventBefore)
{
    // Recording A then B with fixed delays: 50, 50, 50 and the trailing 0.
    MacroRecorder recorder;
    recorder.start(1000, false);
    MacroEventList list;
    for (const auto& [key, direction, at] : std::vector<std::tuple<KeyId, KeyDirection, std::uint64_t>>{
             {kA, kDown, 1100}, {kA, kUp, 1180}, {kB, kDown, 1400}, {kB, kUp, 1430}})
        for (const MacroEvent& e : recorder.record({key, direction, false, at}))
            list.insert(e, MacroEventList::InsertAt::AfterSelected, MacroEventList::AfterInsert::SelectIt);
    EXPECT_EQ(keys(list), (std::vector<KeyId>{kA, kA, kB, kB}));
    EXPECT_EQ(delays(list), (std::vector<std::uint32_t>{50, 50, 50, 0}));

    // With the measured delays, each as the keyboard keeps it: in 10 ms
    // steps, at most 40000 ms (what the list shows is what is played).
    recorder.start(1000, true);
    list.clear();
    for (const auto& [key, direction, at] : std::vector<std::tuple<KeyId, KeyDirection, std::uint64_t>>{
             {kA, kDown, 1100}, {kA, kUp, 1183}, {kB, kDown, 51183}, {kB, kUp, 51190}})
        for (const MacroEvent& e : recorder.record({key, direction, false, at}))
            list.insert(e, MacroEventList::InsertAt::AfterSelected, MacroEventList::AfterInsert::SelectIt);
    EXPECT_EQ(delays(list), (std::vector<std::uint32_t>{80, 40000, 0, 0}));
}

TEST(MacroEvents, AutoRepeatIsNotRecordedAndReleaseOnlyKeysGetTheirPress)
{
    MacroRecorder recorder;
    recorder.start(0, true);
    EXPECT_EQ(recorder.record({kA, kDown, false, 10}).size(), 1u);
    EXPECT_TRUE(recorder.record({kA, kDown, true, 40}).empty());
    EXPECT_TRUE(recorder.record({kA, kUp, true, 70}).empty()); // a window system's release between repeats
    EXPECT_TRUE(recorder.record({kA, kDown, true, 70}).empty());
    const auto release = recorder.record({kA, kUp, false, 90});
    ASSERT_EQ(release.size(), 1u);
    EXPECT_EQ(release[0].delayMs, 80u); // since the press: the repeats do not count

    const auto print = recorder.record({kPrint, kUp, false, 190});
    ASSERT_EQ(print.size(), 2u);
    EXPECT_EQ(print[0], (MacroEvent{0, kPrint, kDown})); // 2 ms, which the keyboard keeps as 0
    EXPECT_EQ(print[1], (MacroEvent{100, kPrint, kUp}));
    recorder.start(0, false);
    const auto fixed = recorder.record({kPrint, kUp, false, 190});
    EXPECT_EQ(fixed[0].delayMs, 50u);
    EXPECT_EQ(fixed[1].delayMs, 50u);
}

TEST(MacroEvents, InsertAfterTheSelectionDeleteAndMove)
{
    MacroEventList list(std::vector<MacroEvent>{{10, kA, kDown}, {20, kA, kUp}, {30, kB, kDown}});
    list.select(0);
    // After row 0: row 0 takes the new delay, the new row row 0's old one.
    EXPECT_EQ(list.insert({99, kPrint, KeyDirection(7)}, MacroEventList::InsertAt::AfterSelected,
                          MacroEventList::AfterInsert::SelectIt),
              1u);
    EXPECT_EQ(delays(list), (std::vector<std::uint32_t>{99, 10, 20, 30}));
    EXPECT_EQ(list.events()[1].direction, kDown); // an unknown direction is a press
    EXPECT_EQ(list.selected(), 1u);

    list.moveSelected(MacroEventList::Move::Bottom);
    EXPECT_EQ(keys(list), (std::vector<KeyId>{kA, kA, kB, kPrint}));
    EXPECT_EQ(delays(list), (std::vector<std::uint32_t>{99, 20, 30, 10})); // the delay moves with it
    EXPECT_EQ(list.selected(), 3u);
    list.moveSelected(MacroEventList::Move::Down); // clamped
    EXPECT_EQ(list.selected(), 3u);
    list.moveSelected(MacroEventList::Move::Up);
    EXPECT_EQ(keys(list), (std::vector<KeyId>{kA, kA, kPrint, kB}));
    list.moveSelected(MacroEventList::Move::Top);
    EXPECT_EQ(keys(list), (std::vector<KeyId>{kPrint, kA, kA, kB}));

    // Deleting the last row selects the one before; its delay is not passed on.
    list.select(3);
    EXPECT_TRUE(list.removeSelected());
    EXPECT_EQ(list.selected(), 2u);
    EXPECT_EQ(delays(list), (std::vector<std::uint32_t>{10, 99, 20}));
    list.select(0);
    EXPECT_TRUE(list.removeSelected());
    EXPECT_EQ(list.selected(), 0u);
    list.select(std::nullopt);
    EXPECT_FALSE(list.removeSelected());

    // The first row of an empty list pauses 0; the list holds 2000 at most.
    MacroEventList full;
    EXPECT_EQ(full.insert({500, kA, kDown}, MacroEventList::InsertAt::End,
                          MacroEventList::AfterInsert::KeepSelection),
              0u);
    EXPECT_EQ(full.events()[0].delayMs, 0u);
    for (std::size_t i = 1; i < kMaxMacroEventCount; ++i)
        full.insert({1, kA, kDown}, MacroEventList::InsertAt::End,
                    MacroEventList::AfterInsert::KeepSelection);
    EXPECT_EQ(full.insert({1, kB, kDown}, MacroEventList::InsertAt::End,
                          MacroEventList::AfterInsert::KeepSelection),
              std::nullopt);
    EXPECT_EQ(full.events().size(), kMaxMacroEventCount);
}

TEST(MacroTyping, DelaysAndRepeatCounts)
{
    const struct
    {
        const char* text;
        bool accepted, capped;
        std::uint32_t delay;
    } delays[] = {
        {"12345", true, false, 12340}, {"40000", true, false, 40000},
        {"40001", true, true, 40000},  {"-5", true, true, 40000},
        {"7", true, false, 0},         {"99999999999999999999", true, true, 40000},
        {"", false, false, 0},         {"abc", false, false, 0},
    };
    for (const auto& d : delays) {
        const TypedDelay typed = readTypedDelay(d.text);
        EXPECT_EQ(typed.accepted, d.accepted) << d.text;
        EXPECT_EQ(typed.capped, d.capped) << d.text;
        EXPECT_EQ(typed.delayMs, d.delay) << d.text;
    }
    EXPECT_EQ(readRepeatCount("0"), 1);
    EXPECT_EQ(readRepeatCount("300"), 255);
    EXPECT_EQ(readRepeatCount("12"), 12);
    EXPECT_EQ(readRepeatCount(""), 1);
    EXPECT_EQ(readRepeatCount("-3"), 1);
}

TEST(MacroNames, GeneratedNamesSkipNumbersAnExistingNameBeginsWith)
{
    std::vector<MacroRecord> macros;
    int counter = 7;
    // On an empty list the counting starts again.
    macros.push_back(newMacro(nextMacroName(macros, u"Macro", counter), smallestFreeMacroId(macros)));
    macros.push_back(newMacro(nextMacroName(macros, u"Macro", counter), smallestFreeMacroId(macros)));
    EXPECT_EQ(macros[0].name(), u"Macro1");
    EXPECT_EQ(macros[1].name(), u"Macro2");
    EXPECT_EQ(macros[1].macroId, 2);
    EXPECT_EQ(macros[1].repeatCount, 1);
    EXPECT_EQ(macros[1].isNew, 1);

    // "macro34" (any case) begins with "Macro3": 3 is skipped.
    macros.push_back(newMacro(u"macro34", 5));
    EXPECT_EQ(nextMacroName(macros, u"Macro", counter), u"Macro4");
    EXPECT_EQ(smallestFreeMacroId(macros), 3);

    std::vector<MacroRecord> hundred;
    for (std::uint16_t id = 1; id <= 100; ++id)
        hundred.push_back(newMacro(u"m", id));
    EXPECT_EQ(smallestFreeMacroId(hundred), 0);
    // A name longer than the record holds is cut, keeping its terminator.
    EXPECT_EQ(newMacro(std::u16string(300, u'x'), 1).name().size(), MacroRecord::kMaxNameLength);
}

} // namespace
