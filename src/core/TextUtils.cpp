/*
 * Independent helpers that cut, parse, clean and format text, followed by small integer, sleep and
 * random functions. Text is handled as bytes; where UTF-8 matters, a continuation byte is
 * recognised by its top two bits being 10. parseInt and parseFloat scan from the right and take
 * whatever digits they find, while the safe functions follow the std conversions and fall back to
 * a default. Only nextId keeps a value of its own between calls.
 */
#include "core/TextUtils.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <thread>

namespace gm {
namespace utils {

// delimiters is a set of single characters, and empty pieces are dropped: "a,,b;" split at ",;"
// gives "a" and "b".
std::vector<std::string> split(const std::string& text, const std::string& delimiters)
{
    std::vector<std::string> pieces;
    std::string piece;
    for (char c : text) {
        if (delimiters.find(c) != std::string::npos) {
            if (!piece.empty())
                pieces.push_back(piece);
            piece.clear();
        } else {
            piece += c;
        }
    }
    if (!piece.empty())
        pieces.push_back(piece);
    return pieces;
}

// The delimiter lands in neither half: "a=b=c" at '=' gives "a" and "b=c". Without one, the whole
// text is the first half and the second is empty.
std::pair<std::string, std::string> splitAtFirst(const std::string& text, char delimiter)
{
    const size_t pos = text.find(delimiter);
    if (pos == std::string::npos)
        return {text, std::string()};
    return {text.substr(0, pos), text.substr(pos + 1)};
}

// The length counts bytes, not UTF-8 characters, and the last piece may be shorter: "abcde" by 2
// gives "ab", "cd" and "e".
std::vector<std::string> splitEvery(const std::string& text, int n)
{
    if (n < 1)
        throw std::invalid_argument("Piece length must be >= 1.");
    std::vector<std::string> pieces;
    for (size_t pos = 0; pos < text.size(); pos += size_t(n))
        pieces.push_back(text.substr(pos, size_t(n)));
    return pieces;
}

// Each line keeps its '\n', and text after the last '\n' is not returned: "a\nb" gives only "a\n".
std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t pos = text.find('\n'); pos != std::string::npos; pos = text.find('\n', start)) {
        lines.push_back(text.substr(start, pos + 1 - start));
        start = pos + 1;
    }
    return lines;
}

std::vector<std::string> splitLinesGrouped(const std::string& text, int n)
{
    if (n < 1)
        throw std::invalid_argument("Group size must be >= 1.");
    std::vector<std::string> groups;
    const std::vector<std::string> lines = splitLines(text);
    for (size_t i = 0; i < lines.size(); ++i) {
        // Opens a group before its first line is added, so groups.back() below is always valid.
        // Five lines by 2 make groups of 2, 2 and 1.
        if (i % size_t(n) == 0)
            groups.emplace_back();
        groups.back() += lines[i];
    }
    return groups;
}

bool contains(const std::string& text, const std::string& substring)
{
    return text.find(substring) != std::string::npos;
}

bool containsAny(const std::string& text, const std::vector<std::string>& substrings)
{
    for (const auto& s : substrings)
        if (contains(text, s))
            return true;
    return false;
}

// Text after the number is accepted: "12ab" gives 12 and endPos 2. No number at the start, or one
// out of range, makes std::stoi throw and yields the default; endPos is then left unwritten.
int safeStoi(const std::string& text, int defaultValue, size_t* endPos, int base)
{
    try {
        return std::stoi(text, endPos, base);
    } catch (...) {
        return defaultValue;
    }
}

unsigned long safeStoul(const std::string& text, unsigned long defaultValue, size_t* endPos, int base)
{
    try {
        return std::stoul(text, endPos, base);
    } catch (...) {
        return defaultValue;
    }
}

float safeStof(const std::string& text, float defaultValue, size_t* endPos)
{
    try {
        return std::stof(text, endPos);
    } catch (...) {
        return defaultValue;
    }
}

// A digit's weight comes from k, the count of digits already seen from the right, so characters in
// between leave no gap: "a-1b20" gives -120. Two minus signs cancel out, and a text without digits
// gives 0.
int parseInt(const std::string& text)
{
    int sign = 1;
    double value = 0;
    int k = 0;
    for (auto it = text.rbegin(); it != text.rend(); ++it) {
        const char c = *it;
        if (c == '-') {
            sign = -sign;
        } else if (c >= '0' && c <= '9') {
            // Zeros add nothing; skipping them also keeps 0 * inf from turning into NaN.
            if (c != '0')
                value += double(c - '0') * std::pow(10.0, k);
            ++k;
        }
    }
    // The cap must come before the cast, because converting a double beyond the int range is
    // undefined. It bounds the magnitude before the sign is applied, so the lowest result is
    // -2147483647.
    if (value > double(std::numeric_limits<int>::max()))
        value = double(std::numeric_limits<int>::max());
    return sign * int(value);
}

float parseFloat(const std::string& text)
{
    int sign = 1;
    float value = 0;
    int k = 0;
    int decimals = 0;
    for (auto it = text.rbegin(); it != text.rend(); ++it) {
        const char c = *it;
        if (c == ',' || c == '.') {
            // Notes how many digits stand to the right of the separator: "1,25" collects 125 with
            // decimals 2 and gives 1.25. With several separators the leftmost is met last and
            // wins, so "1.234,5" gives 1.2345.
            decimals = k;
        } else if (c == '-') {
            sign = -sign;
        } else if (c >= '0' && c <= '9') {
            if (c != '0') {
                const double sum = double(value) + double(c - '0') * std::pow(10.0, k);
                // Capped while still a double, since the sum may lie beyond what a float can hold.
                value = sum > double(std::numeric_limits<float>::max()) ? std::numeric_limits<float>::max()
                                                                          : float(sum);
            }
            ++k;
        }
    }
    return float(double(value * float(sign)) / std::pow(10.0, decimals));
}

// Empty pieces vanish in split, so "1;;2" gives two values, not three; a piece without digits
// counts as 0.
std::vector<float> parseFloatList(const std::string& text)
{
    std::vector<float> values;
    for (const auto& piece : split(text, ";"))
        values.push_back(parseFloat(piece));
    return values;
}

// Rounds to the nearest multiple of 1/stepsPerUnit, with halves going up: 1.3 at 4 steps scales to
// 5.2, rounds to 5 and gives 1.25. Zero steps means no rounding and avoids the division by zero.
float roundTo(int stepsPerUnit, float value)
{
    if (stepsPerUnit == 0)
        return value;
    const float scaled = value * float(stepsPerUnit);
    return float(std::floor(double(scaled) + 0.5) / double(stepsPerUnit));
}

double roundTo(int stepsPerUnit, double value)
{
    if (stepsPerUnit == 0)
        return value;
    return std::floor(value * double(stepsPerUnit) + 0.5) / double(stepsPerUnit);
}

// Pads by text length, so 7 gives "07", while -5 and 123 stay as they are.
std::string twoDigits(int value)
{
    std::string s = std::to_string(value);
    if (s.size() < 2)
        s.insert(0, 2 - s.size(), '0');
    return s;
}

std::string maskFromBits(const std::vector<int>& bits)
{
    uint32_t mask = 0;
    for (int b : bits)
        mask += uint32_t(1) << (unsigned(b) & 31u);
    return toString(mask);
}

// Printed as a signed number, unlike the list form: bit 31 gives "-2147483648" here and
// "2147483648" there. In both, bit numbers wrap at 32.
std::string maskFromBits(int bit)
{
    const uint32_t mask = uint32_t(1) << (unsigned(bit) & 31u);
    return toString(int32_t(mask));
}

bool isAllowedChar(int c)
{
    // 87 entries; the minus sign is listed twice, as the set has always been written.
    static const char allowed[] = " 0123456789.,:;_-!()?'\"&*=+-/\\@#$%^"
                                  "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    const char ch = char(c);
    if (ch == '\0')
        return false;
    return std::memchr(allowed, ch, sizeof(allowed) - 1) != nullptr;
}

std::string toLowerAscii(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

std::string replaceNonAscii(const std::string& text, char replacement)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            out += text[i];
            ++i;
            continue;
        }
        out += replacement;
        ++i;
        // Swallows the continuation bytes, so a character of several bytes becomes one
        // replacement, not one per byte.
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
            ++i;
    }
    return out;
}

std::string pathToAscii(const std::filesystem::path& path, char replacement)
{
    return replaceNonAscii(path.string(), replacement);
}

std::string removeControlChars(const std::string& text)
{
    std::string out;
    for (char c : text) {
        // Without the unsigned cast, UTF-8 bytes would be negative where char is signed, and the
        // test below would drop them.
        const unsigned char u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u != 0x7F)
            out += c;
    }
    return out;
}

std::string cutUtf8(const std::string& text, size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return text;
    size_t end = maxBytes;
    // text[end] is the first byte to be dropped. While it is a continuation byte, the cut lies
    // inside a character and moves back: "aé" is 3 bytes, and a limit of 2 leaves "a".
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

std::string escapeControlChars(const std::string& text)
{
    static const char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\\')
            out += "\\\\";
        else if (u < 0x20 || u == 0x7f)
            out += std::string("\\x") + hex[u >> 4] + hex[u & 15];
        else
            out += c;
    }
    return out;
}

// The mark goes in front of the line end, which itself stays: "a\n" becomes "a[n]" followed by the
// '\n'.
std::string markLineEnds(const std::string& text)
{
    std::string out;
    out.reserve(text.size() + 8);
    for (char c : text) {
        if (c == '\n')
            out += "[n]";
        else if (c == '\r')
            out += "[r]";
        out += c;
    }
    return out;
}

std::string threadLogPrefix()
{
    return "[thread: " + toString(std::this_thread::get_id()) + "] ";
}

// Euclid's algorithm: (12, 18) goes to (6, 12), then (0, 6), and returns 6. If a is 0 the result
// is b unchanged, sign included.
int gcd(int a, int b)
{
    while (a != 0) {
        // -1 divides everything; this also avoids the trap of INT_MIN % -1.
        const int r = (a == -1) ? 0 : b % a;
        b = a;
        a = r;
    }
    return b;
}

// An empty list gives 1, so the result can serve as a divisor there, but a list of zeros gives 0.
// Other zeros have no effect: {0, 4, 6} gives 2.
int gcd(const std::vector<int>& values)
{
    if (values.empty())
        return 1;
    int result = values.front();
    for (size_t i = 1; i < values.size(); ++i) {
        if (result == 1)
            return 1;
        if (values[i] != 0)
            result = gcd(result, values[i]);
    }
    return result;
}

bool isNear(float a, float b, float tolerance)
{
    return std::fabs(a - b) <= tolerance;
}

// Both bounds are inclusive; order and duplicates are kept, and min above max gives an empty list.
std::vector<int> filterRange(const std::vector<int>& values, int min, int max)
{
    std::vector<int> out;
    for (int v : values)
        if (v >= min && v <= max)
            out.push_back(v);
    return out;
}

// bestDistance is input as well as output: only a strictly smaller distance replaces it, so the
// caller must set it first and can carry it across several lists. Entries equal to value are
// skipped, and the first of a tie wins: 10 among {7, 13, 10}, starting from 100, gives 7 at
// distance 3.
bool findClosest(int& result, int& bestDistance, int value, const std::vector<int>& values)
{
    bool changed = false;
    for (int v : values) {
        if (v == value)
            continue;
        // Wide arithmetic: the distance of two extreme ints does not fit an int.
        const int64_t d = std::llabs(int64_t(v) - int64_t(value));
        if (d < int64_t(bestDistance)) {
            bestDistance = int(d);
            result = v;
            changed = true;
        }
    }
    return changed;
}

void swapInts(int& a, int& b)
{
    std::swap(a, b);
}

// The first id handed out is 1.
int nextId()
{
    static int counter = 0;
    return ++counter;
}

void sleepMs(int64_t ms)
{
    if (ms <= 0)
        return;
    using std::chrono::nanoseconds;
    // The longest wait whose nanosecond count still fits int64_t; beyond it the multiplication
    // below would overflow.
    constexpr int64_t maxMs = std::numeric_limits<int64_t>::max() / 1000000;
    std::this_thread::sleep_for(ms > maxMs ? nanoseconds::max() : nanoseconds(ms * 1000000));
}

std::string randomName()
{
    static const char* const names[] = {"bob",  "frank", "john", "alfa",    "bravo", "charlie", "delta",
                                        "zulu", "golf",  "foxtrot", "hotel", "mike",  "yankee"};
    // The modulus must equal the number of names, or the index leaves the array or misses entries;
    // the same holds for the ids in randomPoiTypeId.
    return names[std::rand() % 13];
}

int randomOneToFour()
{
    return std::rand() % 4 + 1;
}

int randomPoiTypeId()
{
    static const int ids[] = {48, 72, 80, 136, 200};
    return ids[std::rand() % 5];
}

} // namespace utils
} // namespace gm
