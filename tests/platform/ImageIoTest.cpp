/*
 * Checks that pictures survive reading and writing, by comparing loaded surfaces with ones built
 * in memory. Small generators make the pictures, which go through ffmpeg or saveImage into a
 * temporary folder and come back through loadImage. Having ffmpeg on the other side shows mistakes
 * that the project's own reader and writer would share. Lossless formats must match exactly, while
 * JPEG is judged by its worst channel difference. Later tests assemble bare file headers byte by
 * byte to check that a picture is refused when it claims more pixels than its data can hold. The
 * tests that call ffmpeg need it on the command path.
 */
#include "platform/ImageIo.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <string>

namespace fs = std::filesystem;
using platform::ImageChannels;
using platform::ImageIoException;
using platform::Surface8u;

namespace {

// Twelve colours, one per pixel of a 4 x 3 picture; all exact in a GIF palette.
const uint8_t kColours[12][3] = {{255, 0, 0},   {0, 255, 0},     {0, 0, 255},   {255, 255, 255},
                                 {0, 0, 0},     {255, 255, 0},   {0, 255, 255}, {255, 0, 255},
                                 {12, 34, 56},  {200, 100, 50},  {1, 2, 3},     {254, 253, 252}};

// Entry i goes to column i % 4 and row i / 4, so entry 6, {0, 255, 255}, lands at x 2, y 1.
Surface8u twelveColours() {
    Surface8u s(4, 3, false);
    for (int i = 0; i < 12; ++i) s.setPixel(i % 4, i / 4, kColours[i][0], kColours[i][1], kColours[i][2]);
    return s;
}

// A 16 x 16 picture of four flat 8 x 8 quadrants, which JPEG keeps nearly exact.
Surface8u quadrants() {
    Surface8u s(16, 16, false);
    const uint8_t q[4][3] = {{200, 40, 40}, {40, 200, 40}, {40, 40, 200}, {128, 128, 128}};
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // The quadrants are numbered row by row: x 9, y 3 gives 0 * 2 + 1 = 1, the top right
            // one. Colour changes fall on multiples of 8, the borders of JPEG's blocks.
            const uint8_t* c = q[(y / 8) * 2 + x / 8];
            s.setPixel(x, y, c[0], c[1], c[2]);
        }
    return s;
}

// The casts wrap at 256: at x 6, y 4 blue is 6 * 4 * 13 = 312, stored as 56. The colours don't
// depend on the alpha flag, so pattern(w, h, false) is also the expected result of stripping alpha
// from pattern(w, h, true).
Surface8u pattern(int w, int h, bool alpha) {
    Surface8u s(w, h, alpha);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            s.setPixel(x, y, uint8_t(x * 31 + y), uint8_t(y * 47 + 3), uint8_t(x * y * 13), uint8_t(255 - x * 20 - y));
    return s;
}

// Takes the rows as one block. ffmpeg's raw input has no padding between rows, so this suits
// surfaces whose rows are exactly width times channels bytes long.
std::string rawBytes(const Surface8u& s) {
    return std::string(reinterpret_cast<const char*>(s.getData()), s.getRowBytes() * size_t(s.getHeight()));
}

// Has ffmpeg turn raw pixels of the given layout into the picture file out.
void ffmpegWriteRaw(const lwtest::TempDir& dir, const std::string& bytes, int w, int h, const std::string& inFormat,
                    const fs::path& out, const std::string& args) {
    const fs::path raw = dir / "in.raw";
    lwtest::writeFile(raw, bytes);
    // Raw data carries neither size nor layout, so both are stated before -i, where ffmpeg takes
    // options for the input; args come after it and apply to the output. With -nostdin ffmpeg
    // leaves the test's own input alone, and -y lets it overwrite a file without asking.
    const std::string cmd = "ffmpeg -nostdin -v error -y -f rawvideo -pix_fmt " + inFormat + " -s " +
                            std::to_string(w) + "x" + std::to_string(h) + " -i '" + raw.string() + "' -frames:v 1 " +
                            args + " '" + out.string() + "'";
    std::string output;
    // ASSERT_EQ returns from the function it stands in, which must therefore be void. A failure
    // ends this helper but not the calling test.
    ASSERT_EQ(lwtest::runCommand(cmd, &output), 0) << cmd << "\n" << output;
}

void ffmpegWrite(const lwtest::TempDir& dir, const Surface8u& s, const fs::path& out, const std::string& args) {
    ffmpegWriteRaw(dir, rawBytes(s), s.getWidth(), s.getHeight(), s.hasAlpha() ? "rgba" : "rgb24", out, args);
}

// Compares red, green and blue only, so surfaces with and without alpha can be mixed. The second
// surface must be at least as large as the first, whose size sets the loops.
int maxDifference(const Surface8u& a, const Surface8u& b) {
    int worst = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(a.pixel(x, y)[c] - b.pixel(x, y)[c]));
    return worst;
}

// Turns the outcome into text that tests can compare: the message, or "no exception" if f returns.
// Other exception types are not caught and fail the test.
template <typename F>
std::string errorOf(F&& f) {
    try {
        f();
    } catch (const ImageIoException& e) {
        return e.what();
    }
    return "no exception";
}

} // namespace

// Loops over the extensions the library lists, not over the table, so adding a format to the
// library fails here until a case is written for it.
TEST(ImageIo, ReadsEveryListedFormatAsWrittenByFfmpeg) {
    lwtest::TempDir dir;
    struct Case {
        Surface8u picture;
        std::string args;
        int tolerance; // 0: exact
        // What the loaded surface must have; the source pictures here are all without alpha.
        bool alpha;
    };
    // A palette of exactly the picture's colours, without dithering.
    const std::string gifPalette =
        "-vf 'split[a][b];[a]palettegen=reserve_transparent=0[p];[b][p]paletteuse=dither=none'";
    const std::map<std::string, Case> cases = {
        {"png", {twelveColours(), "-update 1", 0, false}},
        {"bmp", {twelveColours(), "-update 1", 0, false}},
        {"tga", {twelveColours(), "-update 1", 0, false}},
        {"gif", {twelveColours(), gifPalette, 0, true}}, // GIF frames always come with alpha
        {"jpg", {quadrants(), "-update 1 -q:v 2", 6, false}},
        {"jpeg", {quadrants(), "-update 1 -q:v 2", 6, false}},
    };
    for (const std::string& ext : platform::readableImageExtensions()) {
        SCOPED_TRACE(ext);
        auto c = cases.find(ext);
        ASSERT_NE(c, cases.end()) << "no test file for a listed extension";
        const fs::path file = dir / ("picture." + ext);
        ffmpegWrite(dir, c->second.picture, file, c->second.args);
        Surface8u loaded = platform::loadImage(file);
        ASSERT_EQ(loaded.getWidth(), c->second.picture.getWidth());
        ASSERT_EQ(loaded.getHeight(), c->second.picture.getHeight());
        EXPECT_EQ(loaded.hasAlpha(), c->second.alpha);
        // A GIF comes back with alpha and so cannot equal its RGB source as a whole surface. Its
        // tolerance of 0 still demands exact colours through maxDifference.
        if (c->second.tolerance == 0 && !c->second.alpha) {
            EXPECT_EQ(loaded, c->second.picture);
        } else {
            EXPECT_LE(maxDifference(loaded, c->second.picture), c->second.tolerance);
        }
        if (c->second.alpha) {
            for (int y = 0; y < loaded.getHeight(); ++y)
                for (int x = 0; x < loaded.getWidth(); ++x) EXPECT_EQ(loaded.pixel(x, y)[3], 255);
        }
    }
}

TEST(ImageIo, ReadsGreyRgbaAndSixteenBitPngs) {
    lwtest::TempDir dir;
    // Grey: ffmpeg reduces the colours to luma; every channel gets the grey value.
    Surface8u grey(3, 1, false);
    // Pixels with three equal channels keep their value as luma, so the result can be compared
    // exactly with the source.
    grey.setPixel(0, 0, 0, 0, 0);
    grey.setPixel(1, 0, 128, 128, 128);
    grey.setPixel(2, 0, 255, 255, 255);
    ffmpegWrite(dir, grey, dir / "grey.png", "-update 1 -pix_fmt gray");
    Surface8u g = platform::loadImage(dir / "grey.png");
    EXPECT_FALSE(g.hasAlpha());
    EXPECT_EQ(g, grey);

    Surface8u rgba = pattern(5, 3, true);
    ffmpegWrite(dir, rgba, dir / "rgba.png", "-update 1");
    EXPECT_EQ(platform::loadImage(dir / "rgba.png"), rgba);

    // 16 bits per channel, each 8-bit value v stored as v * 257, reduce back to v.
    std::string deep;
    // Doubling a byte multiplies it by 257: 200 is 0xC8 and becomes 0xC8C8, or 51400. The 36 bytes
    // of the picture grow to 72, six per pixel.
    for (char c : rawBytes(twelveColours())) deep += std::string(2, c);
    ffmpegWriteRaw(dir, deep, 4, 3, "rgb48be", dir / "deep.png", "-update 1");
    EXPECT_EQ(platform::loadImage(dir / "deep.png"), twelveColours());
}

TEST(ImageIo, SavedPicturesLoadBackExactly) {
    lwtest::TempDir dir;
    // An odd width catches row-stride mistakes.
    for (bool alpha : {false, true})
        for (const char* ext : {"png", "bmp", "tga", "PNG"}) {
            SCOPED_TRACE(std::string(ext) + (alpha ? " rgba" : " rgb"));
            // Seven RGB pixels take 21 bytes, which BMP pads to 24 per row. The upper-case "PNG"
            // checks that the extension's case matters neither for saving nor for loading.
            const Surface8u picture = pattern(7, 5, alpha);
            const fs::path file = dir / (std::string("saved.") + ext);
            platform::saveImage(picture, file);
            EXPECT_EQ(platform::loadImage(file), picture);
        }
}

TEST(ImageIo, SavedPngIsReadByFfmpeg) {
    lwtest::TempDir dir;
    platform::saveImage(twelveColours(), dir / "ours.png");
    std::string out;
    const std::string cmd = "ffmpeg -nostdin -v error -i '" + (dir / "ours.png").string() +
                            "' -f rawvideo -pix_fmt rgb24 '" + (dir / "back.raw").string() + "'";
    ASSERT_EQ(lwtest::runCommand(cmd, &out), 0) << out;
    EXPECT_EQ(lwtest::readFile(dir / "back.raw"), rawBytes(twelveColours()));
}

TEST(ImageIo, JpegRoundTripIsCloseAndQualityCounts) {
    lwtest::TempDir dir;
    // The alpha is 0 everywhere, yet the colours must come back nearly unchanged, so saving as
    // JPEG has to drop alpha and not blend with it.
    Surface8u smooth(32, 32, true);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) smooth.setPixel(x, y, uint8_t(x * 8), uint8_t(y * 8), 100, 0);
    platform::saveImage(smooth, dir / "good.jpg", 95);
    platform::saveImage(smooth, dir / "poor.jpeg", 10);
    Surface8u good = platform::loadImage(dir / "good.jpg");
    EXPECT_FALSE(good.hasAlpha()); // JPEG has none
    EXPECT_LE(maxDifference(good, smooth), 8);
    EXPECT_LT(fs::file_size(dir / "poor.jpeg"), fs::file_size(dir / "good.jpg"));
    EXPECT_LE(maxDifference(platform::loadImage(dir / "poor.jpeg"), smooth), 60);
}

TEST(ImageIo, ChannelsCanBeForced) {
    lwtest::TempDir dir;
    const Surface8u rgb = pattern(3, 2, false), rgba = pattern(3, 2, true);
    platform::saveImage(rgb, dir / "rgb.png");
    platform::saveImage(rgba, dir / "rgba.png");

    Surface8u widened = platform::loadImage(dir / "rgb.png", ImageChannels::Rgba);
    ASSERT_TRUE(widened.hasAlpha());
    Surface8u narrowed = platform::loadImage(dir / "rgba.png", ImageChannels::Rgb);
    ASSERT_FALSE(narrowed.hasAlpha());
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            EXPECT_TRUE(std::equal(rgb.pixel(x, y), rgb.pixel(x, y) + 3, widened.pixel(x, y)));
            EXPECT_EQ(widened.pixel(x, y)[3], 255);
            EXPECT_TRUE(std::equal(rgba.pixel(x, y), rgba.pixel(x, y) + 3, narrowed.pixel(x, y)));
        }
    EXPECT_EQ(platform::loadImage(dir / "rgb.png", ImageChannels::Rgb), rgb);
    EXPECT_EQ(platform::loadImage(dir / "rgba.png", ImageChannels::Rgba), rgba);
}

TEST(ImageIo, LoadsFromMemoryLikeFromAFile) {
    lwtest::TempDir dir;
    platform::saveImage(pattern(6, 4, true), dir / "p.tga");
    const std::string bytes = lwtest::readFile(dir / "p.tga");
    // Only the bytes are passed, without a name or extension, so the format has to be found from
    // the data itself.
    EXPECT_EQ(platform::loadImageFromMemory(bytes), pattern(6, 4, true));
    EXPECT_EQ(platform::loadImageFromMemory(bytes.data(), bytes.size(), ImageChannels::Rgb), pattern(6, 4, false));
}

TEST(ImageIo, UnreadableFilesRaiseClearErrors) {
    lwtest::TempDir dir;
    platform::saveImage(pattern(40, 40, false), dir / "whole.png");
    const std::string png = lwtest::readFile(dir / "whole.png");
    lwtest::writeFile(dir / "garbage.png", "this is not a picture at all, just some text bytes");
    lwtest::writeFile(dir / "empty.jpg", "");
    lwtest::writeFile(dir / "truncated.png", png.substr(0, png.size() / 2));
    // The length is given because the literal holds zero bytes, at which a plain C string would
    // end. The name says PNG while the content starts like a WebP file, so the extension alone
    // must not decide.
    lwtest::writeFile(dir / "webp.png", std::string("RIFF\x24\0\0\0WEBPVP8 ", 16) + std::string(32, '\0'));
    // A TGA header that claims 60000 x 60000 pixels in a file of 18 bytes.
    lwtest::writeFile(dir / "huge.tga", std::string("\0\0\x02\0\0\0\0\0\0\0\0\0\x60\xea\x60\xea\x18\0", 18));
    fs::create_directory(dir / "folder.png");

    struct Case {
        const char* name;
        const char* message;
    } cases[] = {
        {"missing.png", "Image file not found: "},
        {"garbage.png", "Cannot read image "},
        {"empty.jpg", "Cannot read image "},
        {"truncated.png", "Cannot read image "},
        {"webp.png", "Cannot read image "},
        {"huge.tga", "too large"},
        {"folder.png", "it is a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir / c.name;
        const std::string error = errorOf([&] { platform::loadImage(file); });
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        // Whatever the reason, the message must name the file.
        EXPECT_NE(error.find(file.string()), std::string::npos) << error;
    }
    // For data in memory the last argument takes the place of the path in messages. Comparing
    // rfind(text, 0) with 0 tests that the message starts with the text.
    const std::string fromMemory =
        errorOf([] { platform::loadImageFromMemory("nonsense", ImageChannels::AsFile, "images/a.png"); });
    EXPECT_EQ(fromMemory.rfind("Cannot read image images/a.png: ", 0), 0u) << fromMemory;
    EXPECT_NE(errorOf([] { platform::loadImageFromMemory(nullptr, 0); }), "no exception");
}

TEST(ImageIo, SaveErrorsLeaveNoFileBehind) {
    lwtest::TempDir dir;
    // GIF can be read but not written, so it belongs to the refused names here.
    for (const char* name : {"a.gif", "a.webp", "noextension"}) {
        SCOPED_TRACE(name);
        const std::string error = errorOf([&] { platform::saveImage(pattern(2, 2, false), dir / name); });
        EXPECT_NE(error.find("unsupported file type"), std::string::npos) << error;
    }
    EXPECT_NE(errorOf([&] { platform::saveImage(Surface8u(), dir / "empty.png"); }), "no exception");
    EXPECT_NE(errorOf([&] { platform::saveImage(pattern(2, 2, false), dir / "missing" / "a.png"); }), "no exception");
    // After five refused saves the folder must be empty, so neither a partial file nor a newly
    // made "missing" folder may remain.
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(ImageIo, SaveReplacesAnExistingFile) {
    lwtest::TempDir dir;
    platform::saveImage(pattern(3, 3, false), dir / "p.png");
    platform::saveImage(pattern(5, 2, true), dir / "p.png");
    EXPECT_EQ(platform::loadImage(dir / "p.png"), pattern(5, 2, true));
    // Exactly one entry means that replacing leaves no temporary or backup file beside the
    // picture.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(ImageIo, ReadableExtensionsAreLowerCaseWithoutDot) {
    const auto& list = platform::readableImageExtensions();
    EXPECT_EQ(std::set<std::string>(list.begin(), list.end()),
              (std::set<std::string>{"png", "jpg", "jpeg", "bmp", "tga", "gif"}));
    // The set drops duplicates, so equal sizes prove that the list has none.
    EXPECT_EQ(std::set<std::string>(list.begin(), list.end()).size(), list.size());
}

namespace {

// Low byte first: 300 is 0x012C and gives 2C 01. The braces build the string from single
// characters, so zero bytes are kept. Values must be below 65536.
std::string le16(unsigned v) { return {char(v & 0xff), char(v >> 8)}; }
std::string le32(unsigned v) { return le16(v & 0xffff) + le16(v >> 16); }
std::string be32(unsigned v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }

// An 18-byte header for 24-bit pixels, with no colour map and no picture id. The tests use type 2
// for plain pixels and type 10 for run-length packets.
std::string tgaHeader(int type, unsigned w, unsigned h) {
    return std::string("\0\0", 2) + char(type) + std::string(9, '\0') + le16(w) + le16(h) + std::string("\x18\0", 2);
}

// 54 bytes, a 14-byte file header and a 40-byte info header. The pixels are said to start at
// offset 54, just where the data ends.
std::string bmpHeader(unsigned w, unsigned h) {
    return "BM" + le32(54) + le32(0) + le32(54) + le32(40) + le32(w) + le32(h) + le16(1) + le16(24) + le32(0) +
           le32(0) + le32(2835) + le32(2835) + le32(0) + le32(0);
}

// The signature and the IHDR chunk take 8 + 4 + 4 + 13 + 4 = 33 bytes, which a test below relies
// on when it cuts there. An IDAT chunk of length zero follows. The checksums are left as zero, so
// the expected errors must come from the sizes and not from a checksum test.
std::string pngHeader(unsigned w, unsigned h) {
    std::string ihdr = be32(w) + be32(h) + std::string("\x08\x06\0\0\0", 5);
    return std::string("\x89PNG\r\n\x1a\n", 8) + be32(13) + "IHDR" + ihdr + be32(0) + be32(0) + "IDAT" + be32(0);
}

// Unlike in the other headers the height comes before the width, high byte first.
std::string jpegHeader(unsigned w, unsigned h) {
    // SOI, then a baseline frame header of one component; no tables, no scan.
    return std::string("\xFF\xD8\xFF\xC0\x00\x0B\x08", 7) + char(h >> 8) + char(h & 0xff) + char(w >> 8) +
           char(w & 0xff) + std::string("\x01\x01\x11\x00", 4);
}

// Declares a palette of two colours, black and white, and one frame of the full size. The frame's
// data ends at once with an empty block, so not a single pixel is described.
std::string gifHeader(unsigned w, unsigned h) {
    return "GIF89a" + le16(w) + le16(h) + std::string("\x80\0\0\0\0\0\xff\xff\xff", 9) + "," + le16(0) + le16(0) +
           le16(w) + le16(h) + std::string("\0\x02\0;", 4);
}

} // namespace

// stb decodes the pixels missing at the end of the data as zeros, so a header of a few bytes
// would fill as much memory as it claims.
TEST(ImageIo, HeadersWithoutTheirPixelDataAreRefusedBeforeDecoding) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    const std::string tga300x200 = tgaHeader(2, 300, 200);
    // 16384 x 8192 is 134217728 pixels, about 400 MB at three bytes each. That is still under the
    // default pixel cap, since the expected message speaks of short data and not of size. The case
    // missing its last row has 199 of 200 rows, so a whole header with most of its pixels is
    // refused too.
    const Case cases[] = {
        {"tga uncompressed 16384 x 8192", tgaHeader(2, 16384, 8192)},
        {"tga run-length 54526 x 767 (32 bytes)", tgaHeader(10, 54526, 767) + std::string(14, '\0')},
        {"tga cut inside its header", std::string("\0\0\x0b\x08\xfe\x40\xdf\x02\0\0\0\xff\x01\x11\x02\x1e\x18", 17)},
        {"tga missing its last row", tga300x200 + std::string(300 * 199 * 3, '\x40')},
        {"bmp 16384 x 8192", bmpHeader(16384, 8192)},
        {"png 16384 x 8192", pngHeader(16384, 8192)},
        {"jpeg 16384 x 8192", jpegHeader(16384, 8192)},
        {"gif 16384 x 8192", gifHeader(16384, 8192)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string error = errorOf([&] { platform::loadImageFromMemory(c.bytes, ImageChannels::AsFile, "x"); });
        EXPECT_NE(error.find("Cannot read image x: the data is too short for"), std::string::npos) << error;
        // Asking only for the size must fail as well, so a caller cannot plan around dimensions
        // the data doesn't back.
        EXPECT_NE(errorOf([&] { platform::readImageSize(c.bytes.data(), c.bytes.size(), "x"); }), "no exception");
    }
    // stb would grow its buffer to a chunk's claimed length before reading it.
    const std::string longChunk = pngHeader(2, 1).substr(0, 33) + be32(0x3ffffff0) + "IDATx";
    // The cut at 33 bytes keeps the IHDR chunk whole, so the complaint is about the next chunk: it
    // claims 1073741808 bytes and holds one.
    const std::string error = errorOf([&] { platform::loadImageFromMemory(longChunk, ImageChannels::AsFile, "x"); });
    EXPECT_EQ(error, "Cannot read image x: a chunk claims more data than the file holds");
    // With every pixel present the same header reads.
    const Surface8u whole = platform::loadImageFromMemory(tga300x200 + std::string(300 * 200 * 3, '\x40'));
    EXPECT_EQ(whole.getWidth(), 300);
    EXPECT_EQ(whole.getHeight(), 200);
}

// The counterpart of the refusals above: 1600 x 1000 RGBA is 6400000 bytes but shrinks to very
// little when compressed. A length check that is too strict would refuse such files.
TEST(ImageIo, LargeFlatPicturesThatCompressWellStillRead) {
    lwtest::TempDir dir;
    Surface8u flat(1600, 1000, true);
    for (int y = 0; y < 1000; ++y)
        for (int x = 0; x < 1600; ++x) flat.setPixel(x, y, 20, 40, 60, 255);
    for (const char* name : {"flat.png", "flat.tga", "flat.jpg", "flat.bmp"}) {
        SCOPED_TRACE(name);
        platform::saveImage(flat, dir / name);
        const Surface8u back = platform::loadImage(dir / name);
        EXPECT_EQ(back.getWidth(), 1600);
        EXPECT_EQ(back.getHeight(), 1000);
    }
    Surface8u small(400, 300, false);
    ffmpegWrite(dir, small, dir / "flat.gif", "");
    EXPECT_EQ(platform::loadImage(dir / "flat.gif").getWidth(), 400);
}

TEST(ImageIo, ACallerMayLowerThePixelCap) {
    lwtest::TempDir dir;
    platform::saveImage(pattern(40, 30, false), dir / "p.png");
    const std::string bytes = lwtest::readFile(dir / "p.png");
    // 40 x 30 is 1200 pixels, so the cap is inclusive: 1200 passes and 1199 is refused, both from
    // the same file.
    const platform::ImageSize size = platform::readImageSize(bytes.data(), bytes.size(), "p.png", 1200);
    EXPECT_EQ(size.width, 40);
    EXPECT_EQ(size.height, 30);
    EXPECT_EQ(platform::loadImage(dir / "p.png", ImageChannels::AsFile, 1200).getWidth(), 40);
    const std::string error = errorOf([&] { platform::loadImage(dir / "p.png", ImageChannels::AsFile, 1199); });
    EXPECT_NE(error.find("40 x 30 pixels is too large"), std::string::npos) << error;
}
