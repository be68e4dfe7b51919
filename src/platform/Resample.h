#pragma once
// Separable resampling of 8-bit surfaces and of single channels with a box or a triangle
// filter. Our own code: stb_image_resize's box is an area-coverage trapezoid and its
// rounding differs, so it cannot give the results below.
//
// Exact semantics, per axis, for a source run of S pixels mapped onto a destination run of D:
//  - destination pixel i (0-based in its run) samples around the source position of its
//    centre: c = (i + 0.5) * S / D - 0.5 (0-based in the source run);
//  - when minifying (D < S) the filter is stretched by S / D (its support grows by that
//    factor); when magnifying or keeping the size it is used as it is;
//  - source pixel j gets the weight f(t) with t = (j - c) scaled by D / S when minifying,
//    t = j - c otherwise;
//      box (support 0.5):      f(t) = 1 for |t| < 0.5, 1/2 for |t| = 0.5, 0 beyond;
//      triangle (support 1.0): f(t) = 1 - |t| for |t| < 1, 0 beyond;
//    (the edge case |t| = 0.5 makes a box minification by a non-integer factor the exact
//    area average, e.g. 3 -> 2 pixels a b c give (2a + b) / 3 and (b + 2c) / 3);
//  - source positions outside the run take the nearest edge pixel (clamp to edge);
//  - the weights of one destination pixel are divided by their sum.
// Consequences: the same size returns the source unchanged with either filter; a box
// minification by an integer factor k averages blocks of k pixels; a box magnification
// is nearest-neighbour (a tie between two pixels averages them); a triangle
// magnification interpolates linearly between pixel centres and repeats the edge pixels
// outward (2 -> 4 pixels a b give a, (3a + b) / 4, (a + 3b) / 4, b).
//
// Rounding: the horizontal pass runs first, then the vertical one, both in exact integer
// arithmetic (the weights are the rationals 1, 1/2 and (2M - |n|) / 2M with M = max(S, D)
// and n an integer), and each channel value is rounded once, from the exact weighted
// average to the nearest integer, halves rounded up. So results are exact, deterministic and independent of the order
// of the passes. Channels (alpha included) are resampled independently, without
// premultiplying.
#include "platform/PixelArea.h"
#include "platform/Surface.h"

namespace platform {

enum class ResampleFilter {
    Box,      // support 0.5
    Triangle, // support 1.0
};

// Support of the filter at scale 1, in source pixels.
double filterSupport(ResampleFilter filter);

// The whole surface resampled to width x height (same channel count).
// Throws std::invalid_argument for an empty source or a size below 1 x 1.
Surface8u resample(const Surface8u& src, int width, int height, ResampleFilter filter);

// The srcArea of src resampled onto dstArea of dst, all channels; both surfaces must have
// the same channel count. srcArea is clipped to src and then treated as a whole picture
// (its own edges clamp). The mapping uses the whole dstArea; pixels of it that lie
// outside dst are not written. Nothing happens when either area is empty. src and dst
// may be the same surface.
// Throws std::invalid_argument when the channel counts differ.
void resample(const Surface8u& src, const PixelArea& srcArea, Surface8u& dst, const PixelArea& dstArea,
              ResampleFilter filter);

// The same for one channel: channel srcChannel of src onto channel dstChannel of dst; the
// other channels of dst are left as they were. src and dst may be the same surface
// (every source pixel is read before the first one is written). Throws
// std::invalid_argument for a channel index the surface does not have.
void resampleChannel(const Surface8u& src, int srcChannel, const PixelArea& srcArea, Surface8u& dst, int dstChannel,
                     const PixelArea& dstArea, ResampleFilter filter);

} // namespace platform
