/*
 * Spells a string as a single shape. Each glyph is a set of pen strokes in units of the cap
 * height; text scales them, places them at a pen position that moves right, and joins the
 * resulting polylines into a union. width walks the same table with the same advances, so a caller
 * can measure a string before placing it.
 */
#include "StrokeFont.h"

#include <map>
#include <optional>

namespace pictures {

namespace {

using Strokes = std::vector<std::vector<Vec2>>;

struct Glyph {
    float advance;  // in cap heights
    Strokes strokes;  // cell coordinates: x to the right, y from 0 (top) to 1 (baseline)
};

const std::map<char, Glyph>& glyphs() {
    // Built on the first call and shared by later ones.
    static const std::map<char, Glyph> table = [] {
        std::map<char, Glyph> g;
        auto bowl = [](float cx, float cy, float rx, float ry, float a0, float a1) {
            return arcPoints({cx, cy}, rx, ry, a0, a1, 24);
        };
        std::vector<Vec2> u = {{0, 0}};
        for (Vec2 p : bowl(0.32f, 0.68f, 0.32f, 0.32f, 180, 0)) u.push_back(p);
        u.push_back({0.64f, 0});
        // arcPoints runs from a0 to a1; 180 -> 0 passes through 90 (down), the bottom of the U.
        g['L'] = {0.58f, {{{0, 0}, {0, 1}, {0.52f, 1}}}};
        g['U'] = {0.8f, {u}};
        g['M'] = {0.9f, {{{0, 1}, {0, 0}, {0.39f, 0.72f}, {0.78f, 0}, {0.78f, 1}}}};
        g['A'] = {0.82f, {{{0, 1}, {0.36f, 0}, {0.72f, 1}}, {{0.13f, 0.64f}, {0.59f, 0.64f}}}};
        g['W'] = {1.1f, {{{0, 0}, {0.24f, 1}, {0.49f, 0.25f}, {0.74f, 1}, {0.98f, 0}}}};
        g['E'] = {0.64f, {{{0.54f, 0}, {0, 0}, {0, 1}, {0.54f, 1}}, {{0, 0.5f}, {0.44f, 0.5f}}}};
        g['V'] = {0.82f, {{{0, 0}, {0.36f, 1}, {0.72f, 0}}}};
        g['Z'] = {0.7f, {{{0, 0}, {0.6f, 0}, {0, 1}, {0.6f, 1}}}};
        g['O'] = {0.9f, {bowl(0.38f, 0.5f, 0.38f, 0.5f, 0, 360)}};
        g['0'] = {0.7f, {bowl(0.28f, 0.5f, 0.28f, 0.5f, 0, 360)}};
        g['1'] = {0.5f, {{{0.05f, 0.2f}, {0.3f, 0}, {0.3f, 1}}}};
        // Runs from the left over the top to 20 degrees past the right side; the next point then
        // draws the diagonal down to the baseline.
        std::vector<Vec2> two = bowl(0.29f, 0.29f, 0.29f, 0.29f, 180, 380);
        two.push_back({0, 1});
        two.push_back({0.6f, 1});
        g['2'] = {0.72f, {two}};
        // The upper bowl ends at its bottom (450 is 90) and the lower one starts at its top (270),
        // so the two join at the waist as one stroke.
        std::vector<Vec2> three = bowl(0.29f, 0.26f, 0.29f, 0.26f, 200, 450);
        for (Vec2 p : bowl(0.3f, 0.73f, 0.31f, 0.27f, 270, 520)) three.push_back(p);
        g['3'] = {0.72f, {three}};
        g['4'] = {0.72f, {{{0.45f, 1}, {0.45f, 0}, {0, 0.7f}, {0.64f, 0.7f}}}};
        g[' '] = {0.5f, {}};
        return g;
    }();
    return table;
}

} // namespace

Shape StrokeFont::text(const std::string& text, Vec2 origin, float height, float stroke) {
    // Shape has no default constructor, so the union starts out empty here.
    std::optional<Shape> result;
    // Ink spreads half a stroke around the pen path, so this puts a glyph's left edge at origin.x.
    // The height gets no such shift: strokes along the top reach half a stroke above origin.y.
    float x = origin.x + stroke * 0.5f;
    for (char c : text) {
        auto it = glyphs().find(c);
        if (it == glyphs().end()) {
            x += 0.5f * height;
            continue;
        }
        for (const auto& s : it->second.strokes) {
            std::vector<Vec2> pts;
            for (Vec2 p : s) pts.push_back({x + p.x * height, origin.y + p.y * height});
            Shape part = Shape::polyline(pts, stroke);
            result = result ? (*result | part) : part;
        }
        // The added stroke makes up for the ink's own thickness; an L at height 9 and stroke 1.6
        // moves the pen 0.58 * 9 + 1.6 = 6.82.
        x += it->second.advance * height + stroke;
    }
    // An empty text still needs a shape; this one covers nothing.
    return result ? *result : Shape::circle(origin, -1);
}

// Must add the same amounts as text does, including the half cap height for a character the table
// lacks, or centred text drifts.
float StrokeFont::width(const std::string& text, float height, float stroke) {
    float w = 0;
    for (char c : text) {
        auto it = glyphs().find(c);
        w += it == glyphs().end() ? 0.5f * height : it->second.advance * height + stroke;
    }
    // The last advance includes a trailing gap of one stroke that is not ink.
    return w;
}

} // namespace pictures
