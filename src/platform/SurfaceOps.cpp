/*
 * Rearranges and converts the pixels of 8-bit surfaces on the CPU. The flips swap bytes within the
 * surface they are given, copyArea clips before it touches a pixel, and the two conversions return
 * a new surface. All rely on tightly packed rows, and none keeps state between calls.
 */
#include "platform/SurfaceOps.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace platform {

void flipHorizontal(Surface8u& surface) {
    const int w = surface.getWidth(), ch = surface.getChannels();
    for (int y = 0; y < surface.getHeight(); ++y)
        for (int a = 0, b = w - 1; a < b; ++a, --b)
            std::swap_ranges(surface.pixel(a, y), surface.pixel(a, y) + ch, surface.pixel(b, y));
}

void flipVertical(Surface8u& surface) {
    const size_t rowBytes = surface.getRowBytes();
    // The indices meet in the middle, so an odd height keeps its centre row: with 5 rows, 0 swaps
    // with 4 and 1 with 3. A height of 0 starts b at -1 and swaps nothing.
    for (int a = 0, b = surface.getHeight() - 1; a < b; ++a, --b)
        std::swap_ranges(surface.pixel(0, a), surface.pixel(0, a) + rowBytes, surface.pixel(0, b));
}

void copyArea(const Surface8u& src, const PixelArea& srcArea, Surface8u& dst, int dstX, int dstY) {
    // Clip in source coordinates: to src, then to dst moved back by the offset.
    const int dx = dstX - srcArea.x1, dy = dstY - srcArea.y1;
    // For example, columns 0 to 4 copied to dstX 8 of a 10 wide dst give dx 8; the second clip
    // ends at 10 - 8 = 2, so columns 0 and 1 land on 8 and 9.
    const PixelArea area = srcArea.clippedTo(PixelArea(0, 0, src.getWidth(), src.getHeight()))
                               .clippedTo(PixelArea(-dx, -dy, dst.getWidth() - dx, dst.getHeight() - dy));
    if (area.isEmpty()) return;
    const int w = area.getWidth(), h = area.getHeight();
    const int sc = src.getChannels(), dc = dst.getChannels();

    if (sc == dc) {
        const size_t bytes = size_t(w) * size_t(sc);
        // Within one surface, copy rows in the order that never reads a row already written.
        const bool upward = &src == &dst && dy > 0;
        for (int r = 0; r < h; ++r) {
            // Moving rows 0 to 2 down by one copies 2 to 3 first, then 1 to 2, then 0 to 1.
            const int y = upward ? area.y2 - 1 - r : area.y1 + r;
            // With dy 0 a row may overlap itself, which memmove allows and memcpy does not.
            std::memmove(dst.pixel(area.x1 + dx, y + dy), src.pixel(area.x1, y), bytes);
        }
        return;
    }
    // Different layouts are different surfaces, so no overlap to care about.
    for (int y = area.y1; y < area.y2; ++y)
        for (int x = area.x1; x < area.x2; ++x) {
            const uint8_t* s = src.pixel(x, y);
            uint8_t* d = dst.pixel(x + dx, y + dy);
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
            if (dc == 4) d[3] = 255;
        }
}

Surface8u toRgba(const Surface8u& src, uint8_t alpha) {
    if (src.hasAlpha()) return src;
    Surface8u out(src.getWidth(), src.getHeight(), true);
    const uint8_t* s = src.getData();
    uint8_t* d = out.getData();
    // Rows have no padding, so one count runs over the whole picture.
    for (size_t n = size_t(src.getWidth()) * size_t(src.getHeight()); n > 0; --n, s += 3, d += 4) {
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
        d[3] = alpha;
    }
    return out;
}

Surface8u toRgb(const Surface8u& src) {
    if (!src.hasAlpha()) return src;
    Surface8u out(src.getWidth(), src.getHeight(), false);
    const uint8_t* s = src.getData();
    uint8_t* d = out.getData();
    for (size_t n = size_t(src.getWidth()) * size_t(src.getHeight()); n > 0; --n, s += 4, d += 3) {
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
    }
    return out;
}

} // namespace platform
