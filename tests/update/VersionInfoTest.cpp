#include "app/VersionInfo.h"

#include <gtest/gtest.h>

#include <limits>

using gm::VersionInfo;

TEST(VersionInfo, ParsesNumbersAndTheDevelopmentMarker) {
    const size_t none = std::numeric_limits<size_t>::max();
    struct Case {
        const char* text;
        std::vector<int> numbers;
        bool isDev;
        size_t releaseIndex;
    } cases[] = {
        {"4.0dav14", {4, 0, 14}, true, 1},
        {"4.0", {4, 0}, false, 0},
        {"4.1.2", {4, 1, 2}, false, 0},
        {"4.0dev15", {4, 0, 15}, true, 1},
        {"3.9dev2", {3, 9, 2}, true, 1},
        // One piece after the split: not a development build.
        {"dev14", {14}, false, 0},
        // 'e' separates too: read as the development build 4, 0, 1.
        {"4.0beta1", {4, 0, 1}, true, 1},
        // No release number before the marker: the index points nowhere.
        {"xdev5", {5}, true, none},
        // ':' to '@' and 'A' to 'G' stay inside a number piece, which stoi reads to its first non-digit.
        {"4:5.6", {4, 6}, false, 0},
        {"1A.2", {1, 2}, false, 0},
        {"4.0 rc 2", {4, 0, 2}, false, 0},
        {"", {}, false, 0},
        {"0", {0}, false, 0},
        {"99999999999.1", {0, 1}, false, 0},
    };
    for (const Case& c : cases) {
        const VersionInfo v(c.text);
        EXPECT_EQ(v.text, c.text);
        EXPECT_EQ(v.numbers, c.numbers) << c.text;
        EXPECT_EQ(v.isDev, c.isDev) << c.text;
        EXPECT_EQ(v.releaseIndex, c.releaseIndex) << c.text;
    }
}

TEST(VersionInfo, OrdersReleasesAndDevelopmentBuilds) {
    struct Case {
        const char* a;
        const char* b;
        bool aOlder;
    } cases[] = {
        {"4.0dav14", "4.0", true},
        {"4.0", "4.0dav14", false},
        {"4.0dav14", "4.0dev15", true},
        {"4.0dev15", "4.0dav14", false},
        {"3.9", "4.0dav14", true},
        {"4.0dav14", "3.9", false},
        {"3.9", "3.9dev2", false},
        {"3.9dev2", "3.9", true},
        {"4.0", "4.0", false},
        {"4.0", "4.0.0", false},
        {"4.0.0", "4.0", false},
        {"4.0", "4.0.1", true},
        {"4.10", "4.9", false},
        {"4.9", "4.10", true},
        {"0", "4.0", true},
        {"4.0", "0", false},
        {"", "", false},
        {"xdev5", "xdev4", false},
        {"xdev4", "xdev5", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VersionInfo(c.a) < VersionInfo(c.b), c.aOlder) << c.a << " < " << c.b;
}
