/*
 * Renders FormatedText through FormatedPage into an off-screen image and finds the text by its lit
 * pixels, since the page is checked by what it draws. The helpers reduce an image to the tops of
 * its text rows or to its leftmost lit column, and the tests compare those with sizes from
 * Draw::measureText. The last test draws nothing and checks how the page notices edits to the text
 * it points to.
 */
#include <functional>
#include <memory>
#include <vector>

#include "UiGlTest.h"
#include "core/Draw.h"
#include "ui/FormatedPage.h"
#include "ui/PictureCache.h"

using namespace gm;
using namespace lwtest;

namespace {

bool lit(const platform::Surface8u& s, int x, int y) {
    const Rgba p = pixelAt(s, x, y);
    // The three channels are added, so the limit is 200 out of 765 and faint edge pixels do not
    // count.
    return p.r + p.g + p.b > 200;
}

// The first rows of each band of rows holding lit pixels, top to bottom.
std::vector<int> bandTops(const platform::Surface8u& s) {
    std::vector<int> tops;
    bool previous = false;
    for (int y = 0; y < int(s.getHeight()); ++y) {
        bool any = false;
        for (int x = 0; x < int(s.getWidth()) && !any; ++x) any = lit(s, x, y);
        // A band starts where a lit row follows an unlit one: lit rows 5 to 9 and 25 to 29 give 5
        // and 25. Text that touches row 0 counts too, since previous starts as false.
        if (any && !previous) tops.push_back(y);
        previous = any;
    }
    return tops;
}

int leftmostLit(const platform::Surface8u& s) {
    // Columns form the outer loop, so the first hit is the leftmost one. An empty image gives -1.
    for (int x = 0; x < int(s.getWidth()); ++x)
        for (int y = 0; y < int(s.getHeight()); ++y)
            if (lit(s, x, y)) return x;
    return -1;
}

class FormatedPageTest : public UiGlTest {
protected:
    platform::Surface8u render(FormatedText& text, const glm::vec2& margin = {10, 10}) {
        FormatedPage page(area, area, margin, &text);
        return screen.frame([&] {
            page.draw();
            // Queued drawing has to be sent out inside the frame, before the image is read back.
            Draw::flush();
        });
    }
    Screen screen{400, 300};
    Rectf area{0, 0, 400, 300};
};

} // namespace

TEST_F(FormatedPageTest, LinesBreakAtNewlinesAndParagraphsContinueTheCursor) {
    FormatedText three;
    three.addText("HH\nHH\nHH", 0);
    const auto tops = bandTops(render(three));
    ASSERT_EQ(tops.size(), 3u);
    EXPECT_EQ(tops[1] - tops[0], 20);
    EXPECT_EQ(tops[2] - tops[1], 20);
    // The first baseline lies one measured text height below the area's top (margin 10).
    const float height = Draw::measureText("HH\n", 13).y;
    const float capHeight = Draw::measureText("HH", 13).y;
    // The tolerance is a whole capital height, so this checks only the rough position of the first
    // line.
    EXPECT_NEAR(tops[0], 10 + height - capHeight, capHeight);

    FormatedText spaced;
    spaced.addStyledText("HH", 0, 13, 30, 0);
    spaced.addSpace(85);
    spaced.addText("HH", 0);
    const auto spacedTops = bandTops(render(spaced));
    ASSERT_EQ(spacedTops.size(), 2u);
    // The second text starts lower by the first paragraph's spacing of 30 plus the 85 of the added
    // space, 115 in all.
    EXPECT_EQ(spacedTops[1] - spacedTops[0], 30 + 85); // the blank line draws nothing visible
}

TEST_F(FormatedPageTest, AlignmentAndOffsetPlaceEachLineInTheArea) {
    FormatedText left, centred, right, shifted;
    left.addText("HHHH", 0);
    centred.addText("HHHH", 2);
    right.addText("HHHH", 1);
    shifted.addStyledText("HHHH", 2, 13, 20, 25);
    // The other positions are compared with this one, so the small gap before the first glyph
    // cancels out.
    const int x0 = leftmostLit(render(left));
    const float w = Draw::measureText("HHHH", 13).x;
    const float areaWidth = 400 - 2 * 10;
    // Alignment 2 leaves half of the free width on the left, alignment 1 all of it, and an offset
    // of 25 is added after centring.
    EXPECT_NEAR(leftmostLit(render(centred)) - x0, (areaWidth - w) * 0.5f, 1.0f);
    EXPECT_NEAR(leftmostLit(render(right)) - x0, areaWidth - w, 1.0f);
    EXPECT_NEAR(leftmostLit(render(shifted)) - x0, (areaWidth - w) * 0.5f + 25, 1.0f);
}

TEST_F(FormatedPageTest, PicturesAreDrawnFromTheTableAndLoadedOnce) {
    // The cache is shared between tests and has to be empty for the counts below to mean anything.
    PictureCache::release();
    FormatedText text;
    text.images.push_back({2, 2, {0, 100}, {60, 60}});
    // The table runs from 0 to 12, so 13 and -1 are the nearest ids outside it.
    text.images.push_back({13, 0, {0, 0}, {50, 50}});
    text.images.push_back({-1, 0, {0, 200}, {50, 50}});
    const auto frame = render(text);
    // Centred in the 380-point area from x = 10: 170 .. 230, y 110 .. 170.
    int litInside = 0, litOutside = 0;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x) {
            const bool inside = x >= 170 && x < 230 && y >= 110 && y < 170;
            (inside ? litInside : litOutside) += lit(frame, x, y) ? 1 : 0;
        }
    EXPECT_GT(litInside, 100);
    EXPECT_EQ(litOutside, 0); // ids 13 and -1 draw nothing
    EXPECT_EQ(PictureCache::size(), 1u);
    EXPECT_TRUE(PictureCache::isCached("ufwimgSuccess.png"));

    // A copied text and a new page must find the picture already cached, so the count stays at 1.
    FormatedText again = text;
    render(again);
    render(text);
    EXPECT_EQ(PictureCache::size(), 1u);
    for (int id = 0; id <= 12; ++id) {
        ASSERT_NE(FormatedPage::pictureAsset(id), nullptr);
        EXPECT_TRUE(PictureCache::get(FormatedPage::pictureAsset(id))) << id; // every table picture exists
    }
}

TEST_F(FormatedPageTest, NewRenderIsTrueOnceAfterEachChange) {
    FormatedText text;
    text.addText("one", 0);
    text.images.push_back({3, 2, {0, 140}, {51, 50}});
    FormatedPage page(area, area, {0, 0}, &text);
    // A new page takes the text as it stands as its starting point, so nothing counts as changed
    // yet.
    EXPECT_FALSE(page.newRender());

    // The edits build on each other in order: pop_back removes the paragraph that addSpace has
    // just added, and the last edit empties the text.
    const std::vector<std::function<void(FormatedText&)>> changes = {
        [](FormatedText& t) { t.paragraphs[0].text = "two"; },
        [](FormatedText& t) { t.paragraphs[0].alignment = 1; },
        [](FormatedText& t) { t.paragraphs[0].fontSize = 18; },
        [](FormatedText& t) { t.paragraphs[0].spacing = 30; },
        [](FormatedText& t) { t.paragraphs[0].offset = 4; },
        [](FormatedText& t) { t.addSpace(10); },
        [](FormatedText& t) { t.paragraphs.pop_back(); },
        [](FormatedText& t) { t.images[0].pictureId = 2; },
        [](FormatedText& t) { t.images[0].alignment = 0; },
        [](FormatedText& t) { t.images[0].offset.y = 20; },
        [](FormatedText& t) { t.images[0].size.x = 40; },
        [](FormatedText& t) { t = FormatedText(); },
    };
    for (size_t i = 0; i < changes.size(); ++i) {
        changes[i](text);
        EXPECT_TRUE(page.newRender()) << "change " << i;
        // The first call has stored the new state, so a second call without an edit must report no
        // change.
        EXPECT_FALSE(page.newRender()) << "change " << i;
    }
    // Colours are not compared.
    text.addText("x", 0);
    // Uses up the change made by addText, so that the colour is the one difference left to test.
    page.newRender();
    text.paragraphs[0].color = Color(1, 0, 0);
    EXPECT_FALSE(page.newRender());
}
