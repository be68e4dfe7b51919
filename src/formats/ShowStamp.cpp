/*
 * Packs kind, milliseconds, random bits and a parity bit into four bytes, followed by the seconds
 * in little-endian order. makeShowStamp and showStampText both take a fresh stamp from newStamp,
 * so two calls do not share one.
 */
#include "formats/ShowStamp.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <new>
#include <stdexcept>

namespace gm {
namespace utils {

int countOneBits(uint32_t value)
{
    int n = 0;
    // Each step clears the lowest one bit: 12 becomes 8, then 0, which counts 2.
    for (; value != 0; value &= value - 1)
        ++n;
    return n;
}

void readClock(uint32_t& seconds, uint32_t& nanoseconds)
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    seconds = uint32_t(ts.tv_sec);
    nanoseconds = uint32_t(ts.tv_nsec);
}

std::string buildShowStamp(int kind, uint32_t seconds, unsigned millis, unsigned randomBits)
{
    const uint32_t k = uint32_t(kind) & 0x0F;
    const uint32_t ms = millis & 0x3FF;
    const uint32_t rnd = randomBits & 0x1F;
    const uint32_t word = k | ms << 16 | rnd << 26;
    // Counted over the word before 0x20, the 12 and the parity bit itself are put in; a checker
    // has to rebuild that same word.
    const bool parity = (countOneBits(seconds) + countOneBits(word + kShowStampParitySalt)) % 2 == 0;

    std::string stamp(8, '\0');
    stamp[0] = char(0x20 | k);
    stamp[1] = char(12);
    stamp[2] = char(ms & 0xFF);
    // Milliseconds 999 (0x3E7) with random bits 5 give 0xE7 in byte 2 and 3 | 20 = 0x17 here,
    // before parity takes the top bit.
    stamp[3] = char((ms >> 8) | rnd << 2 | (parity ? 0x80u : 0u));
    for (int i = 0; i < 4; ++i)
        stamp[4 + i] = char((seconds >> (8 * i)) & 0xFF);
    return stamp;
}

namespace {
std::string newStamp(int kind)
{
    uint32_t seconds = 0, nanoseconds = 0;
    readClock(seconds, nanoseconds);
    std::srand(seconds);
    const unsigned randomBits = unsigned(std::rand()) & 0x1F;
    return buildShowStamp(kind, seconds, nanoseconds / 1000000u, randomBits);
}
} // namespace

int makeShowStamp(std::string& out, int kind)
{
    try {
        // If the append throws, out keeps its previous content.
        out += newStamp(kind);
        return 0;
    } catch (const std::bad_alloc&) {
        return -1;
    } catch (const std::length_error&) {
        return -1;
    }
}

std::string showStampText(int kind)
{
    const std::string stamp = newStamp(kind);
    char text[9];
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x", unsigned(uint8_t(stamp[3])),
                  unsigned(uint8_t(stamp[2])), unsigned(uint8_t(stamp[1])),
                  unsigned(uint8_t(stamp[0])));
    return text;
}

} // namespace utils
} // namespace gm
