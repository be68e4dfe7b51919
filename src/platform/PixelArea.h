#pragma once
// A rectangle of whole pixels of a surface: columns x1 .. x2 - 1 and rows y1 .. y2 - 1
// (the right and bottom edges are exclusive), so an area of a w x h surface is (0, 0, w, h).

namespace platform {

struct PixelArea {
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;

    PixelArea() = default;
    PixelArea(int left, int top, int right, int bottom) : x1(left), y1(top), x2(right), y2(bottom) {}

    int getWidth() const { return x2 - x1; }
    int getHeight() const { return y2 - y1; }
    // True when the area holds no pixel (also for reversed corners).
    bool isEmpty() const { return x2 <= x1 || y2 <= y1; }
    PixelArea clippedTo(const PixelArea& o) const {
        return {x1 > o.x1 ? x1 : o.x1, y1 > o.y1 ? y1 : o.y1, x2 < o.x2 ? x2 : o.x2, y2 < o.y2 ? y2 : o.y2};
    }
    bool operator==(const PixelArea& o) const { return x1 == o.x1 && y1 == o.y1 && x2 == o.x2 && y2 == o.y2; }
    bool operator!=(const PixelArea& o) const { return !(*this == o); }
};

} // namespace platform
