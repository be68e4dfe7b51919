/*
 * Pins the behaviour of the small helpers for text, numbers and threads, mostly with tables of
 * input and expected result. Two families of number parsing stand side by side: the safeSto
 * functions read a leading number and fall back to a default, while parseInt and parseFloat gather
 * digits from the whole text and yield 0 if there are none. Other tests cover splitting, bit
 * masks, character filtering, escaping for logs, and searches in lists of numbers. Edge cases such
 * as empty text, overflow and broken UTF-8 are part of the expected results.
 */
#include "core/TextUtils.h"
#include "core/UseCount.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <climits>
#include <set>
#include <sstream>
#include <thread>

using namespace gm;
using Strings = std::vector<std::string>;

// Each character of the second argument is a delimiter by itself, so ": " counts as two delimiters
// in a row and the empty piece between them is dropped. Without delimiters the text comes back
// whole.
TEST(TextUtils, SplitDropsEmptyPiecesBetweenDelimiters)
{
    struct Case { std::string text, delims; Strings expected; };
    const Case cases[] = {
        {",a,,b,", ",", {"a", "b"}},
        {"", ",", {}},
        {",,,", ",", {}},
        {"abc", "", {"abc"}},
        {"a", ",", {"a"}},
        {"0ms: setrgb ab 0ms > 255, 0, 0", ",:>/ \t", {"0ms", "setrgb", "ab", "0ms", "255", "0", "0"}},
        {"a\tb c", "\t ", {"a", "b", "c"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(utils::split(c.text, c.delims), c.expected) << '"' << c.text << '"';
}

// A missing delimiter gives the whole text and an empty second half. "key" and "k:" therefore look
// alike in the second half, and the result does not tell whether the delimiter was there.
TEST(TextUtils, SplitAtFirstKeepsLaterDelimiters)
{
    EXPECT_EQ(utils::splitAtFirst("key:a:b", ':'), std::make_pair(std::string("key"), std::string("a:b")));
    EXPECT_EQ(utils::splitAtFirst("key", ':'), std::make_pair(std::string("key"), std::string()));
    EXPECT_EQ(utils::splitAtFirst(":v", ':'), std::make_pair(std::string(), std::string("v")));
    EXPECT_EQ(utils::splitAtFirst("k:", ':'), std::make_pair(std::string("k"), std::string()));
}

// 2500 characters in pieces of 1024 give 1024 + 1024 + 452. A text that divides evenly gets no
// empty piece at the end.
TEST(TextUtils, SplitEveryCutsFixedPiecesWithShortLastOne)
{
    const std::string text(2500, 'x');
    const Strings pieces = utils::splitEvery(text, 1024);
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(pieces[0].size(), 1024u);
    EXPECT_EQ(pieces[1].size(), 1024u);
    EXPECT_EQ(pieces[2].size(), 452u);

    EXPECT_EQ(utils::splitEvery("abcdef", 3), (Strings{"abc", "def"}));
    EXPECT_EQ(utils::splitEvery("abcdefg", 3), (Strings{"abc", "def", "g"}));
    EXPECT_TRUE(utils::splitEvery("", 4).empty());
}

TEST(TextUtils, SplitEveryRejectsPieceLengthBelowOne)
{
    // A zero length would never advance through the text.
    EXPECT_THROW(utils::splitEvery("abc", 0), std::invalid_argument);
    EXPECT_THROW(utils::splitEvery("abc", -3), std::invalid_argument);
    EXPECT_THROW(utils::splitLinesGrouped("a\n", 0), std::invalid_argument);
}

// Each line keeps its line feed, and a carriage return before it stays too. The rest after the
// last line feed is left out, so "a\nb\nc" loses "c".
TEST(TextUtils, SplitLinesReturnsOnlyCompleteLines)
{
    struct Case { std::string text; Strings expected; };
    const Case cases[] = {
        {"a\nb\nc", {"a\n", "b\n"}},
        {"a\r\nb\n", {"a\r\n", "b\n"}},
        {"no line feed", {}},
        {"", {}},
        {"\n\n", {"\n", "\n"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(utils::splitLines(c.text), c.expected);
}

// Five complete lines taken two at a time give two pairs and a single one. The unfinished "tail"
// is dropped, as in splitLines.
TEST(TextUtils, SplitLinesGroupedJoinsLinesNAtATime)
{
    EXPECT_EQ(utils::splitLinesGrouped("1\n2\n3\n4\n5\ntail", 2), (Strings{"1\n2\n", "3\n4\n", "5\n"}));
    EXPECT_EQ(utils::splitLinesGrouped("1\n2\n", 5), (Strings{"1\n2\n"}));
    EXPECT_TRUE(utils::splitLinesGrouped("x", 1).empty());
}

TEST(TextUtils, ContainsTreatsEmptySubstringAsContained)
{
    EXPECT_TRUE(utils::contains("", ""));
    EXPECT_TRUE(utils::contains("abc", ""));
    EXPECT_TRUE(utils::contains("OK\r\n", "OK"));
    EXPECT_FALSE(utils::contains("", "a"));
    EXPECT_FALSE(utils::contains("abc", "abcd"));

    // An empty list matches nothing, but an empty string inside the list matches any text, because
    // it counts as contained.
    EXPECT_FALSE(utils::containsAny("anything", {}));
    EXPECT_TRUE(utils::containsAny("anything", {"zz", ""}));
    EXPECT_TRUE(utils::containsAny("E12", {"OK", "E"}));
    EXPECT_FALSE(utils::containsAny("CMD>", {"OK", "E"}));
}

// Leading blanks are skipped and reading stops at the first character that does not fit, so " 12x"
// gives 12. A number outside the type's range gives the default and is not clamped: 99999999999
// with default -1 gives -1.
TEST(TextUtils, SafeConversionsFallBackToDefault)
{
    struct Case { std::string text; int def; int expected; };
    const Case cases[] = {
        {"x12", -1, -1},
        {" 12x", -1, 12},
        {"12abc", -1, 12},
        {"abc", 7, 7},
        {"99999999999", -1, -1},
        {"-42", 0, -42},
        {"", 3, 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(utils::safeStoi(c.text, c.def), c.expected) << '"' << c.text << '"';

    // Receives the index of the first character not read. In "ff;" the two hexadecimal digits make
    // 255 and reading stops at index 2.
    size_t end = 0;
    EXPECT_EQ(utils::safeStoi("ff;", 0, &end, 16), 255);
    EXPECT_EQ(end, 2u);
    EXPECT_EQ(utils::safeStoul("1A2B", 0, nullptr, 16), 0x1A2Bul);
    EXPECT_EQ(utils::safeStoul("zz", 99ul), 99ul);
    EXPECT_EQ(utils::safeStoul("99999999999999999999999", 5ul), 5ul);
    EXPECT_FLOAT_EQ(utils::safeStof("2.5 ms", 0.f), 2.5f);
    EXPECT_FLOAT_EQ(utils::safeStof("ms", -1.f), -1.f);
    // 1e99 is beyond the largest float, about 3.4e38, so the default 4 is returned.
    EXPECT_FLOAT_EQ(utils::safeStof("1e99", 4.f), 4.f);
}

// Digits are joined across whatever lies between them, and each minus sign flips the result
// wherever it stands: "1-2" becomes -12, and "--5" becomes 5 again.
TEST(TextUtils, ParseIntReadsEveryDigitAndCountsMinusSigns)
{
    struct Case { std::string text; int expected; };
    const Case cases[] = {
        {"12:34", 1234}, {"-5", -5}, {"5-", -5}, {"--5", 5}, {"1 000", 1000},
        {"", 0}, {"abc", 0}, {"1-2", -12}, {"007", 7}, {"2147483647", INT_MAX},
    };
    for (const auto& c : cases)
        EXPECT_EQ(utils::parseInt(c.text), c.expected) << '"' << c.text << '"';
}

// Unlike safeStoi, a value that is too large is clamped. The lower limit is -INT_MAX, one above
// INT_MIN, so both signs share the same largest magnitude.
TEST(TextUtils, ParseIntSaturatesBeyondIntRange)
{
    EXPECT_EQ(utils::parseInt("99999999999"), INT_MAX);
    EXPECT_EQ(utils::parseInt("-99999999999"), -INT_MAX);
    EXPECT_EQ(utils::parseInt(std::string(400, '9')), INT_MAX);
    // Leading zeros of a very long text must not turn the value into garbage.
    EXPECT_EQ(utils::parseInt("0" + std::string(400, '0') + "12"), 12);
    EXPECT_EQ(utils::parseInt("1" + std::string(400, '0')), INT_MAX);
}

// The first comma or point starts the fraction and later ones are skipped while their digits still
// count, so "1.2.3" gives 1.23. A minus sign also works at the end, as in "3-".
TEST(TextUtils, ParseFloatTakesCommaOrPointAsSeparator)
{
    struct Case { std::string text; float expected; };
    const Case cases[] = {
        {"1,5", 1.5f}, {"1.5", 1.5f}, {"-2.25", -2.25f}, {"1.2.3", 1.23f}, {"12 %", 12.f},
        {"abc", 0.f}, {".5", 0.5f}, {"5.", 5.f}, {"", 0.f}, {"-0,125", -0.125f}, {"3-", -3.f},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(utils::parseFloat(c.text), c.expected) << '"' << c.text << '"';
}

// Sixty nines exceed the float range, yet the result must stay finite and above 1e38. Four hundred
// zeros must neither overflow nor produce a NaN, whether they stand after the point or in front of
// the 2.
TEST(TextUtils, ParseFloatStaysFiniteOnHugeTexts)
{
    const float big = utils::parseFloat(std::string(60, '9'));
    EXPECT_TRUE(std::isfinite(big));
    EXPECT_GT(big, 1e38f);
    EXPECT_FLOAT_EQ(utils::parseFloat("0." + std::string(400, '0') + "1"), 0.f);
    EXPECT_FLOAT_EQ(utils::parseFloat(std::string(400, '0') + "2"), 2.f);
}

// Pieces are separated by semicolons, which leaves the comma free as a decimal separator: "2,5" is
// one value.
TEST(TextUtils, ParseFloatListSkipsEmptyPieces)
{
    EXPECT_EQ(utils::parseFloatList("1;2,5;;3"), (std::vector<float>{1.f, 2.5f, 3.f}));
    EXPECT_EQ(utils::parseFloatList(";4"), (std::vector<float>{4.f}));
    EXPECT_TRUE(utils::parseFloatList("").empty());
}

// The first argument is the number of steps per unit: 100 keeps two decimals and 2 rounds to
// halves. Halves go up, not away from zero: -2.25 in tenths is -22.5, which becomes -22 and so
// -2.2. Zero steps return the value unchanged.
TEST(TextUtils, RoundToRoundsHalvesUpward)
{
    EXPECT_FLOAT_EQ(utils::roundTo(100, 1.234f), 1.23f);
    EXPECT_FLOAT_EQ(utils::roundTo(100, 1.235f), 1.24f);
    EXPECT_FLOAT_EQ(utils::roundTo(2, -0.25f), 0.f);
    EXPECT_FLOAT_EQ(utils::roundTo(0, 1.2345f), 1.2345f);
    EXPECT_DOUBLE_EQ(utils::roundTo(10, 2.25), 2.3);
    EXPECT_DOUBLE_EQ(utils::roundTo(10, -2.25), -2.2);
    EXPECT_DOUBLE_EQ(utils::roundTo(0, 7.77), 7.77);
}

// The minus sign counts as a character, so -5 is already two wide and gets no zero.
TEST(TextUtils, TwoDigitsPadsToTwoCharacters)
{
    struct Case { int value; std::string expected; };
    const Case cases[] = {{0, "00"}, {7, "07"}, {42, "42"}, {123, "123"}, {-5, "-5"}};
    for (const auto& c : cases)
        EXPECT_EQ(utils::twoDigits(c.value), c.expected);
}

// The list form adds up the powers of two rather than combining them with OR, so bit 1 given twice
// makes 2 + 2 = 4. Bit numbers wrap at 32, so 32 and 33 act as 0 and 1 and give 3. The sum wraps
// too: bit 31 twice is 2^32, which leaves 0.
TEST(TextUtils, MaskFromBits)
{
    EXPECT_EQ(utils::maskFromBits(std::vector<int>{0, 2}), "5");
    EXPECT_EQ(utils::maskFromBits(std::vector<int>{1, 1}), "4");
    EXPECT_EQ(utils::maskFromBits(std::vector<int>{}), "0");
    EXPECT_EQ(utils::maskFromBits(std::vector<int>{31}), "2147483648");
    EXPECT_EQ(utils::maskFromBits(std::vector<int>{32, 33}), "3");
    EXPECT_EQ(utils::maskFromBits(std::vector<int>{31, 31}), "0");  // wraps
    // The single-bit form prints a signed number, so bit 31 gives -2147483648 here but 2147483648
    // in the list form.
    EXPECT_EQ(utils::maskFromBits(3), "8");
    EXPECT_EQ(utils::maskFromBits(0), "1");
    EXPECT_EQ(utils::maskFromBits(31), "-2147483648");
    EXPECT_EQ(utils::maskFromBits(35), "8");
}

TEST(TextUtils, AllowedCharactersAreTheFixedSet)
{
    const std::string allowed = " 0123456789.,:;_-!()?'\"&*=+/\\@#$%^"
                                "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::set<int> expected(allowed.begin(), allowed.end());
    // A character typed twice in the literal would make the set smaller than 86 and be noticed
    // here.
    EXPECT_EQ(expected.size(), 86u);
    for (int c = 0; c < 256; ++c)
        EXPECT_EQ(utils::isAllowedChar(c), expected.count(c) == 1) << "character " << c;
    for (int c : std::vector<int>{'<', '>', '[', ']', '{', '}', '|', '~', '`', '\t', 0})
        EXPECT_FALSE(utils::isAllowedChar(c)) << c;
    EXPECT_TRUE(utils::isAllowedChar('\\'));
    EXPECT_TRUE(utils::isAllowedChar('"'));
    EXPECT_FALSE(utils::isAllowedChar(-23));  // a signed char of a UTF-8 byte
}

TEST(TextUtils, ReplaceNonAsciiGivesOneReplacementPerCharacter)
{
    struct Case { std::string text; char rep; std::string expected; };
    // The literal with "b" is split in two because a hexadecimal escape would otherwise take the b
    // as a further digit. A run of stray continuation bytes yields one replacement, not one for
    // each byte.
    const Case cases[] = {
        {"caf\xc3\xa9.png", '_', "caf_.png"},
        {"a\xc3\xa9" "b", '?', "a?b"},
        {"\xe6\x97\xa5\xe6\x9c\xac", '?', "??"},
        {"ab\xe6\x97", '?', "ab?"},  // ends inside a multi-byte character
        {"\xf0\x9f\x98\x80!", '#', "#!"},
        {"plain", '?', "plain"},
        {"", '?', ""},
        {"\x80\x80x", '?', "?x"},  // stray continuation bytes
    };
    for (const auto& c : cases)
        EXPECT_EQ(utils::replaceNonAscii(c.text, c.rep), c.expected);
    EXPECT_EQ(utils::pathToAscii(std::filesystem::path("dir/\xc3\xa4.gmp"), '?'), "dir/?.gmp");
}

TEST(TextUtils, ToLowerAsciiLowersOnlyAsciiLetters)
{
    // The characters @ and [ sit directly before A and after Z in ASCII, so they catch a range
    // check that is off by one.
    EXPECT_EQ(utils::toLowerAscii("MP3.Wav-Z@[a"), "mp3.wav-z@[a");
    EXPECT_EQ(utils::toLowerAscii("\xc3\x84.PNG"), "\xc3\x84.png");  // UTF-8 bytes untouched
    EXPECT_EQ(utils::toLowerAscii(""), "");
}

// The mark is placed in front of the character it names, and the character itself stays in the
// text.
TEST(TextUtils, MarkLineEndsShowsCarriageReturnsAndLineFeeds)
{
    EXPECT_EQ(utils::markLineEnds("ok\r\n"), "ok[r]\r[n]\n");
    EXPECT_EQ(utils::markLineEnds("a\nb"), "a[n]\nb");
    EXPECT_EQ(utils::markLineEnds(""), "");
}

TEST(TextUtils, EscapeControlCharsKeepsANameOnOneLogLine)
{
    // The text with a zero byte needs its explicit length of 7, since the literal alone would end
    // at that byte. Bytes of UTF-8 letters pass unchanged; only control characters and the
    // backslash are rewritten.
    const std::pair<std::string, std::string> cases[] = {
        {"images/pic.png", "images/pic.png"},
        {"a\nINFO forged", "a\\nINFO forged"},
        {"\r\t", "\\r\\t"},
        {std::string("nul\0end", 7), "nul\\x00end"},
        {"\x1b[31m\x7f", "\\x1b[31m\\x7f"},
        {"back\\slash", "back\\\\slash"}, // so that an escape in the name cannot pass for one of ours
        {"\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9"},
        {"", ""},
    };
    for (const auto& [text, escaped] : cases)
        EXPECT_EQ(utils::escapeControlChars(text), escaped) << escaped;
}

TEST(TextUtils, ThreadLogPrefixNamesTheCallingThread)
{
    std::ostringstream id;
    id << std::this_thread::get_id();
    EXPECT_EQ(utils::threadLogPrefix(), "[thread: " + id.str() + "] ");

    std::string other, otherExpected;
    std::thread t([&] {
        std::ostringstream s;
        s << std::this_thread::get_id();
        otherExpected = "[thread: " + s.str() + "] ";
        other = utils::threadLogPrefix();
    });
    // The two strings are written by the other thread, so they may be read only after the join.
    t.join();
    EXPECT_EQ(other, otherExpected);
    EXPECT_NE(other, utils::threadLogPrefix());
}

TEST(TextUtils, ToStringWritesWithoutGroupingMarks)
{
    EXPECT_EQ(utils::toString(1234567), "1234567");
    EXPECT_EQ(utils::toString(4294967295u), "4294967295");
    EXPECT_EQ(utils::toString(-3), "-3");
}

// Zeros have no effect beside other numbers, so {1000, 250, 0, 750} gives 250. An empty list gives
// 1, whereas a list of nothing but zeros gives 0, which a caller must not divide by.
TEST(TextUtils, Gcd)
{
    EXPECT_EQ(utils::gcd(12, 18), 6);
    EXPECT_EQ(utils::gcd(0, 5), 5);
    EXPECT_EQ(utils::gcd(3, 0), 3);
    EXPECT_EQ(utils::gcd(std::vector<int>{1000, 250, 0, 750}), 250);
    EXPECT_EQ(utils::gcd(std::vector<int>{3, 0}), 3);
    EXPECT_EQ(utils::gcd(std::vector<int>{}), 1);
    EXPECT_EQ(utils::gcd(std::vector<int>{0, 0}), 0);
    EXPECT_EQ(utils::gcd(std::vector<int>{0, 40}), 40);
    EXPECT_EQ(utils::gcd(std::vector<int>{7, 5, 1000}), 1);
    EXPECT_EQ(utils::gcd(std::vector<int>{20000, 30000, 45000}), 5000);
}

// 1, 1.5 and 0.5 are exact in binary, so the difference meets the tolerance precisely and no
// rounding blurs the boundary.
TEST(TextUtils, IsNearIncludesTheTolerance)
{
    EXPECT_TRUE(utils::isNear(1.f, 1.5f, 0.5f));
    EXPECT_TRUE(utils::isNear(1.5f, 1.f, 0.5f));
    EXPECT_FALSE(utils::isNear(1.f, 1.6f, 0.5f));
}

// Order and duplicates are kept. Bounds in the wrong order match nothing.
TEST(TextUtils, FilterRangeKeepsBothBoundsInOrder)
{
    EXPECT_EQ(utils::filterRange({5, 10, 15, 20, 9, 10}, 10, 15), (std::vector<int>{10, 15, 10}));
    EXPECT_TRUE(utils::filterRange({1, 2}, 5, 4).empty());
}

TEST(TextUtils, FindClosestKeepsFirstOfEqualDistancesAndSkipsTheValue)
{
    // Both variables carry over from call to call, so a later list only wins with a strictly
    // smaller distance. First 95 beats 105 at the same distance 5, then 96 improves it to 4, and
    // finally 104 at distance 4 changes nothing.
    int result = -1, best = 10;
    EXPECT_TRUE(utils::findClosest(result, best, 100, {100, 95, 105, 92}));
    EXPECT_EQ(result, 95);
    EXPECT_EQ(best, 5);
    EXPECT_TRUE(utils::findClosest(result, best, 100, {96}));
    EXPECT_EQ(result, 96);
    EXPECT_EQ(best, 4);
    EXPECT_FALSE(utils::findClosest(result, best, 100, {104, 50, 100}));
    EXPECT_EQ(result, 96);
    EXPECT_EQ(best, 4);

    // The distance from INT_MIN to INT_MAX does not fit an int and must not wrap into a small one.
    // The distance to -5 is 2147483643, just below the starting best of INT_MAX, so -5 wins.
    int r2 = 0, b2 = INT_MAX;
    EXPECT_TRUE(utils::findClosest(r2, b2, INT_MIN, {INT_MAX, -5}));
    EXPECT_EQ(r2, -5);
}

TEST(TextUtils, SmallServices)
{
    int a = 1, b = 2;
    utils::swapInts(a, b);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 1);

    // Earlier code may already have drawn ids, so only the lower limit and the step of one are
    // checked.
    const int first = utils::nextId();
    EXPECT_GE(first, 1);
    EXPECT_EQ(utils::nextId(), first + 1);

    const std::set<std::string> names = {"bob",  "frank", "john", "alfa",    "bravo", "charlie", "delta",
                                         "zulu", "golf",  "foxtrot", "hotel", "mike",  "yankee"};
    const std::set<int> typeIds = {48, 72, 80, 136, 200};
    // The results are random, so repeated draws are checked against the permitted values. This
    // does not show that each value can occur.
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(names.count(utils::randomName()), 1u);
        const int n = utils::randomOneToFour();
        EXPECT_TRUE(n >= 1 && n <= 4);
        EXPECT_EQ(typeIds.count(utils::randomPoiTypeId()), 1u);
    }
    utils::UseCount count;
    EXPECT_EQ(count.count, 0);
}

TEST(TextUtils, SleepMsReturnsAtOnceForZeroOrNegative)
{
    // Were a negative count taken as a huge unsigned one, these would never return.
    utils::sleepMs(0);
    utils::sleepMs(-5);
    utils::sleepMs(INT64_MIN);

    const auto before = std::chrono::steady_clock::now();
    utils::sleepMs(20);
    // Only the lower limit is checked, because a sleep may last longer on a busy machine.
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(20));
}
