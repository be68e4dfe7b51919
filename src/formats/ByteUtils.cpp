/*
 * Converts between raw bytes and base64 text and joins bytes into big-endian words. The base64To
 * functions chain base64Decode() with a join function, and decryptShowName() then takes the 32-bit
 * words apart again in the opposite byte order. No function keeps state.
 */
#include "formats/ByteUtils.h"

#include "platform/Log.h"

namespace gm {
namespace utils {

namespace {
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}

std::string base64Encode(const std::string& bytes, bool pad)
{
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // Going through uint8_t first keeps bytes from 0x80 up from being sign-extended where char
        // is signed, which would set the bits of their neighbours.
        uint32_t v = uint32_t(uint8_t(bytes[i])) << 16 | uint32_t(uint8_t(bytes[i + 1])) << 8 |
                     uint32_t(uint8_t(bytes[i + 2]));
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    const size_t rest = bytes.size() - i;
    if (rest > 0) {
        // One leftover byte gives two characters and two give three. The byte 0x4D becomes
        // 0x4D0000, whose top sextets 19 and 16 print as "TQ", then "==" if padded.
        uint32_t v = uint32_t(uint8_t(bytes[i])) << 16;
        if (rest == 2)
            v |= uint32_t(uint8_t(bytes[i + 1])) << 8;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        if (rest == 2)
            out += kAlphabet[(v >> 6) & 63];
    }
    if (pad)
        while (out.size() % 4 != 0)
            out += '=';
    return out;
}

uint8_t base64Index(char c)
{
    if (c >= 'A' && c <= 'Z')
        return uint8_t(c - 'A');
    if (c >= 'a' && c <= 'z')
        return uint8_t(c - 'a' + 26);
    if (c >= '0' && c <= '9')
        return uint8_t(c - '0' + 52);
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return 255;
}

std::vector<uint8_t> base64Decode(const std::string& text)
{
    std::vector<uint8_t> out;
    out.reserve(text.size() / 4 * 3 + 2);
    uint8_t group[4];
    size_t filled = 0;
    for (char c : text) {
        const uint8_t v = base64Index(c);
        if (v == 255)
            break;
        group[filled++] = v;
        if (filled == 4) {
            out.push_back(uint8_t(group[0] << 2 | group[1] >> 4));
            out.push_back(uint8_t(group[1] << 4 | group[2] >> 2));
            out.push_back(uint8_t(group[2] << 6 | group[3]));
            filled = 0;
        }
    }
    // Two characters carry 12 bits, enough for one byte, and three carry 18, enough for two. "TQ"
    // gives 19 << 2 | 16 >> 4 = 0x4D. A single leftover character has only six bits and yields
    // nothing.
    if (filled >= 2)
        out.push_back(uint8_t(group[0] << 2 | group[1] >> 4));
    if (filled == 3)
        out.push_back(uint8_t(group[1] << 4 | group[2] >> 2));
    return out;
}

std::vector<uint16_t> joinUint8toUint16(const std::vector<uint8_t>& bytes)
{
    std::vector<uint16_t> words;
    words.reserve(bytes.size() / 2);
    // Adding to i, rather than subtracting from size(), keeps the unsigned comparison right for
    // empty input.
    for (size_t i = 0; i + 2 <= bytes.size(); i += 2)
        words.push_back(uint16_t(bytes[i] << 8 | bytes[i + 1]));
    return words;
}

std::vector<uint32_t> joinUint8toUint32(const std::vector<uint8_t>& bytes)
{
    std::vector<uint32_t> words;
    words.reserve(bytes.size() / 4);
    for (size_t i = 0; i + 4 <= bytes.size(); i += 4)
        words.push_back(uint32_t(bytes[i]) << 24 | uint32_t(bytes[i + 1]) << 16 |
                        uint32_t(bytes[i + 2]) << 8 | uint32_t(bytes[i + 3]));
    return words;
}

std::vector<uint16_t> base64ToUint16(std::string text)
{
    return joinUint8toUint16(base64Decode(text));
}

std::vector<uint32_t> base64ToUint32(std::string text)
{
    return joinUint8toUint32(base64Decode(text));
}

std::string decryptShowName(std::string text)
{
    std::string name;
    // The header packs the name low byte first, while its base64 form writes each word
    // most significant byte first.
    for (uint32_t word : base64ToUint32(std::move(text)))
        for (int shift = 0; shift < 32; shift += 8) {
            // Taking the low byte first reverses each group of four: the decoded bytes 44 43 42 41
            // form 0x44434241 and come out as "ABCD".
            const char c = char((word >> shift) & 0xFF);
            name += c == 0 ? '*' : c;
        }
    return name;
}

void printDecryptedShowName(std::string text)
{
    LW_LOG_I("Decrypt show name: " << decryptShowName(std::move(text)));
}

} // namespace utils
} // namespace gm
