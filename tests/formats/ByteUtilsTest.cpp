/*
 * Holds base64 coding, the joining of bytes into words and the reading of show names to fixed,
 * hand-checkable values. Encoding and decoding are each compared with literal text as well as with
 * each other, because a round trip alone would pass if both directions shared the same mistake.
 * The later tests chain these steps: text becomes bytes, bytes become words, and words become a
 * name that is returned or logged. The tests share no state, so each can run alone.
 */
#include "formats/ByteUtils.h"
#include "platform/LogCaptureSink.h"

#include <gtest/gtest.h>

#include "ByteTestSupport.h"

namespace {

using namespace gm;
using lwtest::bytes;

// Encodings of RFC 4648 section 10 plus hand-worked groups:
// "M" = 0x4D = 010011|01(0000) -> T, Q; "Ma" adds 0x61 -> 010011|010110|0001(00) -> T, W, E;
// FF FE FD = 111111|111111|111011|111101 -> '/', '/', '7', '9'.
struct EncodeCase {
    std::string input;
    std::string padded;
    std::string unpadded;
};

TEST(ByteUtils, EncodesEveryTailLengthWithAndWithoutFill)
{
    const EncodeCase cases[] = {
        {"", "", ""},
        {"M", "TQ==", "TQ"},
        {"Ma", "TWE=", "TWE"},
        {"Man", "TWFu", "TWFu"},
        {"f", "Zg==", "Zg"},
        {"fo", "Zm8=", "Zm8"},
        {"foo", "Zm9v", "Zm9v"},
        {"foob", "Zm9vYg==", "Zm9vYg"},
        {"fooba", "Zm9vYmE=", "Zm9vYmE"},
        {"foobar", "Zm9vYmFy", "Zm9vYmFy"},
        {bytes({0xFF, 0xFE, 0xFD}), "//79", "//79"},
    };
    for (const EncodeCase& c : cases) {
        EXPECT_EQ(utils::base64Encode(c.input, true), c.padded) << c.input;
        EXPECT_EQ(utils::base64Encode(c.input, false), c.unpadded) << c.input;
    }
}

TEST(ByteUtils, DecodeGivesTheBytesBackForEveryLength)
{
    // Starts empty and gains one byte after both checks, so round n tests exactly n bytes and all
    // three tail lengths recur. The added values begin 200, 17, 90, which brings in bytes above
    // 0x7F that a signed char could spoil.
    std::string input;
    for (int n = 0; n < 40; ++n) {
        for (bool pad : {true, false}) {
            const auto decoded = utils::base64Decode(utils::base64Encode(input, pad));
            EXPECT_EQ(std::string(decoded.begin(), decoded.end()), input) << n << " " << pad;
        }
        input += char((n * 73 + 200) & 0xFF);
    }
}

TEST(ByteUtils, DecodeStopsAtTheFirstCharacterOutsideTheAlphabet)
{
    const struct {
        std::string text;
        std::string expected;
    } cases[] = {
        {"Zm9v YmFy", "foo"},     // a blank ends the text
        {"Zm9vYmE\nZm9v", "fooba"}, // so does a line break
        {"Zm9vYg==Zm9v", "foob"}, // and the fill character
        {"Zg", "f"},
        {"Z", ""}, // a single value determines no byte
        {"", ""},
        {"-Zm9v", ""},
    };
    for (const auto& c : cases) {
        const auto decoded = utils::base64Decode(c.text);
        EXPECT_EQ(std::string(decoded.begin(), decoded.end()), c.expected) << c.text;
    }
}

TEST(ByteUtils, IndexOfEachClassOfCharacter)
{
    // 255 marks a character without a value, since real values end at 63. The fill character gets
    // it too.
    const std::pair<char, int> cases[] = {{'A', 0},  {'Z', 25}, {'a', 26},  {'z', 51},
                                          {'0', 52}, {'9', 61}, {'+', 62},  {'/', 63},
                                          {'=', 255}, {' ', 255}, {'-', 255}, {'\0', 255}};
    for (const auto& c : cases)
        EXPECT_EQ(utils::base64Index(c.first), c.second) << c.first;
}

TEST(ByteUtils, JoinsWordsFirstByteMostSignificantAndDropsTails)
{
    // 0x56 has no partner to complete a second word, so it is dropped rather than padded with
    // zero.
    EXPECT_EQ(utils::joinUint8toUint16({0x12, 0x34, 0x56}), (std::vector<uint16_t>{0x1234}));
    EXPECT_EQ(utils::joinUint8toUint32({0x53, 0x43, 0x50, 0x30, 0x01}),
              (std::vector<uint32_t>{0x53435030}));
    EXPECT_TRUE(utils::joinUint8toUint32({1, 2, 3}).empty());
    EXPECT_TRUE(utils::joinUint8toUint16({}).empty());
    // "U0NQMA==" is 53 43 50 30: 010100|110100|001101|010000 -> U0NQ, 001100|00.. -> MA.
    EXPECT_EQ(utils::base64ToUint32("U0NQMA=="), (std::vector<uint32_t>{0x53435030}));
    EXPECT_EQ(utils::base64ToUint16("U0NQMA=="), (std::vector<uint16_t>{0x5343, 0x5030}));
}

TEST(ByteUtils, ShowNameOfASecondHeaderComesOutLowByteFirst)
{
    // Show1 packs as the words 0x776F6853, 0x00000031, 0; written most significant byte first
    // the groups 776F68|530000|003100|000000 encode as d29o UwAA ADEA AAAA.
    EXPECT_EQ(utils::decryptShowName("d29oUwAAADEAAAAA"), "Show1*******");
    EXPECT_EQ(utils::decryptShowName(""), "");
    EXPECT_EQ(utils::decryptShowName("!!"), "");
}

TEST(ByteUtils, PrintsTheShowNameAsOneInfoEntry)
{
    // The capture must be in place before the calls whose entries it collects.
    platform::LogCaptureSink::Scope capture;
    utils::printDecryptedShowName("d29oUwAAADEAAAAA");
    utils::printDecryptedShowName("");
    const auto entries = capture->entries();
    // Stops the test here on a wrong count, because the lines below index both entries.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].level, platform::LogLevel::Info);
    EXPECT_EQ(entries[0].text, "Decrypt show name: Show1*******");
    EXPECT_EQ(entries[1].text, "Decrypt show name: ");
}

} // namespace
