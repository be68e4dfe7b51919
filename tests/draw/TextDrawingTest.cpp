#include <algorithm>
#include <string>
#include <vector>

#include "DrawGlTest.h"
#include "core/Draw.h"
#include "core/DrawStack.h"
#include "core/TextLine.h"
#include "platform/Font.h"
#include "platform/TextureFont.h"

using namespace gm;
using lwtest::Canvas;

namespace {

class TextDrawing : public lwtest::DrawGlTest {};

struct Box {
    int x1 = 1 << 20, y1 = 1 << 20, x2 = -1, y2 = -1; // inclusive; x2 < 0 when nothing is lit
};

Box litPixels(const platform::Surface8u& s, int threshold = 100) {
    Box b;
    for (int y = 0; y < s.getHeight(); ++y)
        for (int x = 0; x < s.getWidth(); ++x)
            if (lwtest::pixelAt(s, x, y).r > threshold) {
                b.x1 = std::min(b.x1, x);
                b.y1 = std::min(b.y1, y);
                b.x2 = std::max(b.x2, x);
                b.y2 = std::max(b.y2, y);
            }
    return b;
}

} // namespace

TEST(Utf8, DecodesAndReplacesMalformedBytes) {
    struct Case {
        std::string in;
        std::u32string out;
    };
    const Case cases[] = {
        {"Ab", U"Ab"},
        {"\xC3\xA9t\xC3\xA9", U"\u00E9t\u00E9"},
        {"\xF0\x9F\x98\x80", U"\U0001F600"},
        {"a\xC3", U"a\uFFFD"},                         // truncated
        {"\xC0\xAF", U"\uFFFD\uFFFD"},                 // overlong
        {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},       // surrogate
        {"\xFF" "a", U"\uFFFDa"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::decodeUtf8(c.in), c.out);
}

TEST(FontLoading, MissingOrBrokenFontsThrow) {
    EXPECT_THROW(platform::Font::load("/nonexistent/font.ttf"), std::runtime_error);
    EXPECT_THROW(platform::Font::load(LW_FIXTURE_DIR "/../CMakeLists.txt"), std::runtime_error);
}

TEST_F(TextDrawing, MeasuredSizesAreStableAndGrowWithTextAndSize) {
    const glm::vec2 track = Draw::measureText("Track 1", 13.0f);
    EXPECT_EQ(Draw::measureText("Track 1", 13.0f), track);
    EXPECT_GT(track.x, 30.0f);
    EXPECT_LT(track.x, 60.0f);
    EXPECT_GT(track.y, 13.0f);
    EXPECT_LT(track.y, 20.0f);

    const std::string text = "Track 10 of a show";
    float previous = 0.0f;
    for (size_t n = 1; n <= text.size(); ++n) {
        const float w = Draw::measureText(text.substr(0, n), 13.0f).x;
        EXPECT_GT(w, previous) << "\"" << text.substr(0, n) << "\"";
        previous = w;
    }
    EXPECT_LT(Draw::measureText("Track 1", 10.0f).x, track.x);
    EXPECT_GT(Draw::measureText("Track 1", 18.0f).x, track.x);
    EXPECT_GT(Draw::measureText("Track 1", 18.0f).y, track.y);
}

TEST_F(TextDrawing, TextIsMeasuredInPointsAtEveryContentScale) {
    const glm::vec2 atOne = Draw::measureText("Upload to bank 3", 13.0f);
    DrawStack::onDisplayChange(2.0f);
    EXPECT_EQ(Draw::getFontCacheSize(), 0u);
    EXPECT_EQ(Draw::getFont(13.0f)->getPixelSize(), 26.0f);
    const glm::vec2 atTwo = Draw::measureText("Upload to bank 3", 13.0f);
    EXPECT_NEAR(atTwo.x, atOne.x, 1.5f);
    EXPECT_NEAR(atTwo.y, atOne.y, 1.0f);
}

TEST_F(TextDrawing, FontsAreCachedPerExactSize) {
    Draw::clearFontCache();
    platform::TextureFont* font = Draw::getFont(13.0f);
    EXPECT_EQ(Draw::getFont(13.0f), font);
    EXPECT_NE(Draw::getFont(13.5f), font);
    EXPECT_EQ(Draw::getFontCacheSize(), 2u);
    DrawStack::onDisplayChange(1.0f); // the same scale still empties the cache
    EXPECT_EQ(Draw::getFontCacheSize(), 0u);
    Draw::getFont(13.0f);
    EXPECT_EQ(Draw::getFontCacheSize(), 1u);
}

TEST_F(TextDrawing, EveryCharacterOfTheGlyphSetHasAGlyph) {
    platform::TextureFont* font = Draw::getFont(13.0f);
    for (const platform::GlyphPlacement& p : font->getGlyphPlacements(platform::TextureFont::defaultGlyphSet()))
        EXPECT_NE(font->findGlyph(p.glyphIndex), nullptr) << "glyph " << p.glyphIndex;
    ASSERT_EQ(font->getTextures().size(), 1u);
    EXPECT_EQ(font->getTextures()[0]->getWidth(), 1024);
    EXPECT_GT(font->getAscent(), 10.0f);
}

TEST_F(TextDrawing, CharactersOutsideTheSetAreMeasuredButNotDrawn) {
    DrawStack::push({100, 40}, {0, 0});
    Draw::resetStats();
    Draw::text("a\xC3\x9F" "b", {0, 20}, ColorA(1.0f), 13.0f); // a, sharp s, b
    EXPECT_EQ(Draw::getStats().quads, 2u);
    Draw::text("a b", {0, 20}, ColorA(1.0f), 13.0f); // a space has nothing to draw
    EXPECT_EQ(Draw::getStats().quads, 4u);
    DrawStack::pop();
    EXPECT_GT(Draw::measureText("a\xC3\x9F" "b", 13.0f).x, Draw::measureText("ab", 13.0f).x);

    TextLine line("a\xC3\x9F" "b");
    line.ensureLayout();
    ASSERT_EQ(line.glyphs.size(), 2u);
    EXPECT_GT(line.glyphs[1].position.x - line.glyphs[0].position.x, Draw::measureText("a", 13.0f).x + 3.0f);
}

TEST_F(TextDrawing, GlyphsSitOnTheSnappedBaseline) {
    Canvas canvas(40, 30);
    const auto s = canvas.render([] { Draw::text("H", {10.3f, 20.7f}, ColorA(1.0f), 13.0f); });
    const Box b = litPixels(s);
    ASSERT_GE(b.x2, 0) << "nothing drawn";
    EXPECT_EQ(b.y2, 19);           // bottom row just above the baseline y = 20
    EXPECT_GE(b.y1, 9);            // cap height of about nine pixels
    EXPECT_LE(b.y1, 12);
    EXPECT_GE(b.x1, 10);
    EXPECT_LE(b.x2, 22);
    const auto snapped = canvas.render([] { Draw::text("H", {10.0f, 20.0f}, ColorA(1.0f), 13.0f); });
    EXPECT_EQ(snapped, s);
}

TEST_F(TextDrawing, TextLinesDrawLikeTextAndLayOutOnlyAfterChanges) {
    Canvas canvas(80, 30);
    TextLine line("Menu 4", {5, 20}, ColorA(1, 1, 1, 1), 13.0f);
    const auto direct = canvas.render([] { Draw::text("Menu 4", {5, 20}, ColorA(1.0f), 13.0f); });
    const auto viaLine = canvas.render([&] { Draw::textLine(line, {0, 0}); });
    EXPECT_EQ(viaLine, direct);
    EXPECT_TRUE(line.layoutValid);

    // A marker in the cached layout shows whether it was rebuilt.
    const Area marker(1, 2, 3, 4);
    line.glyphs[0].area = marker;
    line.setColor(ColorA(1, 0, 0, 1));
    line.setPosition({6, 21});
    canvas.render([&] { Draw::textLine(line, {0, 0}); });
    EXPECT_EQ(line.glyphs[0].area, marker);

    line.setText("Menu 5");
    EXPECT_FALSE(line.layoutValid);
    canvas.render([&] { Draw::textLine(line, {0, 0}); });
    EXPECT_NE(line.glyphs[0].area, marker);

    // A new content scale re-lays once, at twice the pixels.
    const float endAtOne = line.glyphs.back().position.x;
    line.glyphs[0].area = marker;
    DrawStack::onDisplayChange(2.0f);
    canvas.render([&] { Draw::textLine(line, {0, 0}); });
    EXPECT_NE(line.glyphs[0].area, marker);
    EXPECT_EQ(line.layoutScale, 2.0f);
    EXPECT_NEAR(line.glyphs.back().position.x, 2.0f * endAtOne, 3.0f);
    line.glyphs[0].area = marker;
    canvas.render([&] { Draw::textLine(line, {0, 0}); });
    EXPECT_EQ(line.glyphs[0].area, marker);

    TextLine empty;
    Draw::resetStats();
    Draw::textLine(empty, {0, 0});
    EXPECT_EQ(Draw::getStats().quads, 0u);
    EXPECT_FALSE(empty.layoutValid);
}

TEST_F(TextDrawing, MultilineTextMeasuresTheWidestLine) {
    const glm::vec2 single = Draw::measureText("ab", 13.0f);
    const glm::vec2 two = Draw::measureMultilineText("ab\ncd", 13.0f);
    const glm::vec2 whole = Draw::measureText("ab\nc_", 13.0f);
    EXPECT_EQ(two, glm::vec2(std::max(single.x, whole.x), whole.y));
    EXPECT_NEAR(two.y, 2.0f * single.y, 0.01f);

    const glm::vec2 wide = Draw::measureMultilineText("a much longer first line\nok", 13.0f);
    EXPECT_EQ(wide.x, Draw::measureText("a much longer first line", 13.0f).x);
    // A trailing line break is measured as a stand-in character, not as a third line.
    EXPECT_EQ(Draw::measureMultilineText("ab\n", 13.0f), Draw::measureText("ab_", 13.0f));
}
