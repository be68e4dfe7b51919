#pragma once
// One element exported for one device segment: its times, the column times and the pattern
// resampled so that every column lasts columnMicroS. Plain data for the device generators.
#include <memory>

#include "platform/Surface.h"

namespace gm {

struct ElementData {
    int startTime = 0;        // ms
    int endTime = 0;          // ms
    double columnMicroS = 0;  // column time of surface, inside the device's limits
    double outMicroS = 0;     // column time the pattern asked for
    double columnScale = 0;
    int spacing = 0;          // blank columns after each repetition, truncated toward zero
    platform::Surface8u surface;

    // Total time the surface covers at columnMicroS per column (µs).
    double surfaceMicroS() const { return columnMicroS * surface.getWidth(); }
};

using ElementDataRef = std::shared_ptr<ElementData>;

} // namespace gm
