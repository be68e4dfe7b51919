/*
 * Checks flipping, area copying and conversion between RGB and RGBA on tiny surfaces. Most
 * pictures are written as text, turned into a surface, changed by the operation and turned back
 * into text, so a failure prints both pictures readably. The text form ignores alpha, which is why
 * the tests about layouts compare raw bytes instead.
 */
#include "platform/SurfaceOps.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using platform::PixelArea;
using platform::Surface8u;

namespace {

// Surfaces drawn as text: one character per pixel, rows separated by '|'; the character
// goes into red, green is always 1 and blue 2, so whole pixels must move together.
Surface8u fromText(const std::string& text, bool alpha = false) {
    // Starts with one empty row so that text without '|' still makes a row. The first row sets the
    // width, and the others must be at least as long: "abc|def" gives 3 x 2.
    std::vector<std::string> rows{""};
    for (char c : text) {
        if (c == '|') rows.emplace_back();
        else rows.back() += c;
    }
    Surface8u s(int(rows[0].size()), int(rows.size()), alpha);
    for (int y = 0; y < s.getHeight(); ++y)
        for (int x = 0; x < s.getWidth(); ++x) s.setPixel(x, y, uint8_t(rows[size_t(y)][size_t(x)]), 1, 2, 99);
    return s;
}

std::string toText(const Surface8u& s) {
    std::string out;
    for (int y = 0; y < s.getHeight(); ++y) {
        if (y) out += '|';
        for (int x = 0; x < s.getWidth(); ++x) {
            const uint8_t* p = s.pixel(x, y);
            // A red value that arrives without its green 1 and blue 2 shows as '?', which reveals
            // a copy that splits pixels. A '.' is accepted with any green and blue.
            out += (p[1] == 1 && p[2] == 2) || p[0] == '.' ? char(p[0]) : '?';
        }
    }
    return out;
}

} // namespace

TEST(ImageOps, FlipsMirrorColumnsAndRows) {
    struct Case {
        const char* in;
        const char* horizontal;
        const char* vertical;
    } cases[] = {
        {"abc|def", "cba|fed", "def|abc"},
        {"abcd|efgh|ijkl", "dcba|hgfe|lkji", "ijkl|efgh|abcd"},
        {"a", "a", "a"},
        {"ab", "ba", "ab"},
        {"a|b", "a|b", "b|a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        // Runs with three and four bytes per pixel, as a flip that steps by the wrong pixel size
        // would mix channels.
        for (bool alpha : {false, true}) {
            Surface8u h = fromText(c.in, alpha);
            platform::flipHorizontal(h);
            EXPECT_EQ(toText(h), c.horizontal);
            Surface8u v = fromText(c.in, alpha);
            platform::flipVertical(v);
            EXPECT_EQ(toText(v), c.vertical);
        }
    }
    Surface8u empty;
    platform::flipHorizontal(empty);
    platform::flipVertical(empty);
    EXPECT_TRUE(empty.empty());
}

TEST(ImageOps, CopyAreaPlacesTheAreaAndClipsToBothSurfaces) {
    const char* src = "abc|def|ghi";
    struct Case {
        const char* what;
        // Left, top, right, bottom, with the last two exclusive: {1, 1, 3, 2} takes columns 1 and
        // 2 of row 1, "ef".
        PixelArea area;
        int x, y;
        const char* result;
    } cases[] = {
        {"whole source inside", {0, 0, 3, 3}, 1, 1, "....|.abc|.def|.ghi"},
        {"part of the source", {1, 1, 3, 2}, 0, 0, "ef..|....|....|...."},
        {"cut at the right and bottom edges", {0, 0, 3, 3}, 2, 2, "....|....|..ab|..de"},
        {"cut at the left and top edges", {0, 0, 3, 3}, -1, -2, "hi..|....|....|...."},
        {"area beyond the source is left out", {2, 2, 6, 6}, 0, 0, "i...|....|....|...."},
        {"area starting left of the source", {-1, 0, 2, 1}, 0, 0, ".ab.|....|....|...."},
        {"entirely outside the destination", {0, 0, 3, 3}, 4, 0, "....|....|....|...."},
        {"empty area", {1, 1, 1, 3}, 0, 0, "....|....|....|...."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Surface8u dst = fromText("....|....|....|....");
        // Cutting the area on the left or top must move the target by the same amount. With {-1,
        // 0, 2, 1} at x 0, column -1 is skipped and "ab" starts at x 1.
        platform::copyArea(fromText(src), c.area, dst, c.x, c.y);
        EXPECT_EQ(toText(dst), c.result);
    }
}

TEST(ImageOps, CopyAreaWithinOneSurfaceHandlesOverlap) {
    struct Case {
        PixelArea area;
        int x, y;
        const char* result;
    } cases[] = {
        {{0, 0, 3, 2}, 1, 1, "abcd|eabc|iefg"}, // down and right
        {{0, 0, 4, 2}, 0, 1, "abcd|abcd|efgh"}, // down
        {{1, 1, 4, 3}, 0, 0, "fghd|jklh|ijkl"}, // up and left
        {{0, 0, 3, 3}, 1, 0, "aabc|eefg|iijk"}, // right within each row
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        Surface8u s = fromText("abcd|efgh|ijkl");
        // Source and target are the same surface, so the copying order matters. Moving rows 0 and
        // 1 down by one from the top would overwrite "efgh" before it is read and give
        // "abcd|abcd|abcd".
        platform::copyArea(s, c.area, s, c.x, c.y);
        EXPECT_EQ(toText(s), c.result);
    }
}

TEST(ImageOps, CopyAreaBetweenLayoutsKeepsColour) {
    Surface8u rgb(2, 1, false);
    rgb.setPixel(0, 0, 10, 20, 30);
    rgb.setPixel(1, 0, 40, 50, 60);
    Surface8u rgba(2, 1, true);
    platform::copyArea(rgb, PixelArea(0, 0, 2, 1), rgba, 0, 0);
    EXPECT_EQ(std::vector<uint8_t>(rgba.getData(), rgba.getData() + 8),
              (std::vector<uint8_t>{10, 20, 30, 255, 40, 50, 60, 255}));

    rgba.setPixel(1, 0, 1, 2, 3, 4);
    Surface8u back(2, 1, false);
    platform::copyArea(rgba, PixelArea(1, 0, 2, 1), back, 0, 0);
    // The alpha of 4 is dropped, and the three zeros show that copying one pixel leaves its
    // neighbour untouched.
    EXPECT_EQ(std::vector<uint8_t>(back.getData(), back.getData() + 6), (std::vector<uint8_t>{1, 2, 3, 0, 0, 0}));
}

TEST(ImageOps, MirrorCopyBesideTheOriginal) {
    // A picture red on the left half and blue on the right, copied beside its mirror image.
    Surface8u pic = fromText("rb|rb");
    Surface8u canvas(4, 2, false);
    platform::copyArea(pic, PixelArea(0, 0, 2, 2), canvas, 0, 0);
    // Flips in place, so the original has to be on the canvas before this.
    platform::flipHorizontal(pic);
    platform::copyArea(pic, PixelArea(0, 0, 2, 2), canvas, 2, 0);
    EXPECT_EQ(toText(canvas), "rbbr|rbbr");
}

TEST(ImageOps, ConvertsBetweenRgbAndRgba) {
    Surface8u rgb(2, 1, false);
    rgb.setPixel(0, 0, 10, 20, 30);
    rgb.setPixel(1, 0, 40, 50, 60);
    Surface8u rgba = platform::toRgba(rgb, 128);
    ASSERT_TRUE(rgba.hasAlpha());
    EXPECT_EQ(std::vector<uint8_t>(rgba.getData(), rgba.getData() + 8),
              (std::vector<uint8_t>{10, 20, 30, 128, 40, 50, 60, 128}));
    EXPECT_EQ(platform::toRgb(rgba), rgb);
    // Converting to the layout a surface already has changes nothing.
    EXPECT_EQ(platform::toRgba(rgba, 7), rgba);
    EXPECT_EQ(platform::toRgb(rgb), rgb);
    EXPECT_TRUE(platform::toRgba(Surface8u()).empty());
}
