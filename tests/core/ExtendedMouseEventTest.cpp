/*
 * Exercises a mouse event that carries a floating-point position of its own and a handled flag on
 * top of the framework event's integer position. The two positions are stored apart, and helper
 * functions that take the base type choose between them.
 */
#include "core/ExtendedMouseEvent.h"

#include <gtest/gtest.h>

using namespace gm;

TEST(ExtendedMouseEvent, StartsUnhandledAtOriginWithoutOwnPosition)
{
    const utils::ExtendedMouseEvent e;
    EXPECT_FALSE(e.isHandled());
    EXPECT_FALSE(e.hasOwnPos());
    EXPECT_EQ(e.getPos(), glm::vec2(0, 0));
    EXPECT_EQ(e.platform::MouseEvent::getPos(), glm::ivec2(0, 0));
}

TEST(ExtendedMouseEvent, EventPosPrefersTheOwnPosition)
{
    const platform::MouseEvent plain({12, 7}, platform::MouseEvent::Left, platform::MouseEvent::Left, 0);

    utils::ExtendedMouseEvent scrolled;
    // The derived setPos hides the base one, so the framework position needs the qualified call.
    scrolled.platform::MouseEvent::setPos({12, 7});
    scrolled.setPos({-40, 7});

    // With no position of its own, this event falls back to the framework's {12, 7}, yet it is not
    // plain: the type of the event decides that, not whether a position was set.
    utils::ExtendedMouseEvent unset;
    unset.platform::MouseEvent::setPos({12, 7});

    struct Case { const platform::MouseEvent* event; glm::vec2 expected; bool plain; };
    const Case cases[] = {
        {&plain, {12, 7}, true},
        {&scrolled, {-40, 7}, false},
        {&unset, {12, 7}, false},
    };
    for (const auto& c : cases) {
        // Seen through the base type, as handlers receive them.
        EXPECT_EQ(utils::getEventPos(*c.event), c.expected);
        EXPECT_EQ(utils::isPlainMouseEvent(*c.event), c.plain);
    }
    EXPECT_EQ(scrolled.getPos(), glm::vec2(-40, 7));
    EXPECT_EQ(scrolled.platform::MouseEvent::getPos(), glm::ivec2(12, 7));  // the framework position stays
}

TEST(ExtendedMouseEvent, CopyKeepsOwnPositionAndHandledFlag)
{
    utils::ExtendedMouseEvent e;
    e.setPos({3, 4});
    e.setHandled();
    const utils::ExtendedMouseEvent copy = e;
    EXPECT_TRUE(copy.isHandled());
    EXPECT_EQ(utils::getEventPos(copy), glm::vec2(3, 4));
}
