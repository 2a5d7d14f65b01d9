#pragma once

// Builders of the model's test data, shared by the tests of every layer.

#include "model/profileimage.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

namespace tesmarin::testsupport {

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

} // namespace tesmarin::testsupport
