// Compiles the device data of a full 5-minute show: the Kpoi binary of a 200-LED lane with
// 300 elements, and the QSF show of a long ZO script. Prints sizes, compile times, peak
// memory and the ratio of compile time to show length, beside a reference pass that reads
// every number of every line of the script (the least any compiler of it must do). Times are
// medians of rounds that alternate reference and compile.
#include "formats/QsfCommandList.h"
#include "formats/KpoiBinary.h"
#include "BenchSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kShowMs = 5 * 60 * 1000;
constexpr int kLeds = 200;
constexpr int kElements = 300;

using bench::peakKilobytes;
using bench::seconds;

void blackColumn(std::string& s)
{
    s += "*136,0x000000\n*" + std::to_string(kLeds - 136) + ",0x000000\n";
}

// The shape of the generator's output: gap blocks of one black 1 ms column, image blocks of
// 2 ms columns whose pixels fall into runs of changing length and colour.
std::string kpoiScript(int& lines)
{
    std::string body = "*X" + std::to_string(kLeds) + "\n*G2250\n";
    const int slot = kShowMs / kElements;
    const int elementMs = slot * 4 / 5;
    char colour[32];
    for (int e = 0; e < kElements; ++e) {
        body += "*P1000\n*Z" + std::to_string(slot - elementMs) + "\n";
        blackColumn(body);
        body += "*K\n";
        const int columns = elementMs * 1000 / 2000;
        body += "*p512000\n*Z" + std::to_string(columns) + "\n";
        for (int x = 0; x < columns; ++x) {
            const int runs = 4 + (e + x) % 12;
            int left = kLeds;
            for (int r = 0; r < runs && left > 0; ++r) {
                const int n = r == runs - 1 ? left : std::min(left, kLeds / runs + r % 3);
                std::snprintf(colour, sizeof colour, "*%d,0x%02X%02X%02X\n", n, (e * 7 + r * 40) & 0xFF,
                              (x * 3) & 0xFF, (r * 90 + e) & 0xFF);
                body += colour;
                left -= n;
            }
        }
        body += "*K\n";
    }
    body += "*E\n";
    lines = 1;
    for (char c : body)
        lines += c == '\n';
    char head[16];
    std::snprintf(head, sizeof head, "*L%08d\n", lines);
    return head + body;
}

// A ZO script of the same show: a repeat wrapper, each element a loop of colour changes.
std::string zoScript(int& lines)
{
    std::string s = "Benchmark show\n0ms: loop 2147483647ms\n";
    const int slot = kShowMs / kElements;
    for (int e = 0; e < kElements; ++e) {
        const int start = e * slot;
        s += std::to_string(start) + "ms: loop 100ms\n";
        for (int k = 0; k < 20; ++k)
            s += "\t" + std::to_string(start + k * 5) + "ms: setrgb ab 5ms > " +
                 std::to_string((e * 11 + k) % 256) + ", " + std::to_string((k * 13) % 256) +
                 ", " + std::to_string((e + k * 7) % 256) + "\n";
        s += std::to_string(start + 100) + "ms: end\n";
    }
    s += std::to_string(kShowMs) + "ms: end\n2147483647ms: end\n";
    lines = 0;
    for (char c : s)
        lines += c == '\n';
    return s;
}

// Reference: one pass over the text that reads every number of every line (decimal, or hex
// after 0x), as any compiler of the script must.
void readNumbers(const std::string& text, long& checksum)
{
    checksum = 0;
    const char* p = text.c_str();
    const char* const end = p + text.size();
    while (p < end) {
        if (*p >= '0' && *p <= '9') {
            char* after = nullptr;
            checksum += std::strtol(p, &after, 0);
            p = after;
        } else {
            ++p;
        }
    }
}

} // namespace

int main()
{
    constexpr int kSamples = 7;
    const double showSeconds = kShowMs / 1000.0;

    int kpoiLines = 0;
    const std::string kpoi = kpoiScript(kpoiLines);
    long checksum = 0;
    std::unique_ptr<gm::KpoiBinary> binary;
    bench::Comparison kpoiTimes;
    {
        // The compiler reports the show time on stdout at every compile.
        const bench::QuietStdout quiet;
        const int reps = bench::repetitionsFor([&] { readNumbers(kpoi, checksum); });
        kpoiTimes = bench::compare(
            kSamples, reps, [&] { readNumbers(kpoi, checksum); },
            [&] { binary = std::make_unique<gm::KpoiBinary>(kpoi); });
    }
    const long kpoiPeak = peakKilobytes();

    // Where the compile's time goes: the same compile into an output that has grown before
    // leaves out the output's fresh memory (allocation, growth copies, page faults).
    double warmSeconds = 0.0;
    {
        const bench::QuietStdout quiet;
        gm::KpoiBinary staged;
        staged.setScript(kpoi);
        std::string out;
        staged.compile(out);
        std::vector<double> warm;
        for (int i = 0; i < kSamples; ++i)
            warm.push_back(seconds([&] { staged.compile(out); }));
        warmSeconds = bench::median(warm);
    }

    int zoLines = 0;
    const std::string zo = zoScript(zoLines);
    gm::QsfCommandList qsf;
    const int qsfReps = bench::repetitionsFor([&] { readNumbers(zo, checksum); });
    const bench::Comparison qsfTimes = bench::compare(
        kSamples, qsfReps, [&] { readNumbers(zo, checksum); },
        [&] { qsf.compile(zo); });
    const long qsfPeak = peakKilobytes();

    std::printf("Kpoi binary: %d LEDs, %d elements, %.0f s show (medians of %d rounds)\n", kLeds, kElements,
                showSeconds, kSamples);
    std::printf("  script     %zu bytes, %d lines\n", kpoi.size(), kpoiLines);
    std::printf("  binary     %zu bytes, result %d\n", binary->binary.size(), binary->getResult());
    std::printf("  compile    %.4f s (reference: every number read %.4f s, ratio %.1f)\n", kpoiTimes.subject,
                kpoiTimes.reference, kpoiTimes.ratio());
    std::printf("  peak RSS   %ld kB after compile\n", kpoiPeak);
    std::printf("    of it: %.4f s compiling into an output grown before, the rest its fresh memory\n", warmSeconds);
    std::printf("  compile time / show length = %.5f (%.3f %%, goal <= 0.1 %%)\n", kpoiTimes.subject / showSeconds,
                100.0 * kpoiTimes.subject / showSeconds);

    std::printf("QSF show: %zu records\n", qsf.commands.size());
    std::printf("  script     %zu bytes, %d lines\n", zo.size(), zoLines);
    std::printf("  binary     %zu bytes, %lu blocks of 18 records\n", qsf.commands.size() * 12,
                qsf.getBlockCount());
    std::printf("  compile    %.4f s (reference: every number read %.4f s, ratio %.1f)\n", qsfTimes.subject,
                qsfTimes.reference, qsfTimes.ratio());
    std::printf("  peak RSS   %ld kB after compile\n", qsfPeak);
    std::printf("  compile time / show length = %.5f\n", qsfTimes.subject / showSeconds);
    std::printf("(checksum %ld)\n", checksum);
    return binary->succeeded() ? 0 : 1;
}
