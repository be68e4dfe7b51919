#pragma once
// One 12-byte record of a QSF show: three 32-bit words, little-endian in the file.
#include <array>
#include <cstdint>
#include <string>

namespace gm {

class QsfCommand {
public:
    static constexpr uint32_t kMagic = 0x53435030; // file bytes "0PCS"

    QsfCommand() = default;
    QsfCommand(uint32_t word0, uint32_t word1, uint32_t word2) : words{word0, word1, word2} {}

    // Byte i (0 = least significant) of the word; 0 for i above 3.
    static uint8_t byteAt(unsigned i, uint32_t word);

    // The 12 bytes in file order.
    std::string fileBytes() const;
    // 24 lower-case hex digits of the file bytes.
    std::string toHex() const;
    // 16 base64 characters over the words, each written most significant byte first.
    std::string toBase64() const;

    // Diagnostic texts; the print functions log them at info level.
    std::string commandText() const;
    std::string h1Text() const;
    std::string bytesText() const;
    void print() const;
    void printH1() const;
    void printH2() const;
    void printBytes() const;

    bool operator==(const QsfCommand& other) const { return words == other.words; }
    bool operator!=(const QsfCommand& other) const { return words != other.words; }

    std::array<uint32_t, 3> words{};
};

} // namespace gm
