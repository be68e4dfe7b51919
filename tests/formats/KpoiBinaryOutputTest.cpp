// The compiler's whole output held against digests taken from a compiler known to be right:
// every byte after the show stamp (which carries the time), the result code and both
// diagnostic streams, for scripts that reach every command, both column encodings, the table
// directory and the odd corners of the line reader (blank arguments, carriage returns, a NUL
// inside a line, a last line without its line feed). A faster compiler must give the same.
#include "formats/KpoiBinary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using namespace gm;

uint64_t fnv1a(uint64_t hash, const std::string& bytes)
{
    for (const char c : bytes) {
        hash ^= uint8_t(c);
        hash *= 0x100000001b3ull;
    }
    return hash;
}

// Result, output without the 8 stamp bytes, then the standard error and output streams.
struct Digest {
    int result;
    uint64_t hash;
};

Digest compiledDigest(const std::string& script)
{
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    const KpoiBinary compiled(script);
    const std::string errors = testing::internal::GetCapturedStderr();
    const std::string printed = testing::internal::GetCapturedStdout();
    uint64_t hash = 0xcbf29ce484222325ull;
    hash = fnv1a(hash, std::to_string(compiled.getResult()) + "|");
    hash = fnv1a(hash, compiled.binary.size() > 8 ? compiled.binary.substr(8) : std::string());
    hash = fnv1a(hash, "|" + errors + "|" + printed);
    return {compiled.getResult(), hash};
}

// A fixed pseudo-random sequence, the same on every platform.
struct Sequence {
    uint32_t state;
    uint32_t next(uint32_t bound)
    {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % bound;
    }
};

std::string runLine(int count, uint32_t colour)
{
    char line[32];
    std::snprintf(line, sizeof line, "*%d,0x%06X\n", count, unsigned(colour & 0xFFFFFF));
    return line;
}

// The generator's shape: gap blocks, image blocks with spacing, both time units, columns that
// mix runs (encoded) with all-different pixels (stored raw), a few colours so runs recur.
std::string generatedShow(int leds, int elements, uint32_t seed)
{
    Sequence rnd{seed};
    const uint32_t palette[] = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x808080, 0x123456, 0xFFA500};
    std::string s = "*L00000000\n*G2250\n*X" + std::to_string(leds) + "\n*J" + std::to_string(rnd.next(3)) + "\n";
    for (int e = 0; e < elements; ++e) {
        // Gap columns in runs of at most 136, as the generator writes them.
        s += "*P1000\n*Z" + std::to_string(1 + rnd.next(400)) + "\n";
        for (int left = leds; left > 0; left -= 136)
            s += runLine(std::min(left, 136), 0);
        s += "*K\n";
        s += "*p" + std::to_string(1000 + rnd.next(600000)) + "\n*Z" + std::to_string(rnd.next(2) ? 0 : 50) + "\n";
        if (rnd.next(3) == 0) s += "*S" + std::to_string(rnd.next(40)) + "\n";
        const int columns = 1 + int(rnd.next(30));
        for (int x = 0; x < columns; ++x) {
            int left = leds;
            const bool raw = rnd.next(5) == 0;
            while (left > 0) {
                const int n = raw ? 1 : std::min({left, 999, 1 + int(rnd.next(uint32_t(leds) / 3 + 1))});
                const uint32_t colour = raw ? rnd.next(0x1000000) : palette[rnd.next(8)];
                s += runLine(n, colour);
                left -= n;
            }
        }
        s += "*K\n";
    }
    return s + "*E\n";
}

std::string manyImages(int images)
{
    std::string s = "*X2\n";
    for (int i = 0; i < images; ++i)
        s += "*Z" + std::to_string(i % 3) + "\n" + runLine(2, uint32_t(i) * 2654435761u) + "*K\n";
    return s + "*E\n";
}

// Columns of 48 pixels: single pixels, one run of every length from 1 to 48 at several places
// (the column's end among them), single pixels again; neighbours outside the run differ.
std::string runsEverywhere()
{
    constexpr int kPixels = 48;
    std::string s = "*X" + std::to_string(kPixels) + "\n*Z0\n";
    for (int length = 1; length <= kPixels; ++length) {
        for (const int place : {0, 1, 2, 3, 5, 7, 8, 9, 16, kPixels - length}) {
            const int start = std::min(place, kPixels - length);
            for (int p = 0; p < start; ++p)
                s += runLine(1, p % 2 ? 0x00FF00 : 0xFF0000);
            s += runLine(length, 0x0000FF);
            for (int p = start + length; p < kPixels; ++p)
                s += runLine(1, p % 2 ? 0xFFFFFF : 0x808080);
        }
    }
    return s + "*K\n*E\n";
}

std::string corpusFile(const std::string& name)
{
    std::ifstream in(std::string(LW_FIXTURE_DIR) + "/../../fuzz/corpus/KpoiBinaryFuzz/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct OutputCase {
    const char* name;
    std::string script;
    int result;
    uint64_t digest;
};

TEST(KpoiBinaryOutput, EveryByteAndDiagnosticMatchesTheKnownCompiler)
{
    static const char withNul[] = "*X2\n*Z1\n*2,0xFF00FF\0tail\n*K\n*E\n";
    const std::string nul(withNul, sizeof withNul - 1);
    const OutputCase cases[] = {
        {"show 200 LEDs", generatedShow(200, 40, 1), 0, 0x553823e90e54393full},
        {"show 1024 LEDs", generatedShow(1024, 6, 2), 0, 0xe441511a514aa284ull},
        {"show 7 LEDs", generatedShow(7, 60, 3), 0, 0x044de6016fdb9663ull},
        {"extension directory", manyImages(8 * 128 + 40), 0, 0x94ca39105000d2e8ull},
        {"carriage returns and blanks", "*G \r\n*X\t3 \r\n*Z\r\n*3,0xFF0000\r\n*K \r\n*J\n*E\r\n", 0,
         0xabf41c4339284096ull},
        {"blank argument before a line without star", "*X3\n*Z\n1\n*E\n", -3, 0x71b320a91cc27597ull},
        {"empty colour before a number line", "*X3\n*Z1\n*3,\n0x12\n*E\n", -4, 0xae700f8edb473d19ull},
        {"unknown commands", "*Q\r\n*\n*X1\n*Q7 \r\n*1,0x00FF00\n*E\n", 0, 0xa8608ef121cbb7e8ull},
        {"NUL inside a line", nul, 0, 0xc963f08eabf0c631ull},
        {"last line without line feed", "*X1\n*Z1\n*1,0xFF0000\n*K\n*E", -3, 0xedd05df1b9844f20ull},
        {"flat image closed by the end", "*X2\n*2,0x010203\n*2,0x010203\n*E\n", 0, 0x50197bc992267017ull},
        {"failure after columns", "*X2\n*Z0\n*2,0xFFFFFF\n*X9999\n*E\n", -4, 0x2f346a06dbc3a5b2ull},
        {"runs of every length at every place", runsEverywhere(), 0, 0x17ee5bb36686abb6ull},
        {"colours spelt other ways",
         "*X1\n*Z0\n*1,0xff8000\n*1,0XFF8000\n*1,16744448\n*1,0777\n*1, 0x00FF00\n*1,+0x0000FF\n*1,-1\n"
         "*1,0x1234567\n*1,0x12345\n*1,0x12345G\n*1,0x\n*1,0x00FF00 \n*K\n*E\n",
         0, 0xcae6c4af2eb7bdf8ull},
        {"corpus flat", corpusFile("flat.txt"), 0, 0x0dc880ee6017f6ebull},
        {"corpus image", corpusFile("image.txt"), 0, 0x674b8f9de39d8c7cull},
        {"corpus runs", corpusFile("runs.txt"), 0, 0x9beec16c03e11435ull},
    };
    for (const OutputCase& c : cases) {
        const Digest d = compiledDigest(c.script);
        char shown[24];
        std::snprintf(shown, sizeof shown, "0x%016" PRIx64, d.hash);
        EXPECT_EQ(d.result, c.result) << c.name;
        EXPECT_EQ(d.hash, c.digest) << c.name << ": " << shown;
    }
}

} // namespace
