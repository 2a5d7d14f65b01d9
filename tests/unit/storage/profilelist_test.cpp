/*
 * Tests reading the stored profile list from key-value settings: how the stored count is parsed,
 * which numbered entries are taken, and how the keys are formed.
 */
#include "storage/profilelist.h"

#include <gtest/gtest.h>

#include <map>

using namespace tesmarin::storage;

TEST(ProfileList, CountAsTheSettingsHoldIt)
{
    const struct
    {
        const char* text;
        int count;
    } cases[] = {
        {"3", 3},         {" 7 ", 7}, {"+2", 2}, {"99", 99}, {"100", 99}, {"99999999999999999999", 0},
        {"-4", 0},        {"0", 0},   {"", 0},   {"3x", 0},  {"0x10", 0}, {"1 2", 0},
        {"\t12\r\n", 12}, {"--1", 0}, {"+", 0},
    };
    // Whitespace around the number and one plus sign are allowed; counts above 99 become 99;
    // overflow, negatives, trailing text and hex give 0.
    for (const auto& c : cases)
        EXPECT_EQ(storedProfileCount(c.text), c.count) << '"' << c.text << '"';
}

TEST(ProfileList, ReadsTheCountedEntriesSkippingEmptyOnes)
{
    // PROFILE00 holds the count 4, so entries 01 to 04 are read; 02 is absent and skipped, and 05
    // lies beyond the count.
    std::map<std::string, std::string> settings = {
        {"PROFILE00", "4"},
        {"PROFILE01", "/p/a.tsm"},
        {"PROFILE03", "/p/c.tsm"},
        {"PROFILE04", "/w/$Profile0.tsm"},
        {"PROFILE05", "/p/beyond-the-count.tsm"},
    };
    // A missing key reads as an empty string.
    const auto read = [&](const std::string& key) {
        const auto found = settings.find(key);
        return found == settings.end() ? std::string() : found->second;
    };
    bool oldNameExists = false;
    // Answers the same for any name it is asked about; the flag lets the test switch between both
    // outcomes.
    const auto exists = [&](const std::string&) { return oldNameExists; };

    // The old working copy's name stands for the working copy while no such file is there.
    EXPECT_EQ(readProfileList(read, "/w/$Profile0", exists),
              (std::vector<std::string>{"/p/a.tsm", "/p/c.tsm", "/w/$Profile0"}));
    oldNameExists = true;
    EXPECT_EQ(readProfileList(read, "/w/$Profile0", exists),
              (std::vector<std::string>{"/p/a.tsm", "/p/c.tsm", "/w/$Profile0.tsm"}));
}

TEST(ProfileList, KeysAreNumberedWithTwoDigits)
{
    EXPECT_EQ(profileListKey(0), "PROFILE00");
    EXPECT_EQ(profileListKey(7), "PROFILE07");
    EXPECT_EQ(profileListKey(42), "PROFILE42");
}
