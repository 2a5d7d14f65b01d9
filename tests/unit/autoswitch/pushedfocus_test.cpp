/*
 * Tests how pushedFocus builds a FocusedWindow from the application id, window class and title a
 * desktop pushes. It checks how the class is split into instance and class, when a window counts
 * as not seen, and how long or ill-formed UTF-8 strings are cut or repaired.
 */
#include "autoswitch/pushedfocus.h"

#include "autoswitch/switchengine.h"

#include <gtest/gtest.h>

#include <string>

namespace tesmarin::autoswitch {
namespace {

TEST(PushedFocus, SplitsTheWindowClassIntoInstanceAndClass)
{
    struct Case
    {
        const char* appId;
        const char* wmClass;
        const char* title;
        FocusedWindow expected;
    };
    // The class is split at its first newline only: what comes before is the instance and the rest
    // is the class, so "a\nb\nc" gives instance "a" and class "b\nc". Without a newline, the whole
    // string is the class.
    const Case cases[] = {
        {"org.gnome.Nautilus", "", "Home", {true, "org.gnome.Nautilus", "", "", "Home", 0}},
        {"", "Navigator\nfirefox", "Page", {true, "", "firefox", "Navigator", "Page", 0}},
        {"", "steam", "Steam", {true, "", "steam", "", "Steam", 0}},
        {"", "\nOnlyClass", "", {true, "", "OnlyClass", "", "", 0}},
        {"", "a\nb\nc", "", {true, "", "b\nc", "a", "", 0}},
        // Nothing focused, or a window that cannot be told apart: not seen.
        {"", "", "", {}},
        {"", "", "Untitled", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pushedFocus(c.appId, c.wmClass, c.title), c.expected) << c.appId << "|" << c.wmClass;
}

TEST(PushedFocus, CutsLongStringsAndReplacesIllFormedUtf8)
{
    const std::string longName(5000, 'n');
    const std::string longTitle(5000, 't');
    // The class is 5000 bytes, a newline, then 5000 more, so instance and class are each cut on
    // their own.
    const FocusedWindow window = pushedFocus(longName, longName + "\n" + longName, longTitle);
    EXPECT_EQ(window.appId.size(), kMaxPushedNameBytes);
    EXPECT_EQ(window.wmClass.size(), kMaxPushedNameBytes);
    EXPECT_EQ(window.wmInstance.size(), kMaxPushedNameBytes);
    EXPECT_EQ(window.title.size(), kMaxTitleBytes);
    // The lone bad byte at the end of each string becomes one U+FFFD, written as the three bytes
    // EF BF BD.
    EXPECT_EQ(pushedFocus("app\xC0", "", "x\xFF").appId, "app\xEF\xBF\xBD");
    EXPECT_EQ(pushedFocus("app", "", "x\xFF").title, "x\xEF\xBF\xBD");
}

} // namespace
} // namespace tesmarin::autoswitch
