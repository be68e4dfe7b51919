#pragma once
// An element placed on a lane, with a copy of that lane's segment; the element placement
// hands a list of them to elementsPlacedAction.
#include "model/AbstractElement.h"
#include "model/DeviceSegment.h"

namespace gm {
namespace utils {

struct ElementDevicePair {
    AbstractElementRef element;
    DeviceSegment segment;
};

} // namespace utils
} // namespace gm
