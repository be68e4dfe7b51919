#pragma once
// Bytes to base64 text and back, and bytes joined into big-endian words: the forms in which
// device data travels over the serial protocols.
#include <cstdint>
#include <string>
#include <vector>

namespace gm {
namespace utils {

// Standard base64 (A-Z, a-z, 0-9, '+', '/'); pad appends '=' up to a multiple of four.
std::string base64Encode(const std::string& bytes, bool pad);
// The character's value 0-63, or 255 for anything outside the alphabet ('=' included).
uint8_t base64Index(char c);
// Stops at the first character outside the alphabet; an incomplete last group gives the
// bytes it fully determines.
std::vector<uint8_t> base64Decode(const std::string& text);

// Pairs and quads of bytes, first byte most significant; an incomplete tail is dropped.
std::vector<uint16_t> joinUint8toUint16(const std::vector<uint8_t>& bytes);
std::vector<uint32_t> joinUint8toUint32(const std::vector<uint8_t>& bytes);
std::vector<uint16_t> base64ToUint16(std::string text);
std::vector<uint32_t> base64ToUint32(std::string text);

// The show name held in the base64 form of a QSF second header, zero bytes shown as '*'.
std::string decryptShowName(std::string text);
// Logs "Decrypt show name: " followed by decryptShowName(text).
void printDecryptedShowName(std::string text);

} // namespace utils
} // namespace gm
