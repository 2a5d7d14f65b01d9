// Key events of the window system named the way the key catalogue's hook
// translation expects them.

#include "model/keybuttons.h"
#include "model/keycatalog.h"
#include "platform/keytranslation.h"

#include <set>

#include <gtest/gtest.h>

using namespace tesmarin;
using platform::KeyTransition;

namespace {

// Runs an evdev code through the whole chain: evdev code to scan code, scan code to the hook
// event's vk and flags, and those to the catalogue's key id; a code with no scan code ends as
// NoKey.
model::KeyId keyIdOfEvdev(std::uint32_t code, KeyTransition transition = KeyTransition::Press)
{
    const auto scan = platform::scanCodeOfEvdev(code);
    if (!scan)
        return model::NoKey;
    const platform::HookKeyEvent hook = platform::hookEventOfScanCode(*scan, transition);
    return model::keyIdOfHookEvent(hook.vk, hook.flags);
}

TEST(KeyTranslation, EveryKeyOfTheBoardHasAnEvdevCodeThatNamesIt)
{
    std::set<model::KeyId> named;
    // Codes 0 to 255 are swept, every key id any of them yields is collected, and each button of
    // the board must be among them.
    for (std::uint32_t code = 0; code < 256; ++code)
        if (const model::KeyId key = keyIdOfEvdev(code))
            named.insert(key);
    for (const model::KeyButton& button : model::keyButtons())
        EXPECT_TRUE(named.count(button.keyId)) << std::hex << button.keyId;
}

TEST(KeyTranslation, KeysWhoseCodesDifferFromTheirScanCodes)
{
    // Pairs of an evdev code and the key id the chain in keyIdOfEvdev must reach; a failure is
    // reported with its evdev code.
    const struct
    {
        std::uint32_t evdev;
        model::KeyId key;
    } cases[] = {
        {1, 0x001},   {30, 0x01E},  {55, 0x037},  {69, 0x145},  {70, 0x046},  {87, 0x057},
        {88, 0x058},  {96, 0x11C},  {97, 0x11D},  {98, 0x135},  {99, 0x137},  {100, 0x138},
        {102, 0x147}, {111, 0x153}, {119, 0x045}, {125, 0x15B}, {126, 0x15C}, {127, 0x15D},
        {113, 0x120}, {115, 0x130}, {164, 0x122}, {163, 0x119}, {140, 0x121}, {226, 0x16D},
    };
    for (const auto& c : cases)
        EXPECT_EQ(keyIdOfEvdev(c.evdev), c.key) << c.evdev;
    // Codes with no key of the catalogue name nothing.
    for (std::uint32_t code : {0u, 84u, 240u, 1000u})
        EXPECT_EQ(keyIdOfEvdev(code), model::NoKey) << code;
}

TEST(KeyTranslation, TheFlagsCarryThePressRepeatAndRelease)
{
    // The lambda fixes the scan code 0x148 so only the transition varies; the three flag words
    // differ in their top bits only, by 0x40000000 for a repeat and by 0xC0000000 for a release.
    const auto flags = [](KeyTransition t) { return platform::hookEventOfScanCode(0x148, t).flags; };
    EXPECT_EQ(flags(KeyTransition::Press), 0x01480000u); // E0 48: scan 0x48, extended
    EXPECT_EQ(flags(KeyTransition::Repeat), 0x41480000u);
    EXPECT_EQ(flags(KeyTransition::Release), 0xC1480000u);
    EXPECT_EQ(platform::hookEventOfScanCode(0x148, KeyTransition::Press).vk, 0x26u); // VK_UP
    // The same key as a Windows key message reports it.
    EXPECT_EQ(platform::hookEventOfWindowsKey(0x26, 0x148, KeyTransition::Press),
              platform::hookEventOfScanCode(0x148, KeyTransition::Press));
}

} // namespace
