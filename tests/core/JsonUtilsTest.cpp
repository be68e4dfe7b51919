/*
 * Checks how safeGet turns a JSON value into a number and when it answers with the caller's
 * default instead. Both tests parse the same kDocument, which holds numbers, text with and without
 * leading digits, an object and a list. A log scope opened before the reads tells the two kinds of
 * default apart: a missing key is answered silently, a present but unreadable value leaves one
 * error entry.
 */
#include "core/JsonUtils.h"
#include "platform/LogCaptureSink.h"

#include <gtest/gtest.h>

using gm::utils::safeGet;
using platform::JsonTree;

namespace {
const char* kDocument = R"({
    "count": 42, "ratio": 0.25, "text": "12abc", "word": "abc", "object": {"inner": 7}, "list": [1, 2]
})";
}

TEST(SafeGet, ReadsNumbersAndFallsBackWhenMissing) {
    platform::LogCaptureSink::Scope log;
    JsonTree tree = JsonTree::parse(kDocument);
    EXPECT_EQ(safeGet<int>(tree, "count", -1), 42);
    EXPECT_EQ(safeGet<double>(tree, "count", -1.0), 42.0);
    EXPECT_EQ(safeGet<double>(tree, "ratio", -1.0), 0.25);
    EXPECT_EQ(safeGet<float>(tree, "ratio", -1.0f), 0.25f);
    EXPECT_EQ(safeGet<int>(tree, "ratio", -1), 0); // "0.25" read as an int stops at the point
    EXPECT_EQ(safeGet<int>(tree, "text", -1), 12);
    EXPECT_EQ(safeGet<int>(tree, "object.inner", -1), 7);
    EXPECT_EQ(safeGet<int>(tree, "missing", -1), -1);
    EXPECT_EQ(safeGet<float>(tree, "object.missing", 2.5f), 2.5f);
    EXPECT_EQ(safeGet<int>(tree, "Count", -1), -1); // keys are case-sensitive
    EXPECT_TRUE(log->entries().empty());
}

TEST(SafeGet, UnreadableValueIsLoggedAndAnsweredWithTheDefault) {
    JsonTree tree = JsonTree::parse(kDocument);
    for (const char* key : {"word", "object", "list"}) {
        SCOPED_TRACE(key);
        // Opened anew for each key, so the single entry expected below belongs to this key alone.
        platform::LogCaptureSink::Scope log;
        EXPECT_EQ(safeGet<int>(tree, key, -7), -7);
        auto entries = log->entries();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].level, platform::LogLevel::Error);
        const std::string& text = entries[0].text;
        // Searching with rfind from position 0 can match only at the start, so this is a prefix
        // check that leaves the exact exception type open.
        EXPECT_EQ(text.rfind("Failed to read atribute in " + tree.serialize() + ", exception type: platform::JsonTree::", 0), 0u)
            << text;
        EXPECT_NE(text.find(", what: "), std::string::npos);
    }
}
