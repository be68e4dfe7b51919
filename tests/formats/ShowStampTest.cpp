#include "formats/ShowStamp.h"

#include <gtest/gtest.h>

#include <ctime>

#include "ByteTestSupport.h"

namespace {

using namespace gm;
using lwtest::bytes;

TEST(ShowStamp, BytesOfAGivenMoment)
{
    // kind 0, seconds 0, 0 ms, random 0: stamp word 0; salt 4C 57 A5 C3 has 3+5+4+4 = 16 one
    // bits, seconds none: even, so the parity bit (byte 3, bit 7) makes the count odd.
    EXPECT_EQ(utils::buildShowStamp(0, 0, 0, 0), bytes({0x20, 12, 0, 0x80, 0, 0, 0, 0}));
    // kind 9, seconds 1: word 9 + salt = ...A5CC, CC has 4 bits: 16, plus 1 of the seconds = 17,
    // already odd.
    EXPECT_EQ(utils::buildShowStamp(9, 1, 0, 0), bytes({0x29, 12, 0, 0, 1, 0, 0, 0}));
    // 999 ms = 0x3E7: byte 2 = E7, bits 8-9 = 3 into byte 3; random 0x15 << 2 = 0x54.
    // seconds 0x65F1A2B3 little-endian in bytes 4-7.
    const std::string s = utils::buildShowStamp(10, 0x65F1A2B3u, 999, 0x15);
    EXPECT_EQ(uint8_t(s[0]), 0x2A);
    EXPECT_EQ(uint8_t(s[1]), 12);
    EXPECT_EQ(uint8_t(s[2]), 0xE7);
    EXPECT_EQ(uint8_t(s[3]) & 0x7F, 0x57);
    EXPECT_EQ(s.substr(4), bytes({0xB3, 0xA2, 0xF1, 0x65}));
}

TEST(ShowStamp, ParityMakesTheOneBitsOdd)
{
    const struct {
        int kind;
        uint32_t seconds;
        unsigned millis, random;
    } cases[] = {{0, 0, 0, 0},         {15, 0xFFFFFFFFu, 999, 31}, {9, 1700000000u, 123, 7},
                 {10, 1700000001u, 512, 16}, {3, 42, 1, 1}};
    for (const auto& c : cases) {
        const std::string s = utils::buildShowStamp(c.kind, c.seconds, c.millis, c.random);
        const uint32_t word = uint32_t(c.kind) | c.millis << 16 | c.random << 26;
        const int parity = (uint8_t(s[3]) >> 7) & 1;
        EXPECT_EQ((utils::countOneBits(c.seconds) +
                   utils::countOneBits(word + utils::kShowStampParitySalt) + parity) % 2,
                  1)
            << c.kind << " " << c.seconds;
    }
}

TEST(ShowStamp, AppendsAStampOfNow)
{
    std::string out = "xy";
    const uint32_t before = uint32_t(std::time(nullptr));
    ASSERT_EQ(utils::makeShowStamp(out, 9), 0);
    const uint32_t after = uint32_t(std::time(nullptr));
    ASSERT_EQ(out.size(), 10u);
    EXPECT_EQ(out.substr(0, 2), "xy");
    EXPECT_EQ(uint8_t(out[2]), 0x29);
    EXPECT_EQ(uint8_t(out[3]), 12);
    const unsigned millis = uint8_t(out[4]) | (uint8_t(out[5]) & 3) << 8;
    EXPECT_LT(millis, 1000u);
    const uint32_t seconds = uint32_t(uint8_t(out[6])) | uint32_t(uint8_t(out[7])) << 8 |
                             uint32_t(uint8_t(out[8])) << 16 | uint32_t(uint8_t(out[9])) << 24;
    EXPECT_GE(seconds, before);
    EXPECT_LE(seconds, after);
}

TEST(ShowStamp, TextIsTheFirstFourBytesAsALittleEndianWord)
{
    const std::string text = utils::showStampText(10);
    ASSERT_EQ(text.size(), 8u);
    EXPECT_EQ(text.find_first_not_of("0123456789abcdef"), std::string::npos);
    // bytes 3, 2, 1, 0: the last two are 12 (0c) and 0x20 | kind (2a).
    EXPECT_EQ(text.substr(4), "0c2a");
}

} // namespace
