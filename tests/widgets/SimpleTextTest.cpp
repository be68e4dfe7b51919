/*
 * Checks a text label inside a 400 by 300 parent: where it is placed, how it follows the string it
 * was given, how it shortens, and how it reacts to the mouse and draws its outline. Labels built
 * from a pointer see a changed string at their next update(). Reading newRender() also clears the
 * request, so the order of those calls matters. Expected sizes come from gm::Draw::measureText,
 * not from constants, so they follow the font in use.
 */
#include <string>

#include "WidgetTestSupport.h"
#include "core/Cursor.h"
#include "core/Draw.h"
#include "widgets/SimpleText.h"

using gm::SimpleText;
using namespace lwtest;

namespace {

class SimpleTextTest : public WidgetTest {
protected:
    SimpleText::Format format(int align, int verticalAlign = 0) {
        return SimpleText::Format({1, 1, 1, 1}, align, verticalAlign, 0, -1, false, false, 13.0f);
    }
};

} // namespace

TEST_F(SimpleTextTest, PlacementByAlignCodes) {
    std::string text = "Label";
    // The height is measured on "0", so the expected value does not depend on which letters the
    // label shows.
    const float w = gm::Draw::measureText(text, 13).x, h = gm::Draw::measureText("0", 13).y;
    struct Case {
        int align, verticalAlign;
        glm::vec2 offset;
        glm::vec2 position;
    };
    // Code 0 adds the offset to the left or top edge, 1 takes offset and text size off the right
    // or bottom edge, and 2 centres first and then adds the offset. With align 1 the text ends at
    // 400 - 12 = 388. Codes outside that range, here 7 and 9, drop the offset and give 0.
    const Case cases[] = {
        {0, 0, {5, 6}, {5, 6}},
        {1, 1, {12, 4}, {400 - 12 - w, 300 - 4 - h}},
        {2, 2, {3, 0.25f}, {200 - w * 0.5f + 3, 150 - h * 0.5f + 0.25f}}, // centred y is not floored
        {7, 9, {3, 3}, {0, 0}},
    };
    for (const Case& c : cases) {
        SimpleText label(parent, clip, c.offset, &text, format(c.align, c.verticalAlign));
        EXPECT_FLOAT_EQ(label.getPosition().x, c.position.x) << c.align;
        EXPECT_FLOAT_EQ(label.getPosition().y, c.position.y) << c.verticalAlign;
        EXPECT_FLOAT_EQ(label.getWidth(), w);
        EXPECT_FLOAT_EQ(label.getHeight(), h);
        EXPECT_FLOAT_EQ(label.getTextPosition().y, label.getRect().y2 - 3) << "baseline 3 px above the bottom";
    }
}

TEST_F(SimpleTextTest, EmptySourceIsAZeroWidthRectAtTheAlignedEdge) {
    std::string empty;
    SimpleText label(parent, clip, {12, 0}, &empty, format(1));
    EXPECT_EQ(label.getWidth(), 0.0f);
    // With no width both edges meet at 400 - 12 = 388.
    EXPECT_EQ(label.getRect().x1, 388.0f);
}

TEST_F(SimpleTextTest, FollowsItsSourceAndGrowsFromItsAlignedEdge) {
    std::string text = "A";
    SimpleText right(parent, clip, {10, 0}, &text, format(1));
    SimpleText centred(parent, clip, {0, 0}, &text, format(2));
    // Uses up the request left from construction, so the check after update() sees only what
    // update() itself asked for.
    right.newRender();
    right.update();
    EXPECT_FALSE(right.newRender()) << "an unchanged source asks for nothing";
    text = "AB";
    right.update();
    centred.update();
    EXPECT_TRUE(right.newRender());
    EXPECT_EQ(right.getDisplayText(), "AB");
    // The right edge stays at 400 - 10 = 390 while the wider text moves the left edge.
    EXPECT_FLOAT_EQ(right.getRect().x2, 390.0f);
    EXPECT_FLOAT_EQ(right.getWidth(), gm::Draw::measureText("AB", 13).x);
    EXPECT_FLOAT_EQ((centred.getRect().x1 + centred.getRect().x2) / 2, 200.0f);
    // Assigning equal text must not cause a redraw: what counts is the content, not the write.
    text = "AB";
    right.update();
    EXPECT_FALSE(right.newRender());
}

TEST_F(SimpleTextTest, ShortensToItsMaximumWidthWithDots) {
    std::string text = "A rather long label that does not fit";
    // Without this the text could fit in 100 px and the shortening would never run.
    ASSERT_GT(gm::Draw::measureText(text, 13).x, 100.0f);
    SimpleText shortened(parent, clip, {0, 0}, &text,
                         SimpleText::Format({1, 1, 1, 1}, 0, 0, 0, 100, false, true, 13.0f));
    const std::string shown = shortened.getDisplayText();
    // Guards the size() - 3 below, which is unsigned and would wrap around for a shorter string.
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(shown.substr(shown.size() - 3), "...");
    EXPECT_LE(gm::Draw::measureText(shown, 13).x, 100.0f);
    // What stands before the dots must be an unchanged beginning of the source.
    EXPECT_EQ(text.compare(0, shown.size() - 3, shown, 0, shown.size() - 3), 0);

    SimpleText whole(parent, clip, {0, 0}, &text, SimpleText::Format({1, 1, 1, 1}, 0, 0, 0, 100, false, false, 13.0f));
    EXPECT_EQ(whole.getDisplayText(), text);

    SimpleText tiny(parent, clip, {0, 0}, &text, SimpleText::Format({1, 1, 1, 1}, 0, 0, 0, 2, false, true, 13.0f));
    EXPECT_EQ(tiny.getDisplayText(), "...") << "when nothing fits the dots alone are shown";
}

TEST_F(SimpleTextTest, FixedTextLabelKeepsItsOwnCopy) {
    auto label = std::make_unique<SimpleText>(parent, clip, glm::vec2(0, 0), std::string("Fixed"), format(0));
    label->update();
    EXPECT_EQ(label->getDisplayText(), "Fixed");
}

TEST_F(SimpleTextTest, MouseOverSetsTheTooltipAndTakesTheMove) {
    std::string text = "Hi";
    SimpleText label(parent, clip, {10, 10}, &text, format(0));
    auto over = mouseAt(11, 12);
    label.mouseMove(over);
    EXPECT_TRUE(over.isHandled());
    EXPECT_EQ(gm::Cursor::getTooltipText(), "");
    // A foreign tooltip is put in place first, so a label that wrongly replaced it would be
    // noticed.
    gm::Cursor::setTooltip("Theirs", gm::Rectf(0, 0, 5, 5));
    auto taken = handled(mouseAt(11, 12));
    label.mouseMove(taken);
    EXPECT_EQ(gm::Cursor::getTooltipText(), "Theirs") << "a move already taken is left alone";
    auto away = mouseAt(300, 300);
    label.mouseMove(away);
    EXPECT_FALSE(away.isHandled());
}

TEST_F(SimpleTextTest, OutlineRunsAroundTheTextRect) {
    Screen screen(120, 40);
    std::string text = "WWW";
    SimpleText label(parent, clip, {20, 10}, &text, SimpleText::Format({1, 1, 1, 1}, 0, 0, 0, -1, true, false, 13));
    auto frame = screen.frame([&] { label.draw(); });
    const gm::Rectf r = label.getRect();
    const Rgba grey = toRgba({0.159f, 0.159f, 0.159f, 1});
    EXPECT_TRUE(pixelNear(frame, int(r.x1 + r.getWidth() / 2), int(r.y1), grey, 3));
    // Three pixels above the top edge, row 7 for a label at y 10, the frame is still black, so the
    // outline does not spread outwards.
    EXPECT_TRUE(pixelNear(frame, int(r.x1 + r.getWidth() / 2), int(r.y1) - 3, {0, 0, 0, 255}));
}
