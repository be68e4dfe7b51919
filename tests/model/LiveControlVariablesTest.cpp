/*
 * Checks the live control state in three respects: its starting values, its way through JSON and
 * back, and the program text built from it. The JSON tests save a state or parse a handwritten
 * one, load it into a LiveControlVariables and compare fields, including input that is incomplete
 * or out of range. The text tests compare whole strings for a single segment, for the current
 * state and for a favourite. Asking for a favourite's text also changes the state, so those cases
 * check the segments and the AB mode afterwards.
 */
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "model/LiveControlVariables.h"
#include "platform/JsonTree.h"
#include "platform/LogCaptureSink.h"

using gm::Color;
using gm::LiveControlVariables;
using platform::JsonTree;

namespace {

// Hangs the object under a root, as load() expects to find it, and sends it through text. What
// load() sees is therefore what survives serializing and parsing, not the tree that save() built
// in memory.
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
    // Slots 9 and 10 are the two sides of a border: the last one filled from the start and the
    // first empty one, out of 20.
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
    // Going back to mode 0 keeps the segment that was being edited: B after mode 2, A after mode
    // 1. A fresh state is already in mode 0, so 0 to 0 stays with A.
    for (const Case& c : {Case{2, 0, true}, Case{1, 0, false}, Case{0, 0, false}}) {
        LiveControlVariables v;
        v.setABmode(c.from);
        v.setABmode(c.to);
        ASSERT_EQ(v.segments.size(), 1u);
        EXPECT_EQ(v.segments[0], c.expectB ? v.segmentB : v.segmentA) << c.from << " -> " << c.to;
    }
    LiveControlVariables v;
    v.setABmode(2);
    // Mode 2 lists both segments with A first, although B is the current one; the order of the
    // list does not tell which is being edited.
    EXPECT_EQ(v.segments, (std::vector<std::shared_ptr<gm::LiveControlSegment>>{v.segmentA, v.segmentB}));
    EXPECT_EQ(v.getCurrentSegment(), v.segmentB);
}

TEST(LiveControlVariables, UntouchedFavouritesAreNotWrittenAndComeBack) {
    LiveControlVariables v;
    JsonTree saved = v.save();
    EXPECT_EQ(saved.getKey(), "liveControl");
    // A slot that still holds its built-in colour is left out, so a state nobody touched writes
    // two empty arrays.
    EXPECT_EQ(saved.getChild("favoriteColors").size(), 0u);
    EXPECT_EQ(saved.getChild("favoriteModes").size(), 0u);

    LiveControlVariables read;
    // Spoils a built-in slot first, so the checks below show that load() puts the built-in
    // favourites back even when the saved array is empty.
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
    // Slots 0 and 4 cover the two ways of altering a built-in favourite, and slot 12 a favourite
    // stored beyond the built-in ones. They come back differently: the changed colour survives,
    // the emptied slot does not.
    v.favoriteColors[0].used = false;                       // an emptied built-in slot
    v.favoriteColors[4].color = Color(0.25f, 0.25f, 0.25f); // a changed built-in slot
    v.favoriteColors[12] = {Color(0.75f, 0, 0), true};
    v.favoriteModes[5].segments = {std::make_shared<gm::LiveControlSegment>(Color(0, 1, 0), 40, 1),
                                   std::make_shared<gm::LiveControlSegment>(Color(1, 1, 0), 44, 6)};
    v.favoriteModes[5].used = true;

    // Loads into a fresh object, so a value that differs from the defaults can only have come from
    // the saved text.
    LiveControlVariables read;
    read.load(wrap(v.save()));
    EXPECT_EQ(read.brightness, 2);
    EXPECT_TRUE(read.compactView);
    EXPECT_EQ(read.ABmode, 2);
    // The current segment follows from the loaded AB mode and must be the reader's own B, hence
    // the comparison of pointers.
    EXPECT_EQ(read.getCurrentSegment(), read.segmentB);
    // Dereferenced on both sides to compare the contents; the two objects hold different segments,
    // so their pointers could not match.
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
    // Without a "liveControl" object there is nothing to read, and the fresh values stay, the
    // built-in favourites included.
    v.load(JsonTree::parse(R"({"other": 1})"));
    EXPECT_EQ(v.brightness, 5);
    EXPECT_TRUE(v.favoriteColors[0].used);

    // B gets a colour that is not its default. The array below has an entry for A alone, so the
    // grey must still be there after loading; a reset to the default would show.
    v.segmentB->color = Color(0.5f, 0.5f, 0.5f);
    v.load(JsonTree::parse(R"({"liveControl": {"currentAB": [{"r": 1, "mode": 40}]}})"));
    EXPECT_EQ(v.segmentA->color, Color(1, 0, 0)); // missing components are 0
    EXPECT_EQ(v.segmentA->mode, 40);
    // An entry that is present sets the whole segment, so its absent speed is read as 0, whereas
    // keys absent one level up leave their field alone.
    EXPECT_EQ(v.segmentA->speed, 0);
    EXPECT_EQ(v.segmentB->color, Color(0.5f, 0.5f, 0.5f));
    EXPECT_EQ(v.brightness, 5);
    EXPECT_FALSE(v.compactView);
}

TEST(LiveControlVariables, OutOfRangeValuesAreBroughtIntoRange) {
    // The capture has to be in place before load() runs, since the message checked further down is
    // logged during loading.
    platform::LogCaptureSink::Scope capture;
    LiveControlVariables v;
    v.load(JsonTree::parse(R"({"liveControl": {
        "ABmode": 7, "brightness": 9, "compactView": "x",
        "currentAB": [{"r": 1.5, "g": -0.5, "b": "y", "mode": 60, "speed": -3}],
        "favoriteColors": [{"id": 25, "r": 1, "g": 1, "b": 1}, {"id": -1, "r": 1, "g": 1, "b": 1},
                           {"r": 0, "g": 0, "b": 0}, {"id": 15, "r": 2, "g": 0.5, "b": 0}],
        "favoriteModes": [{"id": 3}, {"id": 4, "segments": []}, {"id": 30, "segments": [{"r": 1}]}]}})"));
    // Mode 7 ends as 0, and the state must still have a current segment to edit.
    EXPECT_EQ(v.ABmode, 0);
    ASSERT_NE(v.getCurrentSegment(), nullptr);
    // Brightness 9 ends as 5. That is also the fresh value, so this check alone does not tell
    // limiting from falling back to the default.
    EXPECT_EQ(v.brightness, 5);
    EXPECT_FALSE(v.compactView);
    // Red 1.5 is limited to 1 and green -0.5 to 0, while the text given for blue counts as 0.
    // Below, mode 60 becomes 45 and speed -3 becomes 0.
    EXPECT_EQ(v.segmentA->color, Color(1, 0, 0));
    EXPECT_EQ(v.segmentA->mode, 45);
    EXPECT_EQ(v.segmentA->speed, 0);
    // Matched letter for letter against the logged message, spelling included.
    EXPECT_TRUE(capture->contains("Failed to read atribute in "));
    // Of the favourite colours listed, only id 15 may fill a slot from 10 on. Ids 25 and -1 lie
    // outside the 20 slots, and the entry without an id must not land here either.
    for (std::size_t i = 10; i < 20; ++i)
        EXPECT_EQ(v.favoriteColors[i].used, i == 15) << i;
    EXPECT_EQ(v.favoriteColors[15].color, Color(1, 0.5f, 0));
    // None of the three favourite modes is usable: one has no segments key, one an empty array,
    // and id 30 lies past the last slot.
    for (const gm::FavoriteModeSlot& slot : v.favoriteModes)
        EXPECT_FALSE(slot.used);
}

} // namespace

namespace {

using gm::LiveControlSegment;
using Segments = std::vector<std::shared_ptr<LiveControlSegment>>;

// A segment's text is its colour as six hex digits, then "e" with the effect, then "s" with the
// speed. The numbered effects in the table are written in base 8 with two digits: 13 is 1*8+5 and
// gives "15", 39 is 4*8+7 and gives "47", 0 gives "00". Modes 40 to 45 have letter codes instead.
TEST(LiveProgramText, SegmentText) {
    // NaN compares false with any bound, so a limiter made of plain comparisons could let it
    // through; the last case expects it to be written as 00.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        Color color;
        int mode, speed;
        std::string text;
    };
    const Case cases[] = {
        {Color(1, 0, 0), 13, 3, "c0xff0000e15s3"},
        {Color(0, 0, 1), 45, 7, "c0x0000ffeCO"},          // the steady colour writes no speed
        {Color(0.5f, 0.001f, 1), 8, 0, "c0x8000ffe10s0"}, // 127.5 goes up, 0.255 down; speed 0 written
        {Color(0, 0.5f, 1), 42, 7, "c0x0080ffePUs7"},
        {Color(0, 0, 0), 0, 1, "c0x000000e00s1"},
        {Color(0, 0, 0), 39, 2, "c0x000000e47s2"},
        {Color(0, 0, 0), 40, 0, "c0x000000eDOs0"},
        {Color(0, 0, 0), 41, 0, "c0x000000eSTs0"},
        {Color(0, 0, 0), 43, 0, "c0x000000eFAs0"},
        {Color(0, 0, 0), 44, 0, "c0x000000eFLs0"},
        // Outside 0..1 the components are clamped, so the colour keeps its six digits.
        {Color(1.5f, -0.5f, nan), 45, 0, "c0xff0000eCO"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LiveControlSegment(c.color, c.mode, c.speed).getProgramText(), c.text) << c.text;
}

TEST(LiveProgramText, StateText) {
    LiveControlVariables fresh;
    // In mode 0 both headers come first and the one current segment follows them. The blue of A
    // gives 0000ff, mode 45 gives CO without a speed, and brightness 5 ends the text as b5.
    EXPECT_EQ(fresh.getProgramText(), "mM*B!0*A!0c0x0000ffeCOb5");

    LiveControlVariables v;
    v.setABmode(1);
    *v.segmentA = LiveControlSegment(Color(1, 0, 0), 13, 3);
    *v.segmentB = LiveControlSegment(Color(0, 0.5f, 1), 42, 7);
    v.brightness = 2;
    // In AB mode each header is followed directly by its own segment, A before B, and the
    // brightness comes once at the end.
    EXPECT_EQ(v.getProgramText(), "mA*A!0c0xff0000e15s3*B!0c0x0080ffePUs7b2");
    v.setABmode(2); // editing B writes the same two halves
    EXPECT_EQ(v.getProgramText(), "mA*A!0c0xff0000e15s3*B!0c0x0080ffePUs7b2");
    v.setABmode(0); // continues with B
    EXPECT_EQ(v.getProgramText(), "mM*B!0*A!0c0x0080ffePUs7b2");
}

TEST(LiveProgramText, FavouriteSetUps) {
    const auto red = std::make_shared<LiveControlSegment>(Color(1, 0, 0), 13, 3);
    const auto green = std::make_shared<LiveControlSegment>(Color(0, 1, 0), 40, 1);
    const auto white = std::make_shared<LiveControlSegment>(Color(1, 1, 1), 45, 0);
    // One row gives the AB mode before the call, the favourite's segments, and then the expected
    // AB mode, text and colours of A and B.
    struct Case {
        int abModeBefore;
        Segments favorite;
        int abModeAfter;
        std::string text;
        Color a, b; // A and B afterwards
    };
    // The colours of an untouched state. A row that expects freshA or freshB says that this half
    // was not written.
    const Color freshA(0, 0, 1), freshB(1, 0, 1);
    const Case cases[] = {
        // Two segments: AB mode 0 becomes 1, 1 and 2 stay; both halves filled.
        {0, {red, green}, 1, "mA*A!0c0xff0000e15s3*B!0c0x00ff00eDOs1b5", red->color, green->color},
        {2, {red, green}, 2, "mA*A!0c0xff0000e15s3*B!0c0x00ff00eDOs1b5", red->color, green->color},
        // One segment: back to AB mode 0, into the half that was being edited.
        {2, {white}, 0, "mM*B!0*A!0c0xffffffeCOb5", freshA, white->color},
        {1, {white}, 0, "mM*B!0*A!0c0xffffffeCOb5", white->color, freshB},
        {0, {white}, 0, "mM*B!0*A!0c0xffffffeCOb5", white->color, freshB},
        // Three (an edited settings file): the brightness alone, nothing changed.
        {2, {red, green, white}, 2, "b5", freshA, freshB},
        {0, {}, 0, "b5", freshA, freshB},
    };
    for (const Case& c : cases) {
        // A new object for each row, because getProgramTextFor() changes the AB mode and the
        // segments. The brightness is left at 5, which is why the expected texts end in b5.
        LiveControlVariables v;
        v.setABmode(c.abModeBefore);
        EXPECT_EQ(v.getProgramTextFor(c.favorite), c.text) << c.text;
        EXPECT_EQ(v.ABmode, c.abModeAfter) << c.text;
        EXPECT_EQ(v.segmentA->color, c.a) << c.text;
        EXPECT_EQ(v.segmentB->color, c.b) << c.text;
        // The state gives the same text as the favourite did.
        if (c.favorite.size() == 1 || c.favorite.size() == 2) {
            // Left out for the other sizes: there the favourite's text is just "b5", while the
            // state's own text still describes its segments.
            EXPECT_EQ(v.getProgramText(), c.text);
        }
    }
    // The favourite's own segments are copied from, never shared.
    LiveControlVariables v;
    // Starting from mode 0, this copies red into A and green into B. Writing to A must then leave
    // the caller's red segment at speed 3.
    v.getProgramTextFor({red, green});
    v.segmentA->speed = 6;
    EXPECT_EQ(red->speed, 3);
}

} // namespace
