/*
 * Turns one colour, mode and speed into program text and into JSON, and reads the JSON back.
 * getProgramText joins the parts that hexComponent and modeCode build, while loadSegment clamps
 * what it reads so that the values stay in the ranges those helpers cover.
 */
#include "model/LiveControlSegment.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/JsonUtils.h"
#include "model/ColorRecord.h"
#include "platform/Log.h"

namespace gm {

namespace {

// component x 255 in single precision, to the nearest integer, halves away from zero.
std::string hexComponent(float component) {
    char digits[3];
    // The clamp keeps the result to two digits, which fill the buffer together with the
    // terminator. 0.5 gives 127.5, rounded to 128, so "80".
    std::snprintf(digits, sizeof digits, "%02lx", std::lround(utils::clampColorComponent(component) * 255.0f));
    return digits;
}

std::string modeCode(int mode) {
    static const char* const families[] = {"DO", "ST", "PU", "FA", "FL"};
    // Quotient and remainder by 8 become the two digits: mode 13 gives "15".
    if (mode >= 0 && mode < 40)
        return std::to_string(mode / 8) + std::to_string(mode % 8);
    if (mode >= 40 && mode < 45)
        return families[mode - 40];
    // Reached by 45 and by any value outside 0 to 44, negative ones included.
    return "CO";
}

} // namespace

LiveControlSegment::LiveControlSegment(const Color& color, int mode, int speed)
    : color(color), mode(mode), speed(speed) {}

std::string LiveControlSegment::getProgramText() const {
    std::string text = "c0x" + hexComponent(color.r) + hexComponent(color.g) + hexComponent(color.b) + "e" +
                       modeCode(mode);
    // Full red with mode 13 and speed 3 gives "c0xff0000e15s3"; with mode 45 it gives
    // "c0xff0000eCO".
    if (mode != colorMode)
        text += "s" + std::to_string(speed);
    return text;
}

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
