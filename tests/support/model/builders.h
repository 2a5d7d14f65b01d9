#pragma once

// Builders of the model's test data, shared by the tests of every layer.

#include "model/keycatalog.h"
#include "model/profileimage.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

namespace tesmarin::testsupport {

// The key A (its catalogue row).
inline constexpr model::KeyId kKeyA = 0x01E;

// A macro with the given id, name, events and repeat count.
inline model::MacroRecord makeMacro(std::uint16_t id, std::u16string_view name = {},
                                    const std::vector<model::MacroEvent>& events = {},
                                    std::uint8_t repeat = 1)
{
    model::MacroRecord m;
    m.macroId = id;
    m.repeatCount = repeat;
    m.setName(name);
    m.eventCount = std::uint16_t(std::min(events.size(), m.events.size()));
    std::copy_n(events.begin(), m.eventCount, m.events.begin());
    return m;
}

// `count` events that differ from their neighbours: delays 0, 10, 20, ...,
// keys 0x10 to 0x37 in turn, down and up alternately.
inline std::vector<model::MacroEvent> numberedEvents(int count)
{
    std::vector<model::MacroEvent> events;
    for (int i = 0; i < count; ++i)
        events.push_back({std::uint32_t(i * 10), std::uint16_t(0x10 + i % 40),
                          i % 2 ? model::KeyDirection::Up : model::KeyDirection::Down});
    return events;
}

// The record of `key` in profile area `area`.
inline model::KeyAssignment& recordOf(model::ProfileImage& image, int area, model::KeyId key)
{
    return *image.recordAt(area, int(model::rowOf(key)));
}

// An image using every kind the keyboard can hold, on all three profiles, with
// two macros: A, B and Left Shift carry the assignments. False when the
// default image cannot be built.
inline bool fillEveryKind(model::ProfileImage& image)
{
    using model::AssignmentKind;
    using model::KeyDirection;
    constexpr model::KeyId kA = 0x01E;
    constexpr model::KeyId kB = 0x030;
    constexpr model::KeyId kLeftShift = 0x02A;
    if (image.createDefaultImage() != 1)
        return false;
    image.setMacros({makeMacro(4, u"Copy",
                               {{120, 0x01D, KeyDirection::Down},
                                {30, 0x02E, KeyDirection::Down},
                                {0, 0x02E, KeyDirection::Up},
                                {4000, 0x01D, KeyDirection::Up}},
                               2),
                     makeMacro(9, u"Shout", {{10, kLeftShift, KeyDirection::Down}})});
    recordOf(image, 0, kA) = {AssignmentKind::PlayMacro, 0, 9, {}};
    recordOf(image, 0, kB) = {AssignmentKind::Key, 0, kLeftShift, {}};
    recordOf(image, 1, kA) = {AssignmentKind::Media, 0, 7, {}};
    recordOf(image, 1, kB) = {AssignmentKind::Function, 0, 3, {}};
    recordOf(image, 2, kA) = {AssignmentKind::StopMacro, 0, 0, {}};
    recordOf(image, 2, kB) = {AssignmentKind::Disabled, 0, 0, {}};
    recordOf(image, 2, kLeftShift) = {AssignmentKind::PlayMacro, 0, 4, {}};
    return true;
}

} // namespace tesmarin::testsupport
