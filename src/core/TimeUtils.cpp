#include "core/TimeUtils.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "core/Draw.h"
#include "core/Globals.h"
#include "core/TextUtils.h"

namespace gm {
namespace utils {

namespace {

constexpr int maxParsedTime = 5835159; // 97:15.159
constexpr char dots[] = "...";

} // namespace

std::string formatTime(int timeMs, bool withMilliseconds)
{
    // Wide so that the most negative int can be negated.
    int64_t t = timeMs;
    std::string out;
    if (t < 0) {
        out += "-";
        t = -t;
    }
    char buf[48];
    std::snprintf(buf, sizeof buf, "%02lld:%02lld", static_cast<long long>(t / 60000),
                  static_cast<long long>((t / 1000) % 60));
    out += buf;
    if (withMilliseconds) {
        std::snprintf(buf, sizeof buf, ".%03lld", static_cast<long long>(t % 1000));
        out += buf;
    }
    return out;
}

int parseTime(const std::string& text)
{
    std::vector<std::string> pieces;
    std::string piece;
    for (char c : text) {
        if (c == ',' || c == '.' || c == ':' || c == ';') {
            pieces.push_back(piece);
            piece.clear();
        } else {
            piece += c;
        }
    }
    if (!piece.empty())
        pieces.push_back(piece);

    static const int64_t weights[] = {60000, 1000, 1};
    int64_t sum = 0;
    for (size_t i = 0; i < pieces.size() && i < 3; ++i) {
        // parseInt saturates, so a piece of many digits simply lands on the cap below.
        sum += std::llabs(int64_t(parseInt(pieces[i]))) * weights[i];
        if (sum >= maxParsedTime)
            return maxParsedTime;
    }
    return int(sum);
}

float msToPixels(int timeMs)
{
    return float(timeMs) * timelineZoom;
}

float msToPixels(const int& timeMs, const float& zoom)
{
    return float(timeMs) * zoom;
}

int pixelsToMs(const float& pixels)
{
    const float q = pixels / timelineZoom;
    const double ms = std::floor(double(q) + 0.5);
    // Far-off pixels at a tiny zoom must not overflow the int.
    if (std::isnan(ms))
        return 0;
    if (ms >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (ms <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(ms);
}

float textWidth(bool addDots, const float& fontSize, std::string text)
{
    if (addDots)
        text += dots;
    return Draw::measureText(text, fontSize).x;
}

namespace {

bool isUtf8Continuation(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The start of the character holding byte pos, but not before lowest.
size_t characterStart(const std::string& text, size_t pos, size_t lowest)
{
    while (pos > lowest && isUtf8Continuation(text[pos]))
        --pos;
    return pos;
}

} // namespace

std::string truncateText(std::string text, bool addDots, float maxWidth, float fontSize)
{
    // An empty text that does not fit (even "..." is too wide) stays empty rather than
    // shortening nothing.
    if (text.empty())
        return text;
    // A prefix is never narrower than a shorter one, so the longest that fits is searched for:
    // first in doubling steps from the front, which keeps the measuring near the label's own
    // length however long the text is, then by bisection. Cuts fall between characters.
    auto fits = [&](size_t length) { return textWidth(addDots, fontSize, text.substr(0, length)) <= maxWidth; };
    size_t fitting = 0; // longest prefix known to fit (the empty one stands in when none does)
    size_t tooWide = text.size();
    for (size_t step = 16;; step *= 2) {
        if (step >= text.size()) {
            if (fits(text.size()))
                return text;
            break;
        }
        const size_t probe = characterStart(text, step, fitting);
        if (probe == fitting)
            continue;
        if (!fits(probe)) {
            tooWide = probe;
            break;
        }
        fitting = probe;
    }
    while (true) {
        size_t middle = characterStart(text, fitting + (tooWide - fitting) / 2, fitting);
        if (middle == fitting) {
            middle = fitting + 1;
            while (middle < tooWide && isUtf8Continuation(text[middle]))
                ++middle;
            if (middle >= tooWide)
                break;
        }
        if (fits(middle))
            fitting = middle;
        else
            tooWide = middle;
    }
    text.resize(fitting);
    return addDots ? text + dots : text;
}

std::vector<std::string> wrapText(const std::string& text, float maxWidth, float fontSize)
{
    std::vector<std::string> lines;
    auto fits = [&](const std::string& candidate) { return textWidth(false, fontSize, candidate) <= maxWidth; };
    size_t paragraphStart = 0;
    while (true) {
        const size_t paragraphEnd = std::min(text.find('\n', paragraphStart), text.size());
        const std::string paragraph = text.substr(paragraphStart, paragraphEnd - paragraphStart);
        std::string line;
        size_t start = 0;
        while (start <= paragraph.size()) {
            const size_t end = std::min(paragraph.find(' ', start), paragraph.size());
            std::string word = paragraph.substr(start, end - start);
            start = end + 1;
            const std::string joined = line.empty() ? word : line + " " + word;
            if (fits(joined)) {
                line = joined;
                continue;
            }
            if (!line.empty())
                lines.push_back(line);
            // A word wider than a line (a long show name) is broken where it must be.
            while (!fits(word)) {
                std::string head = truncateText(word, false, maxWidth, fontSize);
                if (head.empty()) {
                    // Not even one character fits: one goes anyway, so the text always ends.
                    size_t one = 1;
                    while (one < word.size() && isUtf8Continuation(word[one]))
                        ++one;
                    head = word.substr(0, one);
                }
                if (head.size() >= word.size())
                    break;
                lines.push_back(head);
                word.erase(0, head.size());
            }
            line = word;
        }
        lines.push_back(line);
        if (paragraphEnd >= text.size())
            break;
        paragraphStart = paragraphEnd + 1;
    }
    return lines;
}

} // namespace utils
} // namespace gm
