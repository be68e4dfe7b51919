#pragma once
// The 8-byte show stamp that marks every compiled show: kind, creation time and a parity
// bit by which the devices tell a stamp from stray bytes.
#include <cstdint>
#include <string>

namespace gm {
namespace utils {

// Show data kinds that carry a stamp.
constexpr int kShowStampKpoiBinary = 9;
constexpr int kShowStampQsfUpload = 10;
// Folded into the parity count so that a word of zeros does not pass as a stamp.
constexpr uint32_t kShowStampParitySalt = 0x4C57A5C3u;

// The stamp of the given moment; kind is taken modulo 16 and randomBits modulo 32.
std::string buildShowStamp(int kind, uint32_t seconds, unsigned millis, unsigned randomBits);
// Appends a stamp of the current time; 0 on success, -1 when the bytes cannot be appended.
int makeShowStamp(std::string& out, int kind);
// 8 lower-case hex digits: a new stamp's first four bytes read as a little-endian u32.
std::string showStampText(int kind);

// Number of one bits.
int countOneBits(uint32_t value);
// The system clock as whole seconds since the Unix epoch and nanoseconds.
void readClock(uint32_t& seconds, uint32_t& nanoseconds);

} // namespace utils
} // namespace gm
