#include <gtest/gtest.h>

#include "model/LiveControlVariables.h"
#include "platform/JsonTree.h"
#include "platform/LogCaptureSink.h"

using gm::Color;
using gm::LiveControlVariables;
using platform::JsonTree;

namespace {

JsonTree wrap(const JsonTree& liveControl) {
    JsonTree root;
    root.addChild(liveControl);
    return JsonTree::parse(root.serialize());
}

TEST(LiveControlVariables, FreshState) {
    LiveControlVariables v;
    ASSERT_EQ(v.segments.size(), 1u);
    EXPECT_EQ(v.segments[0], v.segmentA);
    EXPECT_EQ(v.segmentA->color, Color(0, 0, 1));
    EXPECT_EQ(v.segmentB->color, Color(1, 0, 1));
    EXPECT_EQ(v.segmentA->mode, 45);
    EXPECT_EQ(v.brightness, 5);
    ASSERT_EQ(v.favoriteColors.size(), 20u);
    EXPECT_TRUE(v.favoriteColors[9].used);
    EXPECT_EQ(v.favoriteColors[9].color, Color(1, 1, 1));
    EXPECT_FALSE(v.favoriteColors[10].used);
    EXPECT_EQ(v.favoriteModes.size(), 20u);
}

TEST(LiveControlVariables, ABmodeChoosesTheSegments) {
    struct Case {
        int from, to;
        bool expectB;
    };
    for (const Case& c : {Case{2, 0, true}, Case{1, 0, false}, Case{0, 0, false}}) {
        LiveControlVariables v;
        v.setABmode(c.from);
        v.setABmode(c.to);
        ASSERT_EQ(v.segments.size(), 1u);
        EXPECT_EQ(v.segments[0], c.expectB ? v.segmentB : v.segmentA) << c.from << " -> " << c.to;
    }
    LiveControlVariables v;
    v.setABmode(2);
    EXPECT_EQ(v.segments, (std::vector<std::shared_ptr<gm::LiveControlSegment>>{v.segmentA, v.segmentB}));
    EXPECT_EQ(v.getCurrentSegment(), v.segmentB);
}

TEST(LiveControlVariables, UntouchedFavouritesAreNotWrittenAndComeBack) {
    LiveControlVariables v;
    JsonTree saved = v.save();
    EXPECT_EQ(saved.getKey(), "liveControl");
    EXPECT_EQ(saved.getChild("favoriteColors").size(), 0u);
    EXPECT_EQ(saved.getChild("favoriteModes").size(), 0u);

    LiveControlVariables read;
    read.favoriteColors[3].used = false;
    read.load(wrap(saved));
    EXPECT_TRUE(read.favoriteColors[3].used);
    EXPECT_EQ(read.favoriteColors[3].color, Color(0.5f, 1, 0));
}

TEST(LiveControlVariables, SavedStateLoadsBackEqual) {
    LiveControlVariables v;
    v.brightness = 2;
    v.compactView = true;
    v.setABmode(2);
    *v.segmentA = gm::LiveControlSegment(Color(1, 0, 0), 13, 3);
    *v.segmentB = gm::LiveControlSegment(Color(0, 0.5f, 1), 42, 7);
    v.favoriteColors[0].used = false;                       // an emptied built-in slot
    v.favoriteColors[4].color = Color(0.25f, 0.25f, 0.25f); // a changed built-in slot
    v.favoriteColors[12] = {Color(0.75f, 0, 0), true};
    v.favoriteModes[5].segments = {std::make_shared<gm::LiveControlSegment>(Color(0, 1, 0), 40, 1),
                                   std::make_shared<gm::LiveControlSegment>(Color(1, 1, 0), 44, 6)};
    v.favoriteModes[5].used = true;

    LiveControlVariables read;
    read.load(wrap(v.save()));
    EXPECT_EQ(read.brightness, 2);
    EXPECT_TRUE(read.compactView);
    EXPECT_EQ(read.ABmode, 2);
    EXPECT_EQ(read.getCurrentSegment(), read.segmentB);
    EXPECT_FALSE(*read.segmentA != *v.segmentA);
    EXPECT_FALSE(*read.segmentB != *v.segmentB);
    // The emptied built-in slot is not stored, so it is back with its built-in colour.
    EXPECT_TRUE(read.favoriteColors[0].used);
    EXPECT_EQ(read.favoriteColors[4].color, Color(0.25f, 0.25f, 0.25f));
    EXPECT_TRUE(read.favoriteColors[12].used);
    EXPECT_EQ(read.favoriteColors[12].color, Color(0.75f, 0, 0));
    EXPECT_FALSE(read.favoriteColors[13].used);
    ASSERT_TRUE(read.favoriteModes[5].used);
    ASSERT_EQ(read.favoriteModes[5].segments.size(), 2u);
    EXPECT_FALSE(*read.favoriteModes[5].segments[1] != *v.favoriteModes[5].segments[1]);
    EXPECT_NE(read.favoriteModes[5].segments[0], v.favoriteModes[5].segments[0]); // own copies
    EXPECT_FALSE(read.favoriteModes[4].used);
}

TEST(LiveControlVariables, MissingObjectOrKeysKeepDefaults) {
    LiveControlVariables v;
    v.load(JsonTree::parse(R"({"other": 1})"));
    EXPECT_EQ(v.brightness, 5);
    EXPECT_TRUE(v.favoriteColors[0].used);

    v.segmentB->color = Color(0.5f, 0.5f, 0.5f);
    v.load(JsonTree::parse(R"({"liveControl": {"currentAB": [{"r": 1, "mode": 40}]}})"));
    EXPECT_EQ(v.segmentA->color, Color(1, 0, 0)); // missing components are 0
    EXPECT_EQ(v.segmentA->mode, 40);
    EXPECT_EQ(v.segmentA->speed, 0);
    EXPECT_EQ(v.segmentB->color, Color(0.5f, 0.5f, 0.5f));
    EXPECT_EQ(v.brightness, 5);
    EXPECT_FALSE(v.compactView);
}

TEST(LiveControlVariables, OutOfRangeValuesAreBroughtIntoRange) {
    platform::LogCaptureSink::Scope capture;
    LiveControlVariables v;
    v.load(JsonTree::parse(R"({"liveControl": {
        "ABmode": 7, "brightness": 9, "compactView": "x",
        "currentAB": [{"r": 1.5, "g": -0.5, "b": "y", "mode": 60, "speed": -3}],
        "favoriteColors": [{"id": 25, "r": 1, "g": 1, "b": 1}, {"id": -1, "r": 1, "g": 1, "b": 1},
                           {"r": 0, "g": 0, "b": 0}, {"id": 15, "r": 2, "g": 0.5, "b": 0}],
        "favoriteModes": [{"id": 3}, {"id": 4, "segments": []}, {"id": 30, "segments": [{"r": 1}]}]}})"));
    EXPECT_EQ(v.ABmode, 0);
    ASSERT_NE(v.getCurrentSegment(), nullptr);
    EXPECT_EQ(v.brightness, 5);
    EXPECT_FALSE(v.compactView);
    EXPECT_EQ(v.segmentA->color, Color(1, 0, 0));
    EXPECT_EQ(v.segmentA->mode, 45);
    EXPECT_EQ(v.segmentA->speed, 0);
    EXPECT_TRUE(capture->contains("Failed to read atribute in "));
    for (std::size_t i = 10; i < 20; ++i)
        EXPECT_EQ(v.favoriteColors[i].used, i == 15) << i;
    EXPECT_EQ(v.favoriteColors[15].color, Color(1, 0.5f, 0));
    for (const gm::FavoriteModeSlot& slot : v.favoriteModes)
        EXPECT_FALSE(slot.used);
}

} // namespace
