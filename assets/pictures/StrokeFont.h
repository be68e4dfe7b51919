#pragma once
// A tiny stroked capital font: only the letters and digits the pictures spell.
#include "Shape.h"

#include <string>

namespace pictures {

class StrokeFont {
public:
    // Text with its top-left corner at `origin`, capitals `height` tall, drawn with
    // strokes of `stroke` width. Characters the font lacks are skipped as blanks.
    static Shape text(const std::string& text, Vec2 origin, float height, float stroke);
    static float width(const std::string& text, float height, float stroke);
};

} // namespace pictures
