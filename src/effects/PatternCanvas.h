#pragma once
// A CPU picture of LED columns on which the crossfade and the grouped element compose their
// neighbours' and children's patterns. It follows the pixel rules of the realtime column
// renderer (DrawRealtime) and of plain rectangles drawn into a frame buffer, pixel centres at
// x + 0.5, so that exports are made without OpenGL on any thread and the previews show the
// same columns. Values are kept on the byte scale (0-255) as doubles; toSurface truncates.
#include <vector>

#include "core/Color.h"
#include "platform/Surface.h"

namespace gm {

class PatternCanvas {
public:
    // The pattern drawn by drawPattern and how (the arguments of DrawRealtime::textureTimed).
    struct PatternDraw {
        const platform::Surface8u* pattern = nullptr;
        bool smooth = false;
        double repeats = 1.0;
        double columns = 1.0;   // the pattern's column count
        double spacing = 0.0;   // blank columns after each repetition
        double temporalResolution = 0.0;
        double fade = 0.0;      // +1 fades out towards the right edge, -1 towards the left
        double offset = 0.0;    // phase shift in repetitions
    };

    PatternCanvas(int width, int height);

    int getWidth() const { return width; }
    int getHeight() const { return height; }

    void clear(const Color& colour);
    // Columns [x1, x2) and rows [y1, y2), clipped to the canvas, set to the colour.
    void fillRect(int x1, int y1, int x2, int y2, const Color& colour);
    // The whole canvas covered by the colour whose alpha runs linearly from leftAlpha at the
    // left edge to rightAlpha at the right edge.
    void fadeRect(const Color& colour, double leftAlpha, double rightAlpha);
    // The pattern stretched over columns [x1, x2) and rows [y1, y2) (which may reach outside
    // the canvas), blended over what is there.
    void drawPattern(double x1, int y1, double x2, int y2, const PatternDraw& draw);

    // 8-bit RGB, bytes made by truncation (values outside 0-255 clamped).
    platform::Surface8u toSurface() const;

private:
    double* at(int x, int y) { return &values[(size_t(y) * size_t(width) + size_t(x)) * 3]; }

    int width;
    int height;
    std::vector<double> values;
};

} // namespace gm
