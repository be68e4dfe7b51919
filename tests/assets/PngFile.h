#pragma once
// A strict PNG reader for the picture tests: checks the signature, every chunk's CRC and
// the header, inflates the image data and undoes the row filters. 8-bit RGBA only, which
// is what the picture generator writes.
#include <cstdint>
#include <string>
#include <vector>

namespace lwtest {

struct PngImage {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgba;  // rows top to bottom
    const uint8_t* pixel(uint32_t x, uint32_t y) const { return &rgba[(size_t(y) * width + x) * 4]; }
};

// Throws std::runtime_error saying what is wrong.
PngImage decodePng(const std::string& bytes);

} // namespace lwtest
