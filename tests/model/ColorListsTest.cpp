/*
 * Checks the two saved colour lists, the recent colours and the favourites, and the record helpers
 * they share for comparing, clamping and reading. Both lists treat colours as equal when their
 * 8-bit values match, and both are stored in reverse order. They differ in what reading does: the
 * history puts the read colours on top of its current ones, while the favourites are replaced. A
 * bad record throws midway, and the records read before it stay in the list.
 */
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

#include "model/ColorHistory.h"
#include "model/ColorRecord.h"
#include "model/FavoriteColors.h"
#include "platform/JsonTree.h"

using gm::Color;
using platform::JsonTree;

namespace {

JsonTree parse(const std::string& text) {
    return JsonTree::parse(text);
}

// Copies the colours into a vector so that two histories can be compared whole, order included.
std::vector<Color> listOf(const gm::ColorHistory& h) {
    return {h.colors.begin(), h.colors.end()};
}

TEST(ColorRecord, EightBitEquality) {
    // Components are cut down to 8 bits, not rounded: 0.999 * 255 = 254.7 and 0.997 * 255 = 254.2
    // both give 254, while 1 gives 255. Rounding would make the next check fail.
    EXPECT_TRUE(gm::utils::sameColor8Bit(Color(0.999f, 0, 0), Color(0.997f, 0, 0)));
    EXPECT_FALSE(gm::utils::sameColor8Bit(Color(1, 0, 0), Color(0.999f, 0, 0)));
    EXPECT_TRUE(gm::utils::sameColor8Bit(Color(0, 0.5f, 0), Color(0, 127.9f / 255.0f, 0)));
    EXPECT_FALSE(gm::utils::sameColor8Bit(Color(0, 0, 0.5f), Color(0, 0, 0.51f)));
}

TEST(ColorRecord, ComponentsReadFromADocumentAreClamped) {
    struct Case {
        const char* json;
        Color expected;
    };
    // Covers values just outside the range, values far too large for 8 bits and a number written
    // as a string, which is converted.
    const Case cases[] = {
        {R"({"r": 2.5, "g": -1, "b": 0.25})", Color(1, 0, 0.25f)},
        {R"({"r": 1e30, "g": -1e30, "b": 1})", Color(1, 0, 1)},
        {R"({"r": "0.5", "g": 0, "b": 1})", Color(0.5f, 0, 1)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gm::utils::readColorRecord(parse(c.json)), c.expected) << c.json;
    // Comparisons with NaN are false, so it could slip through a plain range check; here it has to
    // become 0.
    EXPECT_EQ(gm::utils::clampColor(Color(std::nanf(""), 0.5f, 3)), Color(0, 0.5f, 1));
    // A missing component and one that is not a number raise different exceptions, and neither is
    // replaced by a default.
    EXPECT_THROW(gm::utils::readColorRecord(parse(R"({"r": 1, "g": 1})")), JsonTree::ExcChildNotFound);
    EXPECT_THROW(gm::utils::readColorRecord(parse(R"({"r": 1, "g": "x", "b": 1})")), JsonTree::ExcNonConvertible);
}

TEST(ColorHistory, AddMovesToFrontAndKeepsTwelve) {
    gm::ColorHistory h;
    ASSERT_EQ(h.colors.size(), 12u);
    EXPECT_EQ(h.colors.front(), Color(0, 0, 0));
    EXPECT_EQ(h.colors.back(), Color(1, 0, 0.5f));

    // Blue is already among the default colours, so it moves to the front and nothing drops off
    // the end. The grey added next is new, so the last colour has to go.
    h.addColor(Color(0, 0, 1));
    EXPECT_EQ(h.colors.size(), 12u);
    EXPECT_EQ(h.colors.front(), Color(0, 0, 1));
    EXPECT_EQ(h.colors.back(), Color(1, 0, 0.5f));

    h.addColor(Color(0.3f, 0.3f, 0.3f));
    EXPECT_EQ(h.colors.size(), 12u);
    EXPECT_EQ(h.colors.front(), Color(0.3f, 0.3f, 0.3f));
    EXPECT_EQ(h.colors.back(), Color(1, 0, 1));

    // Equal at 8 bits replaces the entry and keeps the new exact values in front.
    h.addColor(Color(0.997f, 0, 0));
    // Both reds become 254 at 8 bits, so the second replaces the first instead of standing beside
    // it.
    h.addColor(Color(0.999f, 0, 0));
    EXPECT_EQ(h.colors.front(), Color(0.999f, 0, 0));
    EXPECT_EQ(std::count_if(h.colors.begin(), h.colors.end(),
                            [](const Color& c) { return gm::utils::sameColor8Bit(c, Color(0.999f, 0, 0)); }),
              1);
}

TEST(ColorHistory, JsonRoundTripKeepsOrder) {
    gm::ColorHistory written;
    written.addColor(Color(0.25f, 0.5f, 0.75f));
    JsonTree root;
    root.addChild(written.toJson());
    JsonTree list = JsonTree::parse(root.serialize()).getChild("colorHistory");
    // The newest colour is written last because reading adds each record to the front. Writing in
    // display order would turn the list round on every save and load.
    ASSERT_EQ(list.size(), 12u);
    EXPECT_EQ(gm::utils::readColorRecord(list.getChild(11)), Color(0.25f, 0.5f, 0.75f)); // newest last

    gm::ColorHistory read;
    // Emptied first so that the default colours cannot stand in for one lost in reading.
    read.colors.clear();
    read.fromJson(JsonTree::parse(root.serialize()));
    EXPECT_EQ(listOf(read), listOf(written));
}

TEST(ColorHistory, ReadColoursGoOnTopOfTheCurrentOnes) {
    gm::ColorHistory h;
    h.fromJson(parse(R"({"colorHistory": [{"r": 0.2, "g": 0.2, "b": 0.2}, {"r": 0, "g": 0, "b": 1},
                                          {"r": 0.4, "g": 0.4, "b": 0.4}]})"));
    // Blue was already present, so just two colours are new and two defaults fall off the end,
    // leaving (0.5, 0, 1) last. The last record read ends up on top.
    ASSERT_EQ(h.colors.size(), 12u);
    EXPECT_EQ(h.colors[0], Color(0.4f, 0.4f, 0.4f));
    EXPECT_EQ(h.colors[1], Color(0, 0, 1));
    EXPECT_EQ(h.colors[2], Color(0.2f, 0.2f, 0.2f));
    EXPECT_EQ(h.colors[3], Color(0, 0, 0));
    EXPECT_EQ(h.colors[11], Color(0.5f, 0, 1));

    gm::ColorHistory unchanged;
    unchanged.fromJson(parse(R"({"other": []})"));
    EXPECT_EQ(listOf(unchanged), listOf(gm::ColorHistory()));
}

// Records are added one at a time with no rollback, so the valid first one is already in front
// when the second throws.
TEST(ColorHistory, BadRecordThrowsAndKeepsTheColoursBeforeIt) {
    gm::ColorHistory h;
    EXPECT_THROW(h.fromJson(parse(R"({"colorHistory": [{"r": 0.2, "g": 0.2, "b": 0.2},
                                                       {"r": 1, "g": "x", "b": 0}]})")),
                 JsonTree::ExcNonConvertible);
    EXPECT_EQ(h.colors.front(), Color(0.2f, 0.2f, 0.2f));
}

TEST(ColorHistory, OutOfRangeComponentsAreClamped) {
    gm::ColorHistory h;
    h.fromJson(parse(R"({"colorHistory": [{"r": 7, "g": -2, "b": 0.5}]})"));
    EXPECT_EQ(h.colors.front(), Color(1, 0, 0.5f));
}

TEST(FavoriteColors, EditingRules) {
    gm::FavoriteColors f;
    EXPECT_EQ(f.colors, (std::vector<Color>{Color(1, 1, 1), Color(0, 0, 0)}));
    // 0.003 * 255 = 0.8, which is cut to 0, so this counts as the black already in the list and is
    // not added.
    f.addColor(Color(0.003f, 0, 0)); // black at 8 bits
    EXPECT_EQ(f.colors.size(), 2u);
    f.removeColor(5);
    EXPECT_EQ(f.colors.size(), 2u);
    f.replaceColor(1, Color(0.003f, 0.003f, 0.003f)); // equal at 8 bits: exact values stay
    EXPECT_EQ(f.colors[1], Color(0, 0, 0));
    f.replaceColor(1, Color(0.5f, 0, 0));
    EXPECT_EQ(f.colors[1], Color(0.5f, 0, 0));
    // Index 2 is one past the end: the call is ignored and does not append.
    f.replaceColor(2, Color(0.5f, 0, 0));
    EXPECT_EQ(f.colors.size(), 2u);

    for (int i = 0; i < 20; ++i)
        f.addColor(Color(0, 0, float(i) / 20.0f));
    // Two colours were present, so the first ten of the twenty are taken and the rest refused.
    // Unlike the history, a full list does not push old colours out, as the next front colour
    // shows.
    ASSERT_EQ(f.colors.size(), 12u);
    f.removeColor(0);
    EXPECT_EQ(f.colors.front(), Color(0.5f, 0, 0));
    f.clear();
    EXPECT_TRUE(f.colors.empty());
}

TEST(FavoriteColors, JsonRoundTripKeepsOrderAndReadingHasNoLimit) {
    gm::FavoriteColors f;
    f.colors = {Color(1, 0, 0), Color(0, 1, 0), Color(0, 0, 1)};
    JsonTree root;
    root.addChild(f.toJson());
    JsonTree doc = JsonTree::parse(root.serialize());
    EXPECT_EQ(gm::utils::readColorRecord(doc.getChild("favoriteColors").getChild(0)), Color(0, 0, 1));

    gm::FavoriteColors read;
    read.fromJson(doc);
    EXPECT_EQ(read.colors, f.colors);

    // Fifteen equal blacks test two things at once: reading applies neither the limit of twelve
    // nor the check for equal colours. A later add is still refused, because the list is already
    // past the limit.
    JsonTree many;
    JsonTree list = JsonTree::makeArray("favoriteColors");
    for (int i = 0; i < 15; ++i)
        list.pushBack(gm::utils::colorRecordToJson(Color(0, 0, 0)));
    many.addChild(list);
    read.fromJson(many);
    EXPECT_EQ(read.colors.size(), 15u);
    read.addColor(Color(0.5f, 0.5f, 0.5f));
    EXPECT_EQ(read.colors.size(), 15u);

    // An empty array empties the list, since reading replaces what was there.
    read.fromJson(parse(R"({"favoriteColors": []})"));
    EXPECT_TRUE(read.colors.empty());
}

TEST(FavoriteColors, ComponentsAreClampedAndABadRecordThrows) {
    gm::FavoriteColors f;
    f.fromJson(parse(R"({"favoriteColors": [{"r": 1.5, "g": 0.5, "b": -0.5}]})"));
    EXPECT_EQ(f.colors, std::vector<Color>{Color(1, 0.5f, 0)});
    // The old colours are gone by the time the second record throws, so what remains is the first
    // record of the failed document.
    EXPECT_THROW(f.fromJson(parse(R"({"favoriteColors": [{"r": 1, "g": 0, "b": 0}, {"r": 1}]})")),
                 JsonTree::ExcChildNotFound);
    EXPECT_EQ(f.colors, std::vector<Color>{Color(1, 0, 0)});
}

TEST(ColorLists, SharedInstancesAreTheSameObject) {
    EXPECT_EQ(gm::ColorHistory::getInstance(), gm::ColorHistory::getInstance());
    EXPECT_EQ(gm::FavoriteColors::getInstance(), gm::FavoriteColors::getInstance());
}

} // namespace
