/*
 * Holds the macro editor's pure rules: reading typed delays and repeat counts, editing an ordered
 * event list with one optional selected row, turning key events into recorded events, and
 * generating and matching macro names. Typed and recorded delays both end as a multiple of
 * kTypedDelayStepMs no greater than kMaxTypedDelayMs. MacroEventList keeps its selection inside
 * the list after every edit, and its setters ignore rows past the end.
 */
#include "macros/macroediting.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace tesmarin::macros {

using model::isReleaseOnlyKey;
using model::kMaxMacroEventCount;

namespace {

// The leading decimal number of a text, with an optional minus sign; none
// when it starts with no digit.
std::optional<long long> leadingNumber(std::string_view text)
{
    // std::from_chars takes no plus sign or leading blanks, so " 5" reads as no number. The minus
    // is stripped here and put back on the result. Example: "12ab" reads as 12.
    const bool negative = !text.empty() && text.front() == '-';
    if (negative)
        text.remove_prefix(1);
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (end == text.data())
        return std::nullopt;
    // Too many digits for any count here: as large as it gets.
    if (error == std::errc::result_out_of_range)
        value = std::numeric_limits<long long>::max();
    return negative ? -value : value;
}

char16_t foldCase(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c;
}

} // namespace

TypedDelay readTypedDelay(std::string_view text)
{
    const std::optional<long long> number = leadingNumber(text);
    if (!number)
        return {};
    TypedDelay delay{true, false, 0};
    // Negative or too-large numbers are capped at the maximum and flagged; then the delay is
    // rounded down to a whole step.
    if (*number < 0 || *number > kMaxTypedDelayMs) {
        delay.capped = true;
        delay.delayMs = kMaxTypedDelayMs;
    } else {
        delay.delayMs = std::uint32_t(*number);
    }
    delay.delayMs -= delay.delayMs % kTypedDelayStepMs;
    return delay;
}

std::uint32_t keptDelay(std::uint64_t delayMs)
{
    const auto capped = std::uint32_t(std::min<std::uint64_t>(delayMs, kMaxTypedDelayMs));
    return capped - capped % kTypedDelayStepMs;
}

int readRepeatCount(std::string_view text)
{
    const std::optional<long long> number = leadingNumber(text);
    // Text without a leading number reads as the minimum; any other number is clamped into the
    // repeat range.
    return int(std::clamp<long long>(number.value_or(kMinRepeatCount), kMinRepeatCount, kMaxRepeatCount));
}

// --- Events ---------------------------------------------------------------------

void MacroEventList::select(std::optional<std::size_t> row)
{
    m_selected = row && *row < m_events.size() ? row : std::nullopt;
}

std::optional<std::size_t> MacroEventList::insert(MacroEvent event, InsertAt where, AfterInsert then)
{
    if (m_events.size() >= kMaxMacroEventCount)
        return std::nullopt;
    // Any direction value other than 0 and 1 becomes a press.
    if (std::uint16_t(event.direction) > 1)
        event.direction = KeyDirection::Down;
    const std::size_t at = where == InsertAt::AfterSelected && m_selected ? *m_selected + 1 : m_events.size();
    if (at == 0) {
        event.delayMs = 0;
    } else {
        // The new event takes the delay of the row before it, and that row takes the new event's
        // delay. Example: A(10), B(20) with A selected; inserting X(5) after A gives A(5), X(10),
        // B(20). At row 0 the delay is zeroed instead.
        std::swap(event.delayMs, m_events[at - 1].delayMs);
    }
    m_events.insert(m_events.begin() + std::ptrdiff_t(at), event);
    // When the new row is not selected, a selection at or after it shifts by one so it still names
    // the same event.
    if (then == AfterInsert::SelectIt)
        m_selected = at;
    else if (m_selected && *m_selected >= at)
        ++*m_selected;
    return at;
}

bool MacroEventList::removeSelected()
{
    if (!m_selected)
        return false;
    m_events.erase(m_events.begin() + std::ptrdiff_t(*m_selected));
    // The selection stays on the same index, now the following event, or falls back to the last
    // row when the removed event was last.
    if (m_events.empty())
        m_selected.reset();
    else if (*m_selected >= m_events.size())
        m_selected = m_events.size() - 1;
    return true;
}

void MacroEventList::clear()
{
    m_events.clear();
    m_selected.reset();
}

void MacroEventList::moveSelected(Move move)
{
    if (!m_selected)
        return;
    const std::size_t from = *m_selected;
    const std::size_t last = m_events.size() - 1;
    std::size_t to = from;
    switch (move) {
    case Move::Top:
        to = 0;
        break;
    case Move::Up:
        to = from == 0 ? 0 : from - 1;
        break;
    case Move::Down:
        to = std::min(from + 1, last);
        break;
    case Move::Bottom:
        to = last;
        break;
    }
    // The event is erased and then inserted at the target index, and it keeps its own delay.
    // Example: with four events, row 1 moved to Bottom ends at row 3.
    const MacroEvent moved = m_events[from];
    m_events.erase(m_events.begin() + std::ptrdiff_t(from));
    m_events.insert(m_events.begin() + std::ptrdiff_t(to), moved);
    m_selected = to;
}

void MacroEventList::setDelay(std::size_t row, std::uint32_t delayMs)
{
    if (row < m_events.size())
        m_events[row].delayMs = delayMs;
}

void MacroEventList::setKey(std::size_t row, KeyId key)
{
    if (row < m_events.size())
        m_events[row].key = key;
}

void MacroEventList::setDirection(std::size_t row, KeyDirection direction)
{
    if (row < m_events.size())
        m_events[row].direction = direction;
}

// --- Recording --------------------------------------------------------------------

void MacroRecorder::start(std::uint64_t nowMs, bool recordDelays)
{
    m_last = nowMs;
    m_recordDelays = recordDelays;
}

std::vector<MacroEvent> MacroRecorder::record(const KeyEvent& event)
{
    if (event.repeat)
        return {};
    // Timestamps wrap with the server's 32-bit clock; a pause is never negative.
    const std::uint64_t measured = event.timestampMs >= m_last ? event.timestampMs - m_last : 0;
    m_last = event.timestampMs;
    const auto delay = [this](std::uint64_t ms) {
        return m_recordDelays ? keptDelay(ms) : kFixedRecordedDelayMs;
    };
    std::vector<MacroEvent> events;
    // A release-only key gets a press added ahead of the reported event, with its own fixed pause.
    if (isReleaseOnlyKey(event.key))
        events.push_back({delay(kReleaseOnlyPressDelayMs), event.key, KeyDirection::Down});
    events.push_back({delay(measured), event.key, event.direction});
    return events;
}

// --- Names ----------------------------------------------------------------------------

bool nameBeginsWith(std::u16string_view name, std::u16string_view prefix)
{
    if (prefix.size() > name.size())
        return false;
    return std::equal(prefix.begin(), prefix.end(), name.begin(),
                      [](char16_t a, char16_t b) { return foldCase(a) == foldCase(b); });
}

std::u16string nextMacroName(std::span<const MacroRecord> macros, std::u16string_view prefix, int& counter)
{
    // An empty list restarts the numbering; otherwise the counter keeps going across calls, so a
    // deleted macro's number is not handed out again.
    if (macros.empty())
        counter = 0;
    for (;;) {
        ++counter;
        std::u16string candidate(prefix);
        for (char c : std::to_string(counter))
            candidate.push_back(char16_t(c));
        // A candidate is rejected if any name merely begins with it, ignoring case. Example:
        // prefix "Macro" with names "macro1x" and "Macro2" rejects 1 and 2 and returns "Macro3".
        if (std::none_of(macros.begin(), macros.end(),
                         [&candidate](const MacroRecord& m) { return nameBeginsWith(m.name(), candidate); }))
            return candidate;
    }
}

MacroRecord newMacro(std::u16string_view name, std::uint16_t id)
{
    MacroRecord macro;
    macro.setName(name);
    macro.repeatCount = kMinRepeatCount;
    macro.isNew = 1;
    macro.macroId = id;
    return macro;
}

} // namespace tesmarin::macros
