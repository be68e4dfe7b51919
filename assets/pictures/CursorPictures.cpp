// The application-drawn cursors: white ink with a black rim, drawn untinted and stretched
// over their rectangles, so each drawing puts the hot spot where its rectangle puts the mouse:
// at the centre for the resize and text cursors, at (10, 10) for the track drags, at (10, 7)
// for the crossfade drag and at the top-left corner for the convert cursors.
#include "Motifs.h"
#include "Picture.h"

namespace pictures {

using namespace motifs;

namespace {

const Color kSwatchA{1, 0.2f, 0.45f, 1};
const Color kSwatchB{0.1f, 0.55f, 1, 1};

void horizontal(Canvas& c) { fillCursor(c, doubleArrow({1.8f, 7}, {18.2f, 7}, 2, 5, 4)); }
void vertical(Canvas& c) { fillCursor(c, doubleArrow({6.5f, 1.8f}, {6.5f, 17.2f}, 2, 5, 4)); }
void diagonal(Canvas& c) { fillCursor(c, doubleArrow({2.2f, 2.2f}, {17.8f, 17.8f}, 2, 5.5f, 4)); }

void textBeam(Canvas& c) {
    fillCursor(c, Shape::line({4.5f, 2}, {4.5f, 16}, 1.5f) | Shape::line({2.2f, 1.6f}, {6.8f, 1.6f}, 1.4f) |
                      Shape::line({2.2f, 16.4f}, {6.8f, 16.4f}, 1.4f));
}

Shape laneBlock(Box b) { return Shape::roundRect(b, 1.2f); }

void dragTrack(Canvas& c) {
    fillCursor(c, doubleArrow({10, 1.8f}, {10, 18.2f}, 2, 5, 4));
    fillCursor(c, laneBlock({15, 7, 30, 13}));
}

void dragTrackCopy(Canvas& c) {
    fillCursor(c, doubleArrow({10, 1.8f}, {10, 18.2f}, 2, 5, 4));
    fillCursor(c, laneBlock({15, 3.5f, 28, 9}));
    fillCursor(c, laneBlock({17, 11, 30, 16.5f}));
}

// An arrow pointer whose tip is the hot spot in the top-left corner.
void pointer(Canvas& c) {
    fillCursor(c, Shape::polygon({{1, 1}, {1, 11}, {3.5f, 8.7f}, {5.2f, 12.4f}, {6.9f, 11.6f}, {5.3f, 8}, {8.6f, 8}}));
}

void swatchFrame(Canvas& c, Box b) { c.fill(Shape::rect(b).grown(1), kBlack); }

void convertSolid(Canvas& c) {
    pointer(c);
    Box b{9, 6, 18, 14};
    swatchFrame(c, b);
    c.fill(Shape::rect(b), kSwatchA);
}

void convertGradient(Canvas& c) {
    pointer(c);
    Box b{9, 6, 18, 14};
    swatchFrame(c, b);
    c.fill(Shape::rect(b), [b](Vec2 p) { return Color::mix(kSwatchA, kSwatchB, (p.x - b.x1) / (b.x2 - b.x1)); });
}

void convertFlash(Canvas& c) {
    pointer(c);
    Box b{9, 6, 18, 14};
    swatchFrame(c, b);
    c.fill(Shape::rect(b), kBlack);
    for (float x = b.x1; x < b.x2; x += 3) c.fill(Shape::rect({x, b.y1, x + 1.5f, b.y2}), kWhite);
}

// Two colours meeting in a blend, as a crossfade joins two elements.
void crossfadeSwatch(Canvas& c, Box b) {
    swatchFrame(c, b);
    c.fill(Shape::rect(b), [b](Vec2 p) {
        float t = (p.x - b.x1) / (b.x2 - b.x1);
        return Color::mix(kSwatchA, kSwatchB, t < 0.25f ? 0 : t > 0.75f ? 1 : (t - 0.25f) * 2);
    });
    c.fill(Shape::line({b.x1 + (b.x2 - b.x1) * 0.25f, b.y2}, {b.x1 + (b.x2 - b.x1) * 0.75f, b.y1}, 0.8f) |
               Shape::line({b.x1 + (b.x2 - b.x1) * 0.25f, b.y1}, {b.x1 + (b.x2 - b.x1) * 0.75f, b.y2}, 0.8f),
           Color::grey(1, 0.8f));
}

void convertCrossfade(Canvas& c) {
    pointer(c);
    crossfadeSwatch(c, {9, 6, 18, 14});
}

void dragCrossfade(Canvas& c) {
    fillCursor(c, doubleArrow({1.8f, 7}, {18.2f, 7}, 2, 5, 4));
    crossfadeSwatch(c, {17, 11, 33, 21});
}

} // namespace

std::vector<Picture> cursorPictures() {
    return {
        {"cHori.png", 40, 28, 2, horizontal},
        {"cVerti.png", 26, 38, 2, vertical},
        {"cDiagonalA.png", 40, 40, 2, diagonal},
        {"cText.png", 18, 36, 2, textBeam},
        {"cDragTrack.png", 64, 40, 2, dragTrack},
        {"cDragTrackDup.png", 64, 40, 2, dragTrackCopy},
        {"cConvSolid.png", 38, 30, 2, convertSolid},
        {"cConvGradient.png", 38, 30, 2, convertGradient},
        {"cConvFlash.png", 38, 30, 2, convertFlash},
        {"cConvCrossfade.png", 38, 30, 2, convertCrossfade},
        {"cDragCrossfade.png", 68, 44, 2, dragCrossfade},
    };
}

} // namespace pictures
