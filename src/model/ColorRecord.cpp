/*
 * Converts colours to and from their stored records and compares them in 8-bit steps. Reading and
 * comparing both pass through clampColorComponent, while writing stores the components exactly as
 * they are.
 */
#include "model/ColorRecord.h"

#include <algorithm>
#include <cmath>

namespace gm::utils {

float clampColorComponent(float value) {
    // NaN compares false with everything, so it is caught here instead of depending on the
    // argument order of min and max.
    if (std::isnan(value))
        return 0.0f;
    return std::min(1.0f, std::max(0.0f, value));
}

Color clampColor(const Color& c) {
    return Color(clampColorComponent(c.r), clampColorComponent(c.g), clampColorComponent(c.b));
}

Color readColorRecord(const platform::JsonTree& node) {
    return clampColor(Color(node.getValueForKey<float>("r"), node.getValueForKey<float>("g"),
                            node.getValueForKey<float>("b")));
}

platform::JsonTree colorRecordToJson(const Color& c) {
    platform::JsonTree record;
    record.addChild("r", c.r);
    record.addChild("g", c.g);
    record.addChild("b", c.b);
    return record;
}

namespace {

// Out-of-range or NaN components would make the float-to-int conversion undefined.
int to8Bit(float component) {
    // 0.5 gives 127.5 and 0.501 gives 127.755; both truncate to 127 and so count as the same.
    float scaled = clampColorComponent(component) * 255.0f;
    return static_cast<int>(scaled);
}

} // namespace

bool sameColor8Bit(const Color& a, const Color& b) {
    return to8Bit(a.r) == to8Bit(b.r) && to8Bit(a.g) == to8Bit(b.g) && to8Bit(a.b) == to8Bit(b.b);
}

} // namespace gm::utils
