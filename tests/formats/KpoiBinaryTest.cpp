#include "formats/KpoiBinary.h"

#include <gtest/gtest.h>

#include <memory>

#include "ByteTestSupport.h"

namespace {

using namespace gm;
using lwtest::bytes;

uint32_t le16(const std::string& s, size_t at)
{
    return uint32_t(uint8_t(s.at(at))) | uint32_t(uint8_t(s.at(at + 1))) << 8;
}

uint32_t le32(const std::string& s, size_t at)
{
    return le16(s, at) | le16(s, at + 2) << 16;
}

// Compiles with the diagnostics captured.
struct Compiled {
    explicit Compiled(const std::string& script)
    {
        testing::internal::CaptureStderr();
        binary = std::make_unique<KpoiBinary>(script);
        errors = testing::internal::GetCapturedStderr();
    }
    const std::string& data() const { return binary->binary; }
    std::unique_ptr<KpoiBinary> binary;
    std::string errors;
};

constexpr size_t kStamp = 8;
constexpr size_t kHeader = 128;

TEST(KpoiBinary, SmallScriptGivesStampColumnsTableAndHeader)
{
    const Compiled c("*X3\n*Z2\n*3,0xFF0000\n*3,0xFF0000\n*K\n*E\n");
    ASSERT_EQ(c.binary->getResult(), 0) << c.errors;
    EXPECT_TRUE(c.binary->succeeded());
    const std::string& b = c.data();

    // Stamp of kind 9: 0x20 | 9, then 12.
    EXPECT_EQ(uint8_t(b[0]), 0x29);
    EXPECT_EQ(uint8_t(b[1]), 12);

    // Red is hue 0, saturation 255, value 255; three equal pixels encode as one group of
    // 0 literals and a run of 3 (00 00 | 03 | 00 ff ff), 6 bytes against 3 x 3 + 3 raw.
    // A record is prev length, own length (6 + 4 = 10), payload.
    const std::string column1 = bytes({0, 0, 10, 0, 0, 0, 3, 0x00, 0xFF, 0xFF});
    const std::string column2 = bytes({10, 0, 10, 0, 0, 0, 3, 0x00, 0xFF, 0xFF});
    const std::string trailer = bytes({10, 0}); // length of the last column record
    // Image record: first column at 8; X 3; 2 columns; 256,000 = 0x0003E800 per column;
    // starts at 0 ms; closed mark; no spacing; length 2.
    const std::string image = bytes({8, 0, 0, 0, 3, 0, 2, 0, 0x00, 0xE8, 0x03, 0x00, 0, 0, 0, 0,
                                     0, 0, 0xA9, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(b.substr(kStamp, 30), column1 + column2 + trailer + image.substr(0, 8));
    EXPECT_EQ(b.substr(30, 32), image);

    // Header at 62 = 8 + 22 image bytes + 32 table bytes. Show time 2 x 256,000 x 256 / 1000
    // = 131,072 units of 1/65,536 ms = exactly 2 ms. Summary: 0x40000000 | (255 x 255 / 100 =
    // 650 = 0x28A) << 16 | 650 << 8 | 0 / 2 = 0x40000000 | 0x028A0000 | 0x00028A00 = 0x428A8A00.
    ASSERT_EQ(b.size(), 62 + kHeader);
    const std::string header = b.substr(62);
    const std::string expectedHeader =
        bytes({62, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 0x00, 0x8A, 0x8A, 0x42,
               0, 0, 0, 0, 0, 0, 0, 0,
               30, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}) // table 0 at 30, starting at 0 ms
        + std::string(84, '\0')                   // tables 1-7 unused
        + bytes({0x08, 0x80, 1, 0}) + "sIOP";
    EXPECT_EQ(header, expectedHeader);
}

TEST(KpoiBinary, ColoursConvertToHalfDegreeHueSaturationAndValue)
{
    const std::pair<uint32_t, uint32_t> cases[] = {
        {0xFF0000, 0xFFFF00},  // red: hue 0
        {0x00FF00, 0xFFFF3C},  // green: 60 - 0
        {0x0000FF, 0xFFFF78},  // blue: 120 + 0
        {0xFFFF00, 0xFFFF1E},  // (30 x 255 + 127) / 255 = 30
        {0x00FFFF, 0xFFFF5A},  // 60 + 30
        {0xFF00FF, 0xFFFF96},  // 180 - 30
        {0xFF0001, 0xFFFF00},  // 180 - (30 + 127) / 255 = 180, which wraps to 0
        {0xFF8000, 0xFFFF0F},  // (30 x 128 + 127) / 255 = 15
        {0x0A0005, 0x0AFFA5},  // 180 - (150 + 5) / 10 = 165; sat (2550 + 5) / 10 = 255
        {0x6496C8, 0xC88069},  // 120 - (1500 + 50) / 100 = 105; sat (25500 + 100) / 200 = 128
        {0x808080, 0x800000},  // grey: no hue, no saturation
        {0x000000, 0x000000},
        {0x12FF0000, 0xFFFF00}, // bits above the colour are ignored
    };
    for (const auto& c : cases)
        EXPECT_EQ(KpoiBinary::toHsv(c.first), c.second) << std::hex << c.first;
}

TEST(KpoiBinary, ColumnEncodingGroupsLiteralsAndRuns)
{
    // A A B B B B C with A red (00 ff ff), B blue (78 ff ff), C green (3c ff ff):
    // group 1 = 2 literals A A, run 4 of B; group 2 = 1 literal C, run 0. 18 bytes < 24 raw.
    const Compiled c("*X7\n*Z1\n*2,0xFF0000\n*4,0x0000FF\n*1,0x00FF00\n*K\n*E\n");
    ASSERT_EQ(c.binary->getResult(), 0) << c.errors;
    EXPECT_EQ(c.data().substr(kStamp, 22),
              bytes({0, 0, 22, 0, 2, 0, 0x00, 0xFF, 0xFF, 0x00, 0xFF, 0xFF, 4, 0x78, 0xFF, 0xFF,
                     1, 0, 0x3C, 0xFF, 0xFF, 0}));

    // 300 equal pixels: a run longer than 255 splits into 255 and a 0-literal group of 45.
    const Compiled run("*X300\n*Z1\n*300,0x0000FF\n*K\n*E\n");
    ASSERT_EQ(run.binary->getResult(), 0) << run.errors;
    EXPECT_EQ(run.data().substr(kStamp, 16),
              bytes({0, 0, 16, 0, 0, 0, 255, 0x78, 0xFF, 0xFF, 0, 0, 45, 0x78, 0xFF, 0xFF}));

    // A B C: no run; a single group of 3 literals (2 + 9 + 1 = 12 = raw 12, so encoded).
    const Compiled literal("*X3\n*Z1\n*1,0xFF0000\n*1,0x0000FF\n*1,0x00FF00\n*K\n*E\n");
    ASSERT_EQ(literal.binary->getResult(), 0) << literal.errors;
    EXPECT_EQ(literal.data().substr(kStamp, 16),
              bytes({0, 0, 16, 0, 3, 0, 0x00, 0xFF, 0xFF, 0x78, 0xFF, 0xFF, 0x3C, 0xFF, 0xFF, 0}));

    // A A B B C: runs of 2 are dropped mid-column, 5 literals in one group.
    const Compiled pairs("*X5\n*Z1\n*2,0xFF0000\n*2,0x0000FF\n*1,0x00FF00\n*K\n*E\n");
    ASSERT_EQ(pairs.binary->getResult(), 0) << pairs.errors;
    EXPECT_EQ(le16(pairs.data(), kStamp + 2), 4u + 2 + 15 + 1);
    EXPECT_EQ(le16(pairs.data(), kStamp + 4), 5u);
}

TEST(KpoiBinary, RunLineOutsideAnImageOpensAFlatImageThatTimeChangeCloses)
{
    // One pixel per column: 1 literal and run 0 (01 00 | px | 00), 6 bytes, record 10.
    const Compiled c("*X1\n*1,0xFF0000\n*1,0xFF0000\n*1,0xFF0000\n*P500\n*E\n");
    ASSERT_EQ(c.binary->getResult(), 0) << c.errors;
    const std::string& b = c.data();
    // Three records of 10 bytes and the trailer, then the table.
    const size_t table = kStamp + 30 + 2;
    EXPECT_EQ(le32(b, table), kStamp);
    EXPECT_EQ(le16(b, table + 6), 3u);    // columns written
    EXPECT_EQ(uint8_t(b[table + 18]), 0xA9);
    EXPECT_EQ(le32(b, table + 24), 3u);   // a flat image's length is its column count
    const size_t header = b.size() - kHeader;
    EXPECT_EQ(le32(b, header + 4), 3u);   // 3 columns of 1 ms
    EXPECT_EQ(le32(b, header + 8), 3u);
}

TEST(KpoiBinary, SpacingAndTimeFractions)
{
    // *S accepts a hex prefix; the image length is columns + spacing when *Z gave none.
    // *p 100 = 100/256 µs per column: 3 x 100 x 256 / 1000 = 76 units of 1/65,536 ms.
    const Compiled c("*X1\n*p100\n*Z0\n*1,0xFF0000\n*S0x10\n*K\n*Z0\n*1,0xFF0000\n*1,0xFF0000\n*K\n*E\n");
    ASSERT_EQ(c.binary->getResult(), 0) << c.errors;
    const std::string& b = c.data();
    const size_t header = b.size() - kHeader;
    const size_t table = header - 64;
    EXPECT_EQ(le32(b, table + 20), 16u);
    EXPECT_EQ(le32(b, table + 24), 17u);
    EXPECT_EQ(le32(b, table + 32 + 24), 2u);
    // Image 2 starts after 17 x 100 x 256 / 1000 = 435 units.
    EXPECT_EQ(le16(b, table + 32 + 16), 435u);
    EXPECT_EQ(le32(b, header + 4), 0u);
    EXPECT_EQ(le16(b, header + 20), 435u + 51u); // + 2 x 100 x 256 / 1000 = 51
    EXPECT_EQ(le32(b, header + 8), 19u);

    const Compiled twice("*X1\n*Z1\n*S2\n*S3\n*1,0xFF0000\n*K\n*E\n");
    ASSERT_EQ(twice.binary->getResult(), 0);
    EXPECT_NE(twice.errors.find("Spacing is already set in the current image @4"), std::string::npos);
}

TEST(KpoiBinary, RepeatMarkIsStoredAs0xFFFF)
{
    for (const auto& c : {std::make_pair("*J0\n", 0xFFFFu), std::make_pair("*J5\n", 5u),
                          std::make_pair("", 0u)}) {
        const Compiled k(std::string("*X1\n*Z1\n*1,0x010203\n*K\n") + c.first + "*E\n");
        ASSERT_EQ(k.binary->getResult(), 0) << k.errors;
        EXPECT_EQ(le16(k.data(), k.data().size() - kHeader + 16), c.second) << c.first;
    }
}

TEST(KpoiBinary, ManyImagesFillTablesAndTheExtensionDirectory)
{
    // Each image is one 1-pixel column: record of 10 bytes and a trailer = 12 bytes.
    auto script = [](int images) {
        std::string s = "*X1\n";
        for (int i = 0; i < images; ++i)
            s += "*Z1\n*1,0xFF0000\n*K\n";
        return s + "*E\n";
    };
    const size_t tableBlock = 128 * 12 + 128 * 32; // 128 images then their full table

    const Compiled two(script(129));
    ASSERT_EQ(two.binary->getResult(), 0) << two.errors;
    const std::string& b = two.data();
    const size_t header = b.size() - kHeader;
    EXPECT_EQ(b.size(), kStamp + tableBlock + 12 + 32 + kHeader);
    EXPECT_EQ(le32(b, header + 24), kStamp + 128 * 12); // table 0
    EXPECT_EQ(le32(b, header + 36), kStamp + tableBlock + 12); // table 1
    EXPECT_EQ(le32(b, header + 40), 128u);                     // its first image starts at 128 ms
    EXPECT_EQ(uint8_t(b[header + 18]), 0);
    EXPECT_EQ(le16(b, header + 122), 129u);

    const Compiled nine(script(8 * 128 + 1));
    ASSERT_EQ(nine.binary->getResult(), 0) << nine.errors;
    const std::string& n = nine.data();
    const size_t ext = kStamp + 8 * tableBlock + 12 + 32;
    ASSERT_EQ(n.size(), ext + 1536 + kHeader);
    const size_t nh = ext + 1536;
    EXPECT_EQ(le32(n, nh), ext + 1536);
    EXPECT_EQ(uint8_t(n[nh + 18]), 2);
    EXPECT_EQ(le32(n, ext), kStamp + 8 * tableBlock + 12); // table 8 in the extension
    EXPECT_EQ(le32(n, ext + 4), 1024u);
    EXPECT_EQ(n.substr(ext + 12, 1536 - 12), std::string(1536 - 12, '\0'));
    EXPECT_EQ(le32(n, nh + 4), 1025u);
}

TEST(KpoiBinary, AColumnOf1024PixelsIsTheLargestAccepted)
{
    std::string script = "*X1024\n*Z1\n";
    for (int i = 0; i < 512; ++i)
        script += i % 2 ? "*2,0x00FF00\n" : "*2,0xFF0000\n";
    const Compiled c(script + "*K\n*E\n");
    ASSERT_EQ(c.binary->getResult(), 0) << c.errors;
    // Pairs form no runs inside the column, but the last pair reaches its end and counts:
    // 1,022 literals and a run of 2 = 2 + 3 x 1,022 + 1 + 3 bytes, with the 4-byte lengths.
    EXPECT_EQ(le16(c.data(), kStamp + 2), 2u + 3 * 1022 + 1 + 3 + 4);
    EXPECT_EQ(le16(c.data(), kStamp + 4), 1022u);
}

struct FailureCase {
    const char* script;
    int code;
    const char* message;
};

TEST(KpoiBinary, FailuresKeepTheirResultCode)
{
    const FailureCase cases[] = {
        {"X3\n*E\n", -3, ""},
        {"*X3\n\n*E\n", -3, ""},
        {"*B\n*E\n", -3, "iKPOI: NOW unsupported *B @ 1\n"},
        {"*X1\n*K\n*E\n", -3, "iKPOI: end of an image outside? @ 2\n"},
        {"*S5\n*E\n", -3, "iKPOI: image space outside? @ 1\n"},
        {"*Z1\n*Z1\n*E\n", -4, "iKPOI: new image inside another? @ 2\n"},
        {"*X3\n*Z2\n*4,0xFF0000\n*E\n", -4, "iKPOI:aPx-longer\n"},
        {"*X3\n*Z2\n*2,0xFF0000\n*2,0xFF0000\n*E\n", -4, "iKPOI:aPx-longer\n"},
        {"*X3\n*1234,0xFF0000\n*E\n", -4, "bad run line @ 2"},
        {"*X3\n*12\n*E\n", -4, "bad run line @ 2"},
        {"*X1025\n*Z1\n*E\n", -4, "1025 pixels per column, at most 1024 are supported @ 1"},
        {"*X-1\n*E\n", -4, "at most 1024"},
        // Without "*E" the file would lack its header.
        {"*X1\n*Z1\n*1,0xFF0000\n*K\n", -3, "script ends without '*E'"},
        {"", -3, "script ends without '*E'"},
    };
    for (const FailureCase& c : cases) {
        const Compiled k(c.script);
        EXPECT_EQ(k.binary->getResult(), c.code) << c.script;
        EXPECT_FALSE(k.binary->succeeded()) << c.script;
        EXPECT_NE(k.errors.find(c.message), std::string::npos) << c.script << "\n" << k.errors;
        EXPECT_EQ(k.data().find("sIOP"), std::string::npos) << c.script;
    }
}

TEST(KpoiBinary, AFailedCompileKeepsWhatWasWrittenWithoutHeader)
{
    const Compiled k("*X1\n*Z1\n*1,0xFF0000\n*K\n*X2000\n*E\n");
    EXPECT_EQ(k.binary->getResult(), KpoiBinary::resultImage);
    // Stamp, one column record and the trailer; no table, no header.
    EXPECT_EQ(k.data().size(), kStamp + 12);
}

TEST(KpoiBinary, ShowWithoutPixelsHasTheSummaryOfBlack)
{
    // An image without columns: its length comes from *Z, and no average divides by zero.
    const Compiled k("*Z5\n*K\n*E\n");
    ASSERT_EQ(k.binary->getResult(), 0) << k.errors;
    const std::string& b = k.data();
    const size_t header = b.size() - kHeader;
    EXPECT_EQ(le32(b, header + 12), 0x40000000u);
    EXPECT_EQ(le16(b, kStamp), 0u); // trailer of an image without columns
    EXPECT_EQ(le32(b, kStamp + 2 + 24), 5u);
    EXPECT_EQ(le32(b, header + 4), 5u);
}

TEST(KpoiBinary, ImageLeftOpenAtTheEndIsClosed)
{
    const Compiled k("*X1\n*Z1\n*1,0xFF0000\n*E\n");
    ASSERT_EQ(k.binary->getResult(), 0) << k.errors;
    const std::string& b = k.data();
    // Column record, trailer, then a closed image record.
    EXPECT_EQ(le16(b, kStamp + 10), 10u);
    EXPECT_EQ(uint8_t(b[kStamp + 12 + 18]), 0xA9);
    EXPECT_EQ(le32(b, b.size() - kHeader), kStamp + 12 + 32);
}

TEST(KpoiBinary, UnknownCommandsAreSkippedAndMarkersStored)
{
    const Compiled k("*L00000006\n*G2250\n*Q7\n*X1\n*1,0x000000\n*E\n");
    ASSERT_EQ(k.binary->getResult(), 0) << k.errors;
    EXPECT_NE(k.errors.find("iKPOI: skip command '*Q7' @ line 3\n"), std::string::npos);
}

} // namespace
