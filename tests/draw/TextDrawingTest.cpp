/*
 * Follows text from UTF-8 decoding through font loading, measuring and glyph layout to the pixels
 * drawn. Tests either render into a small canvas and look for lit pixels, or count the quads in
 * the Draw statistics. Fonts come from a cache in Draw that a display change empties, so the
 * checks on caching and content scale depend on the order of those calls. The closing test reads a
 * font's texture back from GL, level by level.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "DrawGlTest.h"
#include "core/Draw.h"
#include "core/DrawStack.h"
#include "core/TextLine.h"
#include "platform/Font.h"
#include "platform/Gl.h"
#include "platform/TextureFont.h"

using namespace gm;
using lwtest::Canvas;

namespace {

class TextDrawing : public lwtest::DrawGlTest {};

struct Box {
    // Starts inside out, so the first lit pixel sets all four edges through min and max: a lone
    // pixel at 5, 7 gives 5, 7, 5, 7.
    int x1 = 1 << 20, y1 = 1 << 20, x2 = -1, y2 = -1; // inclusive; x2 < 0 when nothing is lit
};

// Looks at red alone, which is enough for the white text drawn here. Faint edge pixels at or below
// the threshold do not count, so the box holds the solid part of the glyphs.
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
    // A rejected sequence gives one U+FFFD per byte, not one for the whole: ED A0 80 becomes
    // three. Decoding then goes on with the next byte, so the a after FF survives.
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
    // This path names a text file rather than a font, so it aims at a failure in reading the
    // content instead of in opening the file.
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
    // Each prefix must be strictly wider than the one before it. That includes the prefixes ending
    // in a space, whose advance counts although it draws nothing.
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
    // The cached fonts were made for the old scale, so they are dropped; the next request for 13
    // points makes a font of 13 * 2 = 26 pixels.
    DrawStack::onDisplayChange(2.0f);
    EXPECT_EQ(Draw::getFontCacheSize(), 0u);
    EXPECT_EQ(Draw::getFont(13.0f)->getPixelSize(), 26.0f);
    const glm::vec2 atTwo = Draw::measureText("Upload to bank 3", 13.0f);
    // Sizes come back in points, so doubling the font's pixels must not double them. The tolerance
    // allows for small differences between the two pixel sizes.
    EXPECT_NEAR(atTwo.x, atOne.x, 1.5f);
    EXPECT_NEAR(atTwo.y, atOne.y, 1.0f);
}

TEST_F(TextDrawing, FontsAreCachedPerExactSize) {
    // Emptied first, so that the count of two below covers just the sizes asked for here.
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
    // Placements turn the characters into glyph indices, and findGlyph looks those up among the
    // glyphs the font holds. A null here would mean a character of the set that cannot be drawn.
    for (const platform::GlyphPlacement& p : font->getGlyphPlacements(platform::TextureFont::defaultGlyphSet()))
        EXPECT_NE(font->findGlyph(p.glyphIndex), nullptr) << "glyph " << p.glyphIndex;
    ASSERT_EQ(font->getTextures().size(), 1u);
    EXPECT_EQ(font->getTextures()[0]->getWidth(), 1024);
    EXPECT_GT(font->getAscent(), 10.0f);
}

TEST_F(TextDrawing, CharactersOutsideTheSetAreMeasuredButNotDrawn) {
    DrawStack::push({100, 40}, {0, 0});
    Draw::resetStats();
    // The literal is split because a hex escape takes in all hex digits that follow it: without
    // the split, the b would become part of the escape.
    Draw::text("a\xCE\xB1" "b", {0, 20}, ColorA(1.0f), 13.0f); // a, Greek alpha, b
    EXPECT_EQ(Draw::getStats().quads, 2u);
    Draw::text("a b", {0, 20}, ColorA(1.0f), 13.0f); // a space has nothing to draw
    // The statistics add up since the reset: two quads from the first text and two from this one.
    EXPECT_EQ(Draw::getStats().quads, 4u);
    DrawStack::pop();
    EXPECT_GT(Draw::measureText("a\xCE\xB1" "b", 13.0f).x, Draw::measureText("ab", 13.0f).x);

    TextLine line("a\xCE\xB1" "b");
    line.ensureLayout();
    ASSERT_EQ(line.glyphs.size(), 2u);
    // The skipped alpha has no entry in glyphs but still moves the pen, so b lies further from a
    // than the width of a.
    EXPECT_GT(line.glyphs[1].position.x - line.glyphs[0].position.x, Draw::measureText("a", 13.0f).x + 3.0f);
}

// Names and option labels may hold any printable character of Latin-1; the texts shown use a few
// symbols beyond it. Each is drawn, none is left out as a gap.
TEST_F(TextDrawing, EveryPrintableLatin1CharacterAndTheTextsSymbolsAreDrawn) {
    std::vector<std::string> characters;
    for (int c = 0x21; c <= 0x7E; ++c) characters.push_back(std::string(1, char(c)));
    // Starts after A0, the no-break space, which has nothing to draw; 80 to 9F are control
    // characters.
    for (int c = 0xA1; c <= 0xFF; ++c) {
        if (c == 0xAD) continue; // the soft hyphen shows only where a line breaks
        // Two-byte UTF-8 by hand: for E9, C0 | 3 gives C3 and 80 | 29 gives A9, the bytes of é.
        characters.push_back({char(0xC0 | (c >> 6)), char(0x80 | (c & 0x3F))});
    }
    for (const char* symbol : {"\xE2\x80\x93", "\xE2\x80\xA6", "\xE2\x88\x92", "\xE2\x89\xA4"})
        characters.push_back(symbol); // en dash, ellipsis, minus, at most
    Canvas canvas(30, 30);
    for (const std::string& c : characters) {
        const auto s = canvas.render([&] { Draw::text(c, {8, 20}, ColorA(1.0f), 13.0f); });
        EXPECT_GE(litPixels(s).x2, 0) << "nothing drawn for \"" << c << "\"";
    }

    // The configurator's option label and a user's name, whole.
    const struct {
        std::string text, without; // the text, and the same with a space for the character at stake
    } cases[] = {{"BA|AB", "BA AB"}, {"Sh\xC3\xB6w", "Sh w"}, {"1 \xE2\x89\xA4 2", "1   2"}};
    Canvas line(120, 30);
    auto lit = [](const platform::Surface8u& s) {
        int n = 0;
        for (int y = 0; y < s.getHeight(); ++y)
            for (int x = 0; x < s.getWidth(); ++x) n += lwtest::pixelAt(s, x, y).r > 100;
        return n;
    };
    for (const auto& c : cases) {
        const int whole = lit(line.render([&] { Draw::text(c.text, {5, 20}, ColorA(1.0f), 13.0f); }));
        const int gap = lit(line.render([&] { Draw::text(c.without, {5, 20}, ColorA(1.0f), 13.0f); }));
        // Both texts share all other characters, so the extra lit pixels must come from the one at
        // stake. A glyph left out would give about the same count as the space.
        EXPECT_GT(whole, gap + 5) << c.text;
    }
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
    // 20.7 has to draw like 20 and not 21, so the position is snapped down rather than to the
    // nearest pixel.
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
    // Colour and position are applied when the line is drawn, so changing them must leave the
    // cached glyphs, marker included, as they are.
    line.setColor(ColorA(1, 0, 0, 1));
    line.setPosition({6, 21});
    canvas.render([&] { Draw::textLine(line, {0, 0}); });
    EXPECT_EQ(line.glyphs[0].area, marker);

    // Setting the text just marks the layout as stale; the next draw rebuilds it and so overwrites
    // the marker.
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
    // Glyph positions are kept in pixels, unlike measured sizes, so they double with the scale.
    EXPECT_NEAR(line.glyphs.back().position.x, 2.0f * endAtOne, 3.0f);
    line.glyphs[0].area = marker;
    canvas.render([&] { Draw::textLine(line, {0, 0}); });
    EXPECT_EQ(line.glyphs[0].area, marker);

    TextLine empty;
    Draw::resetStats();
    // An empty line is passed over before any layout is made, so layoutValid stays false after
    // drawing.
    Draw::textLine(empty, {0, 0});
    EXPECT_EQ(Draw::getStats().quads, 0u);
    EXPECT_FALSE(empty.layoutValid);
}

TEST_F(TextDrawing, MultilineTextMeasuresTheWidestLine) {
    const glm::vec2 single = Draw::measureText("ab", 13.0f);
    const glm::vec2 two = Draw::measureMultilineText("ab\ncd", 13.0f);
    // The expected size comes from the text with its last character replaced by an underscore, so
    // cd is measured as c_. That gives the height; the width is the larger of this measure and the
    // first line's.
    const glm::vec2 whole = Draw::measureText("ab\nc_", 13.0f);
    EXPECT_EQ(two, glm::vec2(std::max(single.x, whole.x), whole.y));
    EXPECT_NEAR(two.y, 2.0f * single.y, 0.01f);

    const glm::vec2 wide = Draw::measureMultilineText("a much longer first line\nok", 13.0f);
    EXPECT_EQ(wide.x, Draw::measureText("a much longer first line", 13.0f).x);
    // A trailing line break is measured as a stand-in character, not as a third line.
    EXPECT_EQ(Draw::measureMultilineText("ab\n", 13.0f), Draw::measureText("ab_", 13.0f));
}

namespace {

// The alpha of one level of a texture, row 0 at the top as the font lays its glyphs out.
std::vector<int> alphaOfLevel(const platform::Texture2d& texture, int level, int& width, int& height) {
    // The caller's binding is remembered and put back after the read, so fetching a level does not
    // change which texture is bound.
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glBindTexture(GL_TEXTURE_2D, texture.getId());
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &height);
    std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glBindTexture(GL_TEXTURE_2D, GLuint(previous));
    std::vector<int> alpha(size_t(width) * size_t(height));
    // Rows are taken in reverse: on a page 64 high, row 0 of the result is row 63 of the data
    // read. The + 3 picks alpha out of each RGBA pixel.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            alpha[size_t(y) * size_t(width) + size_t(x)] = rgba[(size_t(height - 1 - y) * size_t(width) + size_t(x)) * 4 + 3];
    return alpha;
}

} // namespace

TEST_F(TextDrawing, AFontPageReachesJustBelowItsGlyphsAndEachSmallerLevelAveragesTheOneAbove) {
    platform::TextureFont* font = Draw::getFont(13.0f);
    ASSERT_EQ(font->getTextures().size(), 1u);
    const platform::Texture2d& page = *font->getTextures()[0];
    int lowest = 0;
    for (const platform::GlyphPlacement& p : font->getGlyphPlacements(platform::TextureFont::defaultGlyphSet()))
        if (const platform::TextureFontGlyph* g = font->findGlyph(p.glyphIndex)) lowest = std::max(lowest, g->area.y2);
    EXPECT_GE(page.getHeight(), lowest);
    EXPECT_LE(page.getHeight(), lowest + 8); // the padding below the last row, not a blank page

    int w0 = 0, h0 = 0;
    std::vector<int> above = alphaOfLevel(page, 0, w0, h0);
    ASSERT_EQ(w0, 1024);
    ASSERT_EQ(h0, page.getHeight());
    int levels = 0, lit = 0;
    // Goes on until both sides are 1, so a side that gets there first stays at 1 while the other
    // is still halved. From a width of 1024 that takes at least ten levels.
    for (int level = 1; w0 > 1 || h0 > 1; ++level) {
        int w = 0, h = 0;
        const std::vector<int> below = alphaOfLevel(page, level, w, h);
        ASSERT_EQ(w, std::max(1, w0 / 2)) << "level " << level;
        ASSERT_EQ(h, std::max(1, h0 / 2)) << "level " << level;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // The clamp matters once a side has shrunk to 1: with h0 = 1, ya and yb are both 0
                // and the same row is counted twice. With an odd height such as 25, the 12 rows
                // below use rows 0 to 23 and row 24 drops out.
                const int xa = std::min(2 * x, w0 - 1), xb = std::min(2 * x + 1, w0 - 1);
                const int ya = std::min(2 * y, h0 - 1), yb = std::min(2 * y + 1, h0 - 1);
                const int sum = above[size_t(ya * w0 + xa)] + above[size_t(ya * w0 + xb)] +
                                above[size_t(yb * w0 + xa)] + above[size_t(yb * w0 + xb)];
                const int got = below[size_t(y * w + x)];
                // The tolerance covers rounding: a sum of 7 gives 1 here by integer division,
                // while a rounded average would be 2.
                ASSERT_NEAR(got, sum / 4, 1) << "level " << level << " at " << x << "," << y;
                // Counts lit pixels, since a blank page would pass all the averaging checks.
                lit += got > 0 ? 1 : 0;
            }
        above = below;
        w0 = w;
        h0 = h;
        levels = level;
    }
    EXPECT_GT(lit, 0);
    GLint maxLevel = 0;
    glBindTexture(GL_TEXTURE_2D, page.getId());
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, &maxLevel);
    glBindTexture(GL_TEXTURE_2D, 0);
    // GL's default maximum level is 1000, so a match shows that it was set to the last level
    // walked above.
    EXPECT_EQ(maxLevel, levels);
}
