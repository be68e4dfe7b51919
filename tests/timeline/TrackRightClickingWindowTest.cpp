// The context menus through the whole timeline window: a right click reaches the composition's
// menu manager through the window's own event handling and opens the menu at the pointer.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ContextMenuTestSupport.h"
#include "TimelineWindowTestSupport.h"
#include "model/TrackHandle.h"

using namespace gm;
using namespace timelinetest;

namespace {

class RightClickWindowTest : public TimelineWindowTest {
protected:
    void TearDown() override {
        Menu::closeOpenMenu();
        TimelineWindowTest::TearDown();
    }
    void rightClick(glm::vec2 p) {
        platform::MouseEvent m = mouse(p.x, p.y);
        window->mouseMove(m);
        platform::MouseEvent d = rightPress(p.x, p.y);
        window->mouseDown(d);
        platform::MouseEvent u = rightRelease(p.x, p.y);
        window->mouseUp(u);
        frames(1);
    }

    MenuWindow appWindow{1016, 466};
};

} // namespace

TEST_F(RightClickWindowTest, HeaderAndEmptySpotOpenTheirMenusAtThePointer) {
    fillShow(*list, 2, 1, 1, 2000, 0);
    window->resize();
    frames(2);
    const Rectf header = list->getGroups(false)[1]->getHandle()->getRect();
    const glm::vec2 onHeader(header.x1 + 10.0f, header.y1 + 7.0f);
    rightClick(onHeader);
    ASSERT_TRUE(Menu::isAnyMenuOpen());
    EXPECT_EQ(labelsOf(*Menu::getOpenMenu()), (std::vector<std::string>{"Change device", "-", "Delete", "Duplicate"}));
    EXPECT_EQ(Menu::getOpenMenu()->getRect().getUpperLeft(), glm::vec2(glm::ivec2(onHeader)));
    EXPECT_TRUE(list->getGroups(false)[1]->isSelected());
    EXPECT_FALSE(list->getGroups(false)[0]->isSelected());
    Menu::closeOpenMenu();

    // Below or above the two short groups the composition's view is empty.
    const Rectf view = window->getCompositionRect();
    glm::vec2 empty(-1.0f, -1.0f);
    for (float y = view.y1 + 1.0f; y < view.y2; y += 1.0f)
        if (!list->isInsideTracks({600.0f, y}) && !list->isOverHandle({600.0f, y})) {
            empty = {600.0f, y};
            break;
        }
    ASSERT_GE(empty.y, 0.0f);
    rightClick(empty);
    ASSERT_TRUE(Menu::isAnyMenuOpen());
    EXPECT_EQ(labelsOf(*Menu::getOpenMenu()).front(), "ZO Device");
}
