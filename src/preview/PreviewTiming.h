#pragma once
// The preview's time axis: element spans placed on it and the conversion of milliseconds
// into rotations of the prop.
#include <cstdint>
#include <memory>

#include "model/AbstractElement.h"

namespace gm {

class PreviewSettings;
class TrackList;

// One element's pattern placed on a monitor's time axis (ms); the axis is the monitor's
// rotation axis, not always the show's time.
struct ElementSpan {
    int start = 0;
    int end = 0;
    AbstractElementRef element;
};

namespace previewTiming {

// Microseconds of one rotation, in single precision as every preview pass computes it.
float rotationMicroS(float rpm);
// Rotations of a time; the product ms x 1000 is formed in 64 bits, so long shows do not
// overflow. A speed of 0 or less (or not a number) gives 0.
float toRotations(int64_t ms, float rpm);
// One rotation in whole milliseconds (truncated); 0 for a speed of 0 or less.
int rotationPeriodMs(float rpm);
// The speed of the active group of the track list (the poi speed without one).
float activeRpm(const TrackList& trackList, const PreviewSettings& settings);

} // namespace previewTiming
} // namespace gm
