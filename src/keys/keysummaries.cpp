/*
 * Builds what each key and G-key button shows: a mark when its record assigns something, and a
 * tooltip text. buttonSummaries walks the G keys of one bank and, in the AllKeys scope, the key
 * buttons in keyButtons() order. Each record becomes a summary through summaryOf. summaryText
 * joins the button's label with the "set" text and the kind-specific text from assignedText, then
 * cuts the result to a character limit. No summaries come out when the records carry no profile.
 */
#include "keys/keysummaries.h"

#include "model/textformat.h"

namespace tesmarin::keys {

namespace {

// Kinds after Function in the enum count as unknown, so showsAssigned leaves them unmarked; this
// relies on the enum's order.
constexpr auto kLastKnownKind = model::AssignmentKind::Function;

// Linear search by id. An id with no macro gives an empty name, so the text is just the prefix and
// ")".
std::string macroName(std::span<const MacroName> macros, std::uint32_t id)
{
    for (const MacroName& macro : macros)
        if (macro.id == id)
            return model::toUtf8(macro.name);
    return {};
}

// What follows the "set" text for each kind that names its value; empty for
// kinds that name nothing and for values outside their lists.
std::string assignedText(const model::KeyAssignment& record, std::span<const MacroName> macros,
                         const model::TextLookup& text)
{
    // Each named text is the language text for the prefix key, then the value's text, then a
    // closing parenthesis.
    const auto named = [&text](std::string_view prefixKey, const std::string& what) {
        return text(prefixKey) + what + ")";
    };
    switch (record.kind) {
    case model::AssignmentKind::Key:
        return named("KEY_PROMPT_SINGLE", model::keyText(model::KeyId(record.value), text));
    case model::AssignmentKind::PlayMacro:
        return named("KEY_PROMPT_MACRO", macroName(macros, record.value));
    case model::AssignmentKind::Media:
        // A media value outside the list gives empty text, so only the "set" text follows the
        // label.
        if (record.value >= model::MediaCount)
            return {};
        return named("KEY_PROMPT_MEDIA", model::keyText(model::mediaKeyId(record.value), text));
    case model::AssignmentKind::Function:
        // A function index of 11 or more has no language key and names nothing.
        if (record.value >= kFunctionTextKeys.size())
            return {};
        return named("KEY_PROMPT_FUNCTION", text(kFunctionTextKeys[record.value]));
    default:
        return {};
    }
}

// The string is shortened to the length of the prefix leadingCharacters keeps for `limit`, and the
// shortened string is returned.
std::string cut(std::string text, std::size_t limit)
{
    const std::string_view kept = model::leadingCharacters(text, limit);
    text.resize(kept.size());
    return text;
}

ButtonSummary summaryOf(int controlId, const model::KeyAssignment& record, std::span<const MacroName> macros,
                        const model::TextLookup& text)
{
    return {controlId, showsAssigned(record),
            summaryText(summaryLabel(controlId, text), record, macros, text)};
}

} // namespace

bool showsAssigned(const model::KeyAssignment& record)
{
    // Default is never marked, and neither is any kind ordered after Function.
    return record.kind != model::AssignmentKind::Default && record.kind <= kLastKnownKind;
}

std::string summaryText(std::string_view label, const model::KeyAssignment& record,
                        std::span<const MacroName> macros, const model::TextLookup& text, std::size_t limit)
{
    std::string summary(label);
    if (showsAssigned(record))
        summary += text("KEY_PROMPT_SET") + assignedText(record, macros, text);
    return cut(std::move(summary), limit);
}

std::string summaryLabel(int controlId, const model::TextLookup& text)
{
    if (const auto g = model::gKeyOfControl(controlId))
        return "G" + std::to_string(*g + 1);
    if (const auto key = model::keyButtonOfControl(controlId))
        return model::keyText(key->keyId, text);
    return {};
}

std::vector<ButtonSummary> buttonSummaries(const KeyRecords& records, int bank, const model::TextLookup& text)
{
    std::vector<ButtonSummary> summaries;
    // A profile of -1 means nothing was read, so no button gets a summary.
    if (records.profile < 0)
        return summaries;
    // `bank & 1` keeps the index at 0 or 1 for any bank value, so 3 picks bank B.
    const auto& gKeys = records.gKeys[std::size_t(bank & 1)];
    const auto& gControls = model::gKeyControls();
    // Bounded by both sizes, so the loop never indexes past the shorter of the control list and
    // the bank's records.
    for (std::size_t g = 0; g < gControls.size() && g < gKeys.size(); ++g)
        summaries.push_back(summaryOf(gControls[g], gKeys[g], records.macros, text));
    if (records.scope == MarkScope::AllKeys)
        for (std::size_t i = 0; i < model::KeyButtonCount; ++i)
            summaries.push_back(
                summaryOf(model::keyButtons()[i].controlId, records.keys[i], records.macros, text));
    return summaries;
}

} // namespace tesmarin::keys
