// Renaming through the timeline window's own event handlers: the window routes the double
// click and the keys to the composition, and on the next frame makes the group that Tab moved
// the editing to the only selected and active one.
#include <gtest/gtest.h>

#include "TimelineWindowTestSupport.h"
#include "platform/KeyCodes.h"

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
