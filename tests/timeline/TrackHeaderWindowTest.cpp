// Renaming through the timeline window's own event handlers: the window routes the double
// click and the keys to the composition, and on the next frame makes the group that Tab moved
// the editing to the only selected and active one. The headers' texts, read back from the
// window's frame, sit in their boxes, also after undo and redo rebuilt the groups.
#include <gtest/gtest.h>

#include <algorithm>

#include "TimelineWindowTestSupport.h"
#include "core/Draw.h"
#include "model/TrackHandle.h"
#include "platform/KeyCodes.h"
#include "support/PixelChecks.h"

using namespace gm;
using namespace timelinetest;
namespace Key = platform::Key;

TEST_F(TimelineWindowTest, TabInAHeaderCommitsAndTheWindowSelectsTheNextGroup) {
    fillShow(*list, 3, 1, 0, 0, 0);
    list->updateFocusGroup();
    window->resize();
    frames(1);
    const Rectf header = list->getGroup(0)->getHandle()->getRect();
    const glm::ivec2 at(int(header.x1 + 45.0f), int(header.y1 + 7.0f));
    platform::MouseEvent first = press(float(at.x), float(at.y));
    window->mouseDown(first);
    platform::MouseEvent up1 = release(float(at.x), float(at.y));
    window->mouseUp(up1);
    platform::MouseEvent second = press(float(at.x), float(at.y));
    window->mouseDoubleClick(second);
    platform::MouseEvent up2 = release(float(at.x), float(at.y));
    window->mouseUp(up2);
    ASSERT_TRUE(list->getGroup(0)->getHandle()->isEditing());
    for (char c : std::string("Zed")) {
        platform::KeyEvent k = key(c);
        window->keyDown(k);
    }
    platform::KeyEvent tab = key(Key::Tab);
    window->keyDown(tab);
    EXPECT_TRUE(tab.isHandled());
    frames(1);
    EXPECT_EQ(list->getGroup(0)->getName(), "Zed");
    EXPECT_TRUE(list->getGroup(1)->getHandle()->isEditing());
    EXPECT_FALSE(list->getGroup(0)->isSelected());
    EXPECT_TRUE(list->getGroup(1)->isSelected());
    EXPECT_TRUE(list->getGroup(1)->isActive());
    EXPECT_FALSE(list->getGroup(2)->isSelected());
    platform::KeyEvent escape = key(Key::Escape);
    window->keyDown(escape);
    EXPECT_TRUE(escape.isHandled());
    EXPECT_EQ(list->getGroup(1)->getName(), "G1");
    EXPECT_FALSE(list->getGroup(1)->getHandle()->isEditing());
}

// The device label is drawn inside its black box at the header's left end, as read back from
// the window's frame: white text within the box's rows, none in the rows above it.
TEST_F(TimelineWindowTest, TheDeviceLabelSitsInsideItsBox) {
    fillShow(*list, 2, 1, 0, 0, 0);
    window->resize();
    frames(2);
    lwtest::Screen screen(1016, 466);
    const platform::Surface8u frame = screen.frame([&] {
        window->draw();
        Draw::flush();
    });
    auto whiteIn = [&](float x1, float y1, float x2, float y2) {
        int count = 0;
        for (int y = int(y1); y < int(y2); ++y)
            for (int x = int(x1); x < int(x2); ++x) {
                const lwtest::Rgba p = lwtest::pixelAt(frame, x, y);
                if (p.r > 160 && p.g > 160 && p.b > 160) ++count;
            }
        return count;
    };
    for (int g = 0; g < 2; ++g) {
        SCOPED_TRACE(g);
        const TrackHandle& handle = *list->getGroup(unsigned(g))->getHandle();
        ASSERT_EQ(handle.getDeviceLabel(), "136");
        const Rectf box = handle.getLabelRect();
        EXPECT_GT(whiteIn(box.x1, box.y1, box.x2, box.y2), 10) << "the label inside its box";
        EXPECT_EQ(whiteIn(box.x1, box.y1 - 14.0f, box.x2, box.y1), 0) << "nothing of it above the box";
        // Centred: as much of the glyphs' ink above the box's middle as below, give or take a row.
        const float middle = (box.y1 + box.y2) / 2.0f;
        int top = int(box.y2), bottom = int(box.y1);
        for (int y = int(box.y1); y < int(box.y2); ++y)
            if (whiteIn(box.x1, float(y), box.x2, float(y + 1)) > 0) {
                top = std::min(top, y);
                bottom = std::max(bottom, y + 1);
            }
        EXPECT_NEAR((float(top) + float(bottom)) / 2.0f, middle, 2.0f) << "ink from " << top << " to " << bottom;
    }
}

// Undo and redo rebuild the groups with new headers: their names are drawn in their header
// boxes straight away, not where the boxes were before the rebuild.
TEST_F(TimelineWindowTest, GroupNamesStayInTheirHeadersAfterUndoAndRedo) {
    // Taller than the composition, so that the window scrolls the tracks.
    fillShow(*list, 6, 1, 1, 2000, 0);
    list->updateFocusGroup();
    window->resize();
    history->reset();
    auto frame = [&] {
        history->update();
        frames(1);
    };
    frame();
    lwtest::Screen screen(1016, 466);
    auto namesInBoxes = [&](const char* when) {
        SCOPED_TRACE(when);
        const platform::Surface8u shot = screen.frame([&] {
            window->draw();
            Draw::flush();
        });
        auto whiteIn = [&](const Rectf& r) {
            int count = 0;
            for (int y = int(r.y1); y < int(r.y2); ++y)
                for (int x = int(r.x1); x < int(r.x2); ++x) {
                    const lwtest::Rgba p = lwtest::pixelAt(shot, x, y);
                    if (p.r > 160 && p.g > 160 && p.b > 160) ++count;
                }
            return count;
        };
        const Rectf view = window->getCompositionRect();
        int checked = 0;
        for (const TrackGroupRef& group : list->getGroups(false)) {
            const Rectf header = group->getHandle()->getRect();
            if (header.y1 < view.y1 + 30.0f || header.y2 > view.y2) continue;
            ++checked;
            const Rectf name(header.x1 + 31.0f, header.y1, header.x2, header.y2);
            EXPECT_GT(whiteIn(name), 10) << group->getName() << " in its box";
            EXPECT_EQ(whiteIn(Rectf(name.x1, name.y1 - 30.0f, name.x2, name.y1)), 0) << group->getName() << " above it";
        }
        EXPECT_GE(checked, 2);
    };
    namesInBoxes("opened");

    // A click on the lowest shown group's element selects it: one step.
    Rectf lane;
    for (const TrackRef& track : list->getTracks(false))
        if (track->getRect().y2 <= window->getCompositionRect().y2) lane = track->getRect();
    const glm::vec2 at(lane.x1 + 100.0f, (lane.y1 + lane.y2) / 2.0f);
    platform::MouseEvent move = mouse(at.x, at.y);
    window->mouseMove(move);
    platform::MouseEvent down = press(at.x, at.y);
    window->mouseDown(down);
    platform::MouseEvent up = release(at.x, at.y);
    window->mouseUp(up);
    history->noteChanges();
    frame();
    ASSERT_EQ(history->getUndoCount(), 1);

    history->requestUndo();
    frame();
    frame();
    namesInBoxes("after undo");
    history->requestRedo();
    frame();
    frame();
    namesInBoxes("after redo");
}
