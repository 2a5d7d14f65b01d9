/*
 * Turns the three strings a desktop pushes into a FocusedWindow: each is cut to its bound and made
 * well-formed UTF-8, and the window counts as seen only when some name is left.
 */
#include "autoswitch/pushedfocus.h"

#include "autoswitch/switchengine.h"
#include "autoswitch/textmatch.h"

namespace tesmarin::autoswitch {

namespace {

std::string bounded(std::string_view text, std::size_t maxBytes)
{
    return wellFormedUtf8(leadingBytes(text, maxBytes));
}

} // namespace

FocusedWindow pushedFocus(std::string_view appId, std::string_view wmClass, std::string_view title)
{
    FocusedWindow window;
    // Only the first line feed splits, so "a\nb\nc" gives instance "a" and class "b\nc".
    const std::size_t newline = wmClass.find('\n');
    if (newline != std::string_view::npos) {
        window.wmInstance = bounded(wmClass.substr(0, newline), kMaxPushedNameBytes);
        wmClass.remove_prefix(newline + 1);
    }
    window.wmClass = bounded(wmClass, kMaxPushedNameBytes);
    window.appId = bounded(appId, kMaxPushedNameBytes);
    window.title = bounded(title, kMaxTitleBytes);
    window.seen = !window.appId.empty() || !window.wmClass.empty() || !window.wmInstance.empty();
    // A window not seen keeps no title, so three empty names with any title compare equal to
    // nothing focused.
    if (!window.seen)
        window.title.clear();
    return window;
}

} // namespace tesmarin::autoswitch
