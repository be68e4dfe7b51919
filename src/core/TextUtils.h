#pragma once
// Text and number helpers shared by every part of the program: splitting device replies
// and script lines, forgiving number parsing for typed fields, ASCII-only display texts,
// and a few small numeric services. All are reentrant except nextId (main thread only).
#include <cstdint>
#include <filesystem>
#include <locale>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace gm {
namespace utils {

// The text an output string stream with default formatting writes for the value,
// in the classic locale so that numbers never carry grouping marks.
template <typename T>
std::string toString(const T& value)
{
    std::ostringstream os;
    os.imbue(std::locale::classic());
    os << value;
    return os.str();
}

// Splitting and searching.
std::vector<std::string> split(const std::string& text, const std::string& delimiters);
std::pair<std::string, std::string> splitAtFirst(const std::string& text, char delimiter);
// Throws std::invalid_argument when n is below 1.
std::vector<std::string> splitEvery(const std::string& text, int n);
std::vector<std::string> splitLines(const std::string& text);
// Throws std::invalid_argument when n is below 1.
std::vector<std::string> splitLinesGrouped(const std::string& text, int n);
bool contains(const std::string& text, const std::string& substring);
bool containsAny(const std::string& text, const std::vector<std::string>& substrings);

// Conversions. The safe forms return the default instead of throwing.
int safeStoi(const std::string& text, int defaultValue, size_t* endPos = nullptr, int base = 10);
unsigned long safeStoul(const std::string& text, unsigned long defaultValue, size_t* endPos = nullptr,
                        int base = 10);
float safeStof(const std::string& text, float defaultValue, size_t* endPos = nullptr);
// Reads every digit of the text, ignoring anything else; '-' anywhere flips the sign.
// A value beyond the int range saturates.
int parseInt(const std::string& text);
// As parseInt, with ',' or '.' as decimal separator. A value beyond the float range saturates.
float parseFloat(const std::string& text);
std::vector<float> parseFloatList(const std::string& text);
float roundTo(int stepsPerUnit, float value);
double roundTo(int stepsPerUnit, double value);
std::string twoDigits(int value);
std::string maskFromBits(const std::vector<int>& bits);
std::string maskFromBits(int bit);

// Characters and log texts.
bool isAllowedChar(int c);
// A-Z become a-z; every other byte stays, whatever the locale.
std::string toLowerAscii(std::string text);
std::string replaceNonAscii(const std::string& text, char replacement);
std::string pathToAscii(const std::filesystem::path& path, char replacement);
std::string markLineEnds(const std::string& text);
// Control characters and DEL as \n, \r, \t or \xHH (and '\' as "\\"), so that a name from a
// file can never forge or split a log line. Other bytes, UTF-8 included, stay.
std::string escapeControlChars(const std::string& text);
// The text without control characters and DEL, which would end or split a device's command line.
std::string removeControlChars(const std::string& text);
// The first characters of a UTF-8 text within maxBytes, never cutting a character in two.
std::string cutUtf8(const std::string& text, size_t maxBytes);
std::string threadLogPrefix();

// Numbers and small services.
int gcd(int a, int b);
int gcd(const std::vector<int>& values);
bool isNear(float a, float b, float tolerance);
std::vector<int> filterRange(const std::vector<int>& values, int min, int max);
bool findClosest(int& result, int& bestDistance, int value, const std::vector<int>& values);
void swapInts(int& a, int& b);
int nextId();
void sleepMs(int64_t ms);
std::string randomName();
int randomOneToFour();
int randomPoiTypeId();

} // namespace utils
} // namespace gm
