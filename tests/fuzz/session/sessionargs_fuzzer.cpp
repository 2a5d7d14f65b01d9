// The arguments of the session interface's calls as they reach the core:
// lighting fields and colours (SetLighting), key names (EditKeyMask), and the
// rules that AddRule, RemoveRule, MoveRule and SetDefaultProfile edit. Any
// values must be refused with a reason, or give writes inside the profile's
// lighting record that hold exactly what was asked, LEDs that the key mask
// has, and rules that the rules file keeps as they are.

#include "autoswitch/rules.h"
#include "autoswitch/rulesfile.h"
#include "device/lightingrecord.h"
#include "lighting/keyboardlighting.h"
#include "lighting/lightingrules.h"
#include "model/keybuttons.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

using namespace tesmarin;

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// A number field as the interface passes it on: a u, of which at most 0xFFFF
// is kept.
int fieldNumber(FuzzedDataProvider& input)
{
    return int(std::min(input.ConsumeIntegral<std::uint32_t>(), 0xFFFFu));
}

bool isHexColourText(std::string_view text)
{
    return text.size() == 7 && text[0] == '#' && std::all_of(text.begin() + 1, text.end(), [](char c) {
               return std::isxdigit(static_cast<unsigned char>(c)) != 0;
           });
}

std::string upper(std::string text)
{
    for (char& c : text)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::optional<int> numberIf(FuzzedDataProvider& input)
{
    return input.ConsumeBool() ? std::optional<int>(fieldNumber(input)) : std::nullopt;
}

void setLighting(FuzzedDataProvider& input)
{
    const int profile = input.ConsumeIntegralInRange(0, 2);
    lighting::LightingFields fields;
    fields.mode = numberIf(input);
    fields.brightness = numberIf(input);
    fields.speed = numberIf(input);
    fields.userSlot = numberIf(input);
    if (input.ConsumeBool())
        fields.direction = input.ConsumeBool() ? lighting::kFirstDirection : lighting::kSecondDirection;
    for (int count = input.ConsumeIntegralInRange(0, 6); count > 0; --count) {
        // The interface casts the colour's number, a u, to int.
        const int number = int(input.ConsumeIntegral<std::uint32_t>());
        const std::string text = input.ConsumeRandomLengthString(12);
        const auto colour = lighting::parseHexColour(text);
        check(colour.has_value() == isHexColourText(text));
        if (!colour)
            return; // the call is refused
        check(lighting::hexColour(*colour) == upper(text));
        fields.colours.emplace_back(number, *colour);
    }

    std::string error;
    const auto writes = lighting::fieldWrites(profile, fields, error);
    if (!writes) {
        check(!error.empty());
        return;
    }
    device::ProfileParams bytes{};
    for (const lighting::LightingWrite& write : *writes) {
        check(write.area == lighting::LightingWrite::Area::Params && write.profile == profile);
        check(!write.bytes.empty() && write.offset + write.bytes.size() <= bytes.size());
        std::copy(write.bytes.begin(), write.bytes.end(), bytes.begin() + write.offset);
    }
    const device::LightingRecord record(bytes);
    check(!fields.mode || (lighting::isKnownMode(*fields.mode) && record.mode() == *fields.mode));
    // Only values the keyboard knows are taken.
    check(!fields.brightness || (*fields.brightness <= 4 && record.brightness() == *fields.brightness));
    check(!fields.speed || (*fields.speed <= 4 && record.speed() == *fields.speed));
    check(!fields.userSlot || (*fields.userSlot <= 9 && record.userSlot() == *fields.userSlot));
    check(!fields.direction || record.direction() == *fields.direction);
    // The last value given for a colour is the one it holds.
    for (std::size_t i = 0; i < fields.colours.size(); ++i) {
        const auto& [number, colour] = fields.colours[i];
        const bool later =
            std::any_of(fields.colours.begin() + std::ptrdiff_t(i) + 1, fields.colours.end(),
                        [number = number](const auto& other) { return other.first == number; });
        check(later || record.colour(number) == colour);
    }
}

// Key names as short as the fuzzer can guess: "k" and the key's number.
std::string keyName(model::KeyId key)
{
    char text[16];
    std::snprintf(text, sizeof text, "k%u", unsigned(key));
    return text;
}

void editKeyMask(FuzzedDataProvider& input)
{
    for (int count = input.ConsumeIntegralInRange(0, 8); count > 0; --count) {
        const std::string name = input.ConsumeRandomLengthString(16);
        const std::vector<model::LedIndex> leds = lighting::ledsOfKeyName(name, keyName);
        for (const model::LedIndex led : leds)
            check(device::maskBitOf(led).has_value());
        check(!name.empty() || leds.empty());
        check(lighting::ledsOfKeyName(upper(name), keyName) == leds);
    }
}

void editRules(FuzzedDataProvider& input, autoswitch::RuleSet& rules)
{
    const autoswitch::RuleSet before = rules;
    const auto index = [&input] { return std::size_t(input.ConsumeIntegral<std::uint32_t>()); };
    std::string refusal;
    switch (input.ConsumeIntegralInRange(0, 3)) {
    case 0: {
        autoswitch::Rule rule;
        rule.application = input.ConsumeRandomLengthString(300);
        rule.title = input.ConsumeRandomLengthString(300);
        rule.profile = int(input.ConsumeIntegral<std::uint32_t>());
        refusal = autoswitch::insertRule(rules, rule, rules.rules.size());
        break;
    }
    case 1:
        refusal = autoswitch::removeRule(rules, index());
        break;
    case 2: {
        const std::size_t from = index();
        refusal = autoswitch::moveRule(rules, from, index());
        break;
    }
    default:
        refusal = autoswitch::setDefaultProfile(rules, int(input.ConsumeIntegral<std::uint32_t>()));
        break;
    }
    if (!refusal.empty()) {
        check(rules == before);
        return;
    }
    check(rules.rules.size() <= autoswitch::kMaxRules);
    autoswitch::RuleSet again;
    std::string error;
    check(autoswitch::rulesFromJson(autoswitch::rulesToJson(rules), again, error) && again == rules);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    autoswitch::RuleSet rules;
    for (int calls = 0; calls < 64 && input.remaining_bytes() > 0; ++calls) {
        switch (input.ConsumeIntegralInRange(0, 2)) {
        case 0:
            setLighting(input);
            break;
        case 1:
            editKeyMask(input);
            break;
        default:
            editRules(input, rules);
            break;
        }
    }
    return 0;
}
