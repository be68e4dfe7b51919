/*
 * Turns the three words of a record into the texts that are sent or logged. Two byte orders are in
 * play, both built on byteAt: fileBytes writes each word least significant byte first, and toHex
 * and bytesText follow it, while toBase64 writes each word most significant byte first. The text
 * methods only build strings; the print methods log them.
 */
#include "formats/QsfCommand.h"

#include "formats/ByteUtils.h"
#include "platform/Log.h"

#include <cstdio>

namespace gm {

namespace {
std::string hex8(uint32_t word)
{
    char text[9];
    std::snprintf(text, sizeof text, "%08x", unsigned(word));
    return text;
}
} // namespace

uint8_t QsfCommand::byteAt(unsigned i, uint32_t word)
{
    // The range test comes first because shifting a 32-bit word by 32 or more is undefined.
    return i > 3 ? 0 : uint8_t((word >> (8 * i)) & 0xFF);
}

std::string QsfCommand::fileBytes() const
{
    std::string bytes;
    bytes.reserve(12);
    for (uint32_t word : words)
        for (unsigned i = 0; i < 4; ++i)
            bytes += char(byteAt(i, word));
    return bytes;
}

std::string QsfCommand::toHex() const
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(24);
    for (char c : fileBytes()) {
        const uint8_t b = uint8_t(c);
        text += digits[b >> 4];
        text += digits[b & 0x0F];
    }
    return text;
}

std::string QsfCommand::toBase64() const
{
    // Twelve bytes fill exactly 16 base64 characters, so no padding arises and the texts of
    // several records can be joined.
    std::string bytes;
    bytes.reserve(12);
    for (uint32_t word : words)
        for (int i = 3; i >= 0; --i)
            bytes += char(byteAt(unsigned(i), word));
    return utils::base64Encode(bytes, true);
}

std::string QsfCommand::commandText() const
{
    return " - time offset: " + std::to_string(words[0]) + " ms\t delta time: " +
           std::to_string(words[1]) + " ms\t" + hex8(words[0]) + " | " + hex8(words[1]) + " | " +
           hex8(words[2]) + "\t  base64: " + toBase64();
}

std::string QsfCommand::h1Text() const
{
    std::string magic;
    for (int i = 3; i >= 0; --i)
        magic += char(byteAt(unsigned(i), words[0]));
    // The second word is split into halves: 0x00020005 gives AddSz 2 and nCmd 5.
    const unsigned addSz = byteAt(2, words[1]) | byteAt(3, words[1]) << 8;
    const unsigned nCmd = byteAt(0, words[1]) | byteAt(1, words[1]) << 8;
    return "MagicWord: " + magic + " AddSz: " + std::to_string(addSz) +
           " nCmd: " + std::to_string(nCmd) + " TotTime: " + std::to_string(words[2]) +
           "\t  base64: " + toBase64();
}

std::string QsfCommand::bytesText() const
{
    std::string text = "bytes: ";
    char pair[3];
    for (char c : fileBytes()) {
        // Without the uint8_t cast a negative char would widen to ffffff80, and the three-byte
        // buffer would keep only "ff".
        std::snprintf(pair, sizeof pair, "%02x", unsigned(uint8_t(c)));
        text += '|';
        text += pair;
    }
    return text;
}

void QsfCommand::print() const
{
    LW_LOG_I(commandText());
}

void QsfCommand::printH1() const
{
    LW_LOG_I(h1Text());
    printBytes();
}

void QsfCommand::printH2() const
{
    const std::string base64 = toBase64();
    LW_LOG_I("\t  base64: " << base64);
    utils::printDecryptedShowName(base64);
}

void QsfCommand::printBytes() const
{
    LW_LOG_I(bytesText());
}

} // namespace gm
