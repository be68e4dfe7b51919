#include "model/LiveControlSegment.h"

#include <algorithm>

#include "core/JsonUtils.h"
#include "model/ColorRecord.h"
#include "platform/Log.h"

namespace gm {

LiveControlSegment::LiveControlSegment(const Color& color, int mode, int speed)
    : color(color), mode(mode), speed(speed) {}

platform::JsonTree LiveControlSegment::toJson() const {
    platform::JsonTree node = utils::colorRecordToJson(color);
    node.addChild("mode", mode);
    node.addChild("speed", speed);
    return node;
}

void LiveControlSegment::loadSegment(const platform::JsonTree& node) {
    LW_LOG_I("Load segment");
    color = utils::clampColor(Color(utils::safeGet<float>(node, "r", 0.0f), utils::safeGet<float>(node, "g", 0.0f),
                                    utils::safeGet<float>(node, "b", 0.0f)));
    mode = std::clamp(utils::safeGet<int>(node, "mode", mode), 0, colorMode);
    speed = std::clamp(utils::safeGet<int>(node, "speed", speed), 0, maxSpeed);
}

bool LiveControlSegment::operator!=(const LiveControlSegment& other) const {
    // Written as negated equality so that a NaN component counts as different.
    return !(color.r == other.color.r && color.g == other.color.g && color.b == other.color.b) ||
           mode != other.mode || speed != other.speed;
}

} // namespace gm
