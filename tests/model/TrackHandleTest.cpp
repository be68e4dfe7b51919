/*
 * Checks the header box of a track group: its size and position, the name it shows, its colours
 * and when it is drawn. The handle works through pointers to the group's bounds, the timeline view
 * and the name, and keeps its own copy of the text it displays. Drawing is checked against a
 * recorder that collects shapes and texts and can dictate the measured text width.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LaneTestSupport.h"
#include "core/OptionsKey.h"
#include "model/DeviceConfig.h"
#include "model/TrackHandle.h"

using namespace gm;

namespace {

// The handle takes the addresses of the three members above it and shows the name from the start,
// so they must be declared, and thus constructed, before it.
class TrackHandleTest : public ::testing::Test {
protected:
    Rectf bounds{300.0f, 120.0f, 1200.0f, 200.0f};
    Rectf timelineView{200.0f, 30.0f, 1200.0f, 800.0f};
    std::string name = "Left poi";
    TrackHandle handle{&bounds, &timelineView, &name};
};

} // namespace

// The box starts at the upper left corner of the bounds, 100 wide and 15 high, with a label box 27
// wide at its left end. The first render request is pending from construction and is used up by
// asking.
TEST_F(TrackHandleTest, StartsAtTheGroupCornerWithItsName) {
    EXPECT_EQ(handle.getRect(), Rectf(300.0f, 120.0f, 400.0f, 135.0f));
    EXPECT_EQ(handle.getLabelRect(), Rectf(300.0f, 120.0f, 327.0f, 135.0f));
    EXPECT_EQ(handle.getDisplayedName(), "Left poi");
    EXPECT_TRUE(handle.getFocusGroup());
    EXPECT_FALSE(handle.isEditing());
    EXPECT_TRUE(handle.newRender());
    EXPECT_FALSE(handle.newRender());
}

// The width is the whole part of the text width plus 37, but at least 100. So 63.9 gives 63 + 37 =
// 100, 64 gives 101 and 200.5 gives 237.
TEST_F(TrackHandleTest, WidthFollowsTheMeasuredName) {
    lwtest::ScopedRecordingDraw draw;
    struct Case {
        float textWidth;
        float width;
    };
    for (const Case c : {Case{10.0f, 100.0f}, Case{63.9f, 100.0f}, Case{64.0f, 101.0f}, Case{200.5f, 237.0f}}) {
        draw->textWidth = c.textWidth;
        handle.resizeToName();
        EXPECT_EQ(handle.getRect().getWidth(), c.width) << c.textWidth;
        EXPECT_EQ(handle.getRect().getHeight(), 15.0f);
        EXPECT_EQ(handle.getRect().getUpperLeft(), glm::vec2(300.0f, 120.0f)) << "the corner stays";
    }
    // Moving keeps the last measured width of 237, so the right edge lands at 10 + 237 = 247.
    handle.setPosition({10.0f, 20.0f});
    EXPECT_EQ(handle.getRect(), Rectf(10.0f, 20.0f, 247.0f, 35.0f));
    EXPECT_EQ(handle.getLabelRect(), Rectf(10.0f, 20.0f, 37.0f, 35.0f));
}

// Changing the string behind the pointer has no effect on the shown text until updateName() copies
// it and asks for a render.
TEST_F(TrackHandleTest, NameChangesShowAfterUpdateName) {
    handle.newRender();
    name = "A much longer name for the right poi";
    EXPECT_EQ(handle.getDisplayedName(), "Left poi");
    handle.updateName();
    EXPECT_EQ(handle.getDisplayedName(), name);
    EXPECT_TRUE(handle.newRender());
}

TEST_F(TrackHandleTest, DeviceLabelAndColoursComeFromTheDeviceFamily) {
    struct Case {
        DeviceTypeId type;
        std::string label;
        Color active, selected, hover;
    };
    const std::vector<Case> cases = {
        {136, "136", {0.0f, 0.4f, 0.67f}, {0.0f, 0.36f, 0.6f}, {0.0f, 0.33f, 0.53f}},
        {2, "ZO", {0.6f, 0.02f, 0.49f}, {0.5f, 0.02f, 0.49f}, {0.45f, 0.02f, 0.3f}},
        {6, "224", {0.0f, 0.58f, 0.56f}, {0.0f, 0.5f, 0.5f}, {0.0f, 0.45f, 0.42f}},
        {3, "100", {0.902f, 0.406f, 0.0f}, {0.855f, 0.351f, 0.0f}, {0.789f, 0.316f, 0.0f}},
        {DeviceConfig::TYPE_DEFAULT, "200", {0.38f, 0.38f, 0.38f}, {0.33f, 0.33f, 0.33f}, {0.3f, 0.3f, 0.3f}},
    };
    // The neutral colour used before a configuration has been set.
    EXPECT_EQ(handle.getActiveColor(), Color(0.159f, 0.159f, 0.159f));
    for (const Case& c : cases) {
        // Uses up any earlier request, so the check at the end of the loop proves that setting the
        // configuration asks for a render.
        handle.newRender();
        handle.setDeviceConfig(DeviceConfig(c.type));
        EXPECT_EQ(handle.getDeviceLabel(), c.label) << c.type;
        EXPECT_EQ(handle.getActiveColor(), c.active) << c.type;
        EXPECT_EQ(handle.getSelectedColor(), c.selected) << c.type;
        EXPECT_EQ(handle.getHoverColor(), c.hover) << c.type;
        EXPECT_TRUE(handle.newRender());
    }
}

// For the background, active wins over selected, selected over hovered, and hovered over idle. The
// label box stays dark unless the handle is hovered, and then takes the background's colour: a
// selected, hovered handle shows the selected colour in both.
TEST_F(TrackHandleTest, DrawsTheBackgroundOfItsStateAndTheLabelBox) {
    handle.setDeviceConfig(DeviceConfig(136));
    const Color idle(0.2421f, 0.2421f, 0.2578f);
    struct Case {
        bool selected, active, hovered;
        Color background, label;
    };
    const std::vector<Case> cases = {
        {false, false, false, idle, Color(0.0f)},
        {true, false, false, handle.getSelectedColor(), Color(0.0f)},
        {true, true, false, handle.getActiveColor(), Color(0.0f)},
        {false, true, false, handle.getActiveColor(), Color(0.0f)},
        {false, false, true, handle.getHoverColor(), handle.getHoverColor()},
        {true, false, true, handle.getSelectedColor(), handle.getSelectedColor()},
    };
    for (const Case& c : cases) {
        lwtest::ScopedRecordingDraw draw;
        handle.setHovered(c.hovered);
        handle.drawHandle(c.selected, c.active);
        // The indices below rely on there being two shapes, with the background first and the
        // label box on top of it.
        ASSERT_EQ(draw->shapes.size(), 2u);
        EXPECT_EQ(draw->shapes[0].rect, handle.getRect());
        EXPECT_EQ(draw->shapes[0].colour, ColorA(c.background, 1.0f)) << c.selected << c.active << c.hovered;
        EXPECT_EQ(draw->shapes[1].rect, handle.getLabelRect());
        EXPECT_EQ(draw->shapes[1].colour, ColorA(c.label, 1.0f)) << c.selected << c.active << c.hovered;
        EXPECT_EQ(draw->texts, (std::vector<std::string>{"Left poi", "136"}));
    }
}

TEST_F(TrackHandleTest, NothingIsDrawnOutsideTheTimelineView) {
    lwtest::ScopedRecordingDraw draw;
    // At x 100 the box still reaches the view's left edge at 200, so it is the y of 900, below the
    // view's end at 800, that hides it.
    handle.setPosition({100.0f, 900.0f});
    EXPECT_FALSE(handle.isVisible());
    handle.drawHandle(true, true);
    EXPECT_TRUE(draw->shapes.empty());
    handle.setPosition({150.0f, 800.0f}); // touching the view's edge counts
    EXPECT_TRUE(handle.isVisible());
}

// The label box lights up when the options show the track panel and the group is both selected and
// active. Each further row breaks at least one of these conditions.
TEST_F(TrackHandleTest, TheActiveGroupsLabelBoxIsLitWhileTheOptionsShowTheTrackPanel) {
    handle.setDeviceConfig(DeviceConfig(136));
    struct Case {
        int optionsKey;
        bool selected, active;
        Color label;
    };
    const std::vector<Case> cases = {
        {trackOptionsKey, true, true, handle.getActiveColor()},
        {trackOptionsKey, true, false, Color(0.0f)},
        {2, true, true, Color(0.0f)},
        {0, false, true, Color(0.0f)},
    };
    for (const Case& c : cases) {
        lwtest::ScopedRecordingDraw draw;
        currentOptionsKey = c.optionsKey;
        handle.drawHandle(c.selected, c.active);
        ASSERT_EQ(draw->shapes.size(), 2u);
        EXPECT_EQ(draw->shapes[1].colour, ColorA(c.label, 1.0f)) << c.optionsKey << c.selected << c.active;
    }
    // The key is global, and the background test expects a dark label box for a group that is
    // selected and active.
    currentOptionsKey = 0;
}

// Shortening changes the displayed text and leaves the name alone until commitName() writes it
// back. The cut must not fall inside the three-byte sign, as that would leave invalid UTF-8, so
// the whole sign goes and the dots follow the 19 digits.
TEST_F(TrackHandleTest, WithoutAnEditorTheCommittedNameShowsShortened) {
    name = "0123456789012345678\xE2\x82\xAC!"; // the sign covers bytes 19 to 21
    handle.updateName();
    EXPECT_EQ(handle.getDisplayedName(), name);
    EXPECT_FALSE(handle.getEditor());
    handle.shortenDisplayedName();
    EXPECT_EQ(handle.getDisplayedName(), "0123456789012345678...");
    EXPECT_EQ(name, "0123456789012345678\xE2\x82\xAC!");
    EXPECT_EQ(handle.commitName(), "0123456789012345678...");
    EXPECT_EQ(name, "0123456789012345678...") << "the shown text becomes the name";
}
