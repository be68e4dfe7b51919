#pragma once
// The {"r", "g", "b"} colour record shared by the colour lists and the live-control state in
// the settings file and the project document, and the 8-bit comparison of the colour lists.
#include "core/Color.h"
#include "platform/JsonTree.h"

namespace gm::utils {

// A colour component as the model keeps it: within 0 to 1, NaN as 0. Documents are edited by
// hand and written by other versions, and the device text form does not clamp.
float clampColorComponent(float value);
Color clampColor(const Color& c);

// Reads "r", "g" and "b" as floats, clamped. Throws JsonTree::ExcChildNotFound for a missing
// component and JsonTree::ExcNonConvertible for one that is not a number.
Color readColorRecord(const platform::JsonTree& node);
// An unnamed object with "r", "g" and "b" added in that order.
platform::JsonTree colorRecordToJson(const Color& c);

// Equal as 8-bit colours: each component times 255 (in float) truncated toward zero.
bool sameColor8Bit(const Color& a, const Color& b);

} // namespace gm::utils
