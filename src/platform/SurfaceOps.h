#pragma once
// Flips, area copies and channel-layout conversions of 8-bit surfaces.
#include "platform/PixelArea.h"
#include "platform/Surface.h"

#include <cstdint>

namespace platform {

// Mirrors the surface left to right in place (column x becomes column w - 1 - x).
void flipHorizontal(Surface8u& surface);
// Turns the surface upside down in place (row y becomes row h - 1 - y).
void flipVertical(Surface8u& surface);

// Copies srcArea of src so that its upper left pixel lands on (dstX, dstY) of dst.
// Whatever falls outside src or outside dst is left out (the rest keeps its place).
// Between RGB and RGBA surfaces the colour is copied, alpha dropped or set to 255.
// src and dst may be the same surface, with overlapping areas.
void copyArea(const Surface8u& src, const PixelArea& srcArea, Surface8u& dst, int dstX, int dstY);

// The same pixels with an alpha channel of the given value (an RGBA source keeps its own).
Surface8u toRgba(const Surface8u& src, uint8_t alpha = 255);
// The colour channels only; alpha is dropped, not blended onto a background.
Surface8u toRgb(const Surface8u& src);

} // namespace platform
