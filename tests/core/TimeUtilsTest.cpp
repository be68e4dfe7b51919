/*
 * Checks the conversions between milliseconds, clock text and timeline pixels, and then how text
 * is measured, shortened and wrapped to a width. Pixel conversion depends on the global
 * timelineZoom, which its fixture sets and restores. The text tests install MeasuringBackend
 * through Draw::setBackend(), so a character is exactly one font size wide and the expected cuts
 * can be worked out by hand. The last test runs without a backend and therefore checks only
 * relations between widths.
 */
#include "core/Draw.h"
#include "core/DrawBackend.h"
#include "core/Globals.h"
#include "core/TimeUtils.h"

#include <gtest/gtest.h>

#include <climits>

using namespace gm;

// Minutes do not turn into hours, and without milliseconds the rest is cut off, not rounded: 59999
// gives 00:59. INT_MIN is the hard case because its magnitude, 2147483648, does not fit an int.
TEST(TimeUtils, FormatTime)
{
    struct Case { int ms; bool withMs; std::string expected; };
    const Case cases[] = {
        {0, false, "00:00"},
        {0, true, "00:00.000"},
        {61500, false, "01:01"},
        {61500, true, "01:01.500"},
        {-1500, true, "-00:01.500"},
        {6000000, false, "100:00"},
        {59999, false, "00:59"},
        {59999, true, "00:59.999"},
        {-1, true, "-00:00.001"},
        {INT_MIN, true, "-35791:23.648"},
        {INT_MAX, true, "35791:23.647"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(utils::formatTime(c.ms, c.withMs), c.expected) << c.ms;
}

TEST(TimeUtils, ParseTimeReadsMinutesSecondsAndMilliseconds)
{
    struct Case { std::string text; int expected; };
    const Case cases[] = {
        {"01:30.250", 90250},
        {"90", 5400000},
        {"2:3", 123000},
        {":30", 30000},
        {"1.2.3.4", 62003},
        {"-1:00", 60000},
        {"100:00", 5835159},
        {"", 0},
        {"1:30.5", 90005},  // the third piece counts milliseconds, not tenths
        {"0;1,2", 1002},
        {"97:15.159", 5835159},
        {"97:15.158", 5835158},
        {"0:0:" + std::string(30, '9'), 5835159},  // a piece too long for an int
        {"abc", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(utils::parseTime(c.text), c.expected) << '"' << c.text << '"';
}

class TimelineZoomTest : public ::testing::Test {
protected:
    // At a zoom of 0.01 pixels per millisecond, 1000 ms are 10 pixels. The former value is kept
    // because the zoom is global and other code reads it too.
    void SetUp() override { mSaved = timelineZoom; timelineZoom = 0.01f; }
    void TearDown() override { timelineZoom = mSaved; }
    float mSaved = 1.f;
};

TEST_F(TimelineZoomTest, ConvertsBetweenMillisecondsAndPixels)
{
    EXPECT_FLOAT_EQ(utils::msToPixels(1000), 10.f);
    // A zoom passed as an argument takes the place of the global one.
    EXPECT_FLOAT_EQ(utils::msToPixels(1000, 2.f), 2000.f);

    struct Case { float pixels; int expected; };
    const Case cases[] = {
        {10.004f, 1000},
        {10.005f, 1001},  // half a millisecond rounds up
        {-10.f, -1000},
        {0.f, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(utils::pixelsToMs(c.pixels), c.expected) << c.pixels;

    // Every time maps back onto itself.
    for (int t : {0, 1, 999, 123456, -5000})
        EXPECT_EQ(utils::pixelsToMs(utils::msToPixels(t)), t);
}

// Converting a float outside the int range to int is undefined in C++, so the limit has to be
// applied before the conversion.
TEST_F(TimelineZoomTest, PixelsToMsSaturatesFarOutside)
{
    timelineZoom = 0.0008f;
    EXPECT_EQ(utils::pixelsToMs(1e30f), INT_MAX);
    EXPECT_EQ(utils::pixelsToMs(-1e30f), INT_MIN);
}

namespace {

// Measures every character one font size wide, so widths are easy to reason about;
// draws nothing.
class MeasuringBackend : public DrawBackend {
public:
    void rect(const Rectf&, const ColorA&) override {}
    void gradientRect(const Rectf&, const ColorA&, const ColorA&) override {}
    void fadedRect(const Color&, const Rectf&, bool, float, float) override {}
    void strokedRectInner(const Rectf&, const ColorA&, float) override {}
    void texture(const TextureRef&, const Rectf&, const std::optional<Area>&, const ColorA&, float, int) override {}
    void textLine(const TextLine&, const glm::vec2&) override {}
    glm::vec2 measureText(const std::string& text, float fontSize) override
    {
        // Adds up over all calls of a test, so the amount of measuring work can be checked
        // afterwards.
        measuredBytes += text.size();
        size_t characters = 0;
        // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted, so é with its
        // two bytes is one character wide.
        for (char c : text)
            characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        return {float(characters) * fontSize, fontSize};
    }
    size_t measuredBytes = 0;
    void clear(const Color&) override {}
    void realtimeQuad(const TextureRef&, const Rectf&, const RealtimeQuad&) override {}
    void flush() override {}
    void applyFrame(const glm::vec2&, const glm::vec2&) override {}
};

} // namespace

class TruncateTextTest : public ::testing::Test {
protected:
    void SetUp() override { Draw::setBackend(&mBackend); }
    // The backend is a member of the fixture and dies with it, so the pointer must be withdrawn
    // first.
    void TearDown() override { Draw::setBackend(nullptr); }
    MeasuringBackend mBackend;
};

TEST_F(TruncateTextTest, TextWidthCountsTheDotsWhenAsked)
{
    EXPECT_FLOAT_EQ(utils::textWidth(false, 10.f, "abcd"), 40.f);
    // Four characters and three dots at size 10 make 70.
    EXPECT_FLOAT_EQ(utils::textWidth(true, 10.f, "abcd"), 70.f);
    EXPECT_FLOAT_EQ(utils::textWidth(true, 10.f, ""), 30.f);
}

// With dots requested, the text stays whole only if it fits together with them: "abcd" is 40 wide
// but 70 with dots, so at 60 it is cut. The dots are returned even where they are too wide
// themselves.
TEST_F(TruncateTextTest, ShortensUntilTextAndDotsFit)
{
    struct Case { std::string text; bool addDots; float maxWidth; std::string expected; };
    const Case cases[] = {
        {"abc", true, 60.f, "abc"},          // fits with dots: unchanged
        {"abcd", true, 60.f, "abc..."},      // fits alone, not with dots
        {"abcdefgh", true, 65.f, "abc..."},  // 30 + 30 <= 65 < 40 + 30
        {"abcdef", false, 35.f, "abc"},
        {"abcdef", false, 60.f, "abcdef"},
        {"abc", true, 20.f, "..."},          // even the dots do not fit
        {"abc", true, 30.f, "..."},
        {"abc", false, 5.f, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(utils::truncateText(c.text, c.addDots, c.maxWidth, 10.f), c.expected)
            << '"' << c.text << "\" in " << c.maxWidth;
}

TEST_F(TruncateTextTest, GivesWhatShorteningOneCharacterAtATimeGives)
{
    // The plain way: drop the last character until the rest fits.
    auto oneAtATime = [](std::string text, bool addDots, float maxWidth) {
        if (text.empty() || utils::textWidth(addDots, 10.f, text) <= maxWidth)
            return text;
        do {
            // Removes a byte, which equals a character here because the texts are plain ASCII.
            text.pop_back();
        } while (!text.empty() && utils::textWidth(addDots, 10.f, text) > maxWidth);
        return addDots ? text + "..." : text;
    };
    std::string text;
    // Text widths run from 0 to 800, so the limits 795 and 800 lie just below and exactly at the
    // longest text, and 2000 never forces a cut.
    for (int length = 0; length <= 80; ++length) {
        for (float width : {-1.f, 0.f, 25.f, 30.f, 95.f, 160.f, 165.f, 400.f, 795.f, 800.f, 2000.f}) {
            for (bool addDots : {false, true})
                ASSERT_EQ(utils::truncateText(text, addDots, width, 10.f), oneAtATime(text, addDots, width))
                    << length << " characters in " << width << (addDots ? " with dots" : "");
        }
        text += char('a' + length % 26);
    }
}

// The cut must fall in front of a lead byte. At width 45 with dots, 15 remain for the text, which
// is enough for "a" alone.
TEST_F(TruncateTextTest, CutsBetweenUtf8Characters)
{
    struct Case { std::string text; bool addDots; float maxWidth; std::string expected; };
    const Case cases[] = {
        {"ab\xc3\xa9\xc3\xa9", false, 35.f, "ab\xc3\xa9"},             // é is two bytes, one character
        {"ab\xc3\xa9\xc3\xa9", true, 45.f, "a..."},
        {"\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac", false, 25.f, "\xe2\x82\xac\xe2\x82\xac"}, // three-byte euro signs
        {"\xf0\x9f\x8e\x88x", false, 15.f, "\xf0\x9f\x8e\x88"},            // a four-byte character
        {"x\xf0\x9f\x8e\x88", false, 5.f, ""},
        {std::string(20, 'a') + "\xc3\xa9\xc3\xa9\xc3\xa9", false, 215.f, std::string(20, 'a') + "\xc3\xa9"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(utils::truncateText(c.text, c.addDots, c.maxWidth, 10.f), c.expected)
            << '"' << c.text << "\" in " << c.maxWidth;
}

// The blank at which a line is broken belongs to neither line. A character wider than the line
// still gets a line of its own; otherwise the wrapping could not advance.
TEST_F(TruncateTextTest, WrapsAtBlanksAndBreaksOnlyWordsTooWideForALine)
{
    using Lines = std::vector<std::string>;
    struct Case { std::string text; float maxWidth; Lines expected; };
    const Case cases[] = {
        {"abc def", 70.f, {"abc def"}},                        // fits: one line
        {"abc def gh", 70.f, {"abc def", "gh"}},
        {"abc def gh", 60.f, {"abc", "def gh"}},
        {"abcdefghij kl", 40.f, {"abcd", "efgh", "ij", "kl"}},  // a word wider than a line
        {"ab\ncd ef", 100.f, {"ab", "cd ef"}},                  // a line break stays one
        {"\xc3\xa9\xc3\xa9\xc3\xa9", 25.f, {"\xc3\xa9\xc3\xa9", "\xc3\xa9"}}, // never inside a character
        {"ab", 5.f, {"a", "b"}},                               // not even a character fits
        {"", 50.f, {""}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(utils::wrapText(c.text, c.maxWidth, 10.f), c.expected) << '"' << c.text << "\" in " << c.maxWidth;
}

TEST_F(TruncateTextTest, LongTextIsMeasuredAboutAsFarAsTheLabelReaches)
{
    // A name of a megabyte for a label of 27 characters: the work follows the label.
    const std::string name(1 << 20, 'n');
    const std::string cut = utils::truncateText(name, true, 300.f, 10.f);
    // 27 characters take 270 and the dots 30, which fills the 300 exactly.
    EXPECT_EQ(cut, std::string(27, 'n') + "...");
    // Measuring the whole name even once would add over a million bytes and break this limit.
    EXPECT_LT(mBackend.measuredBytes, 2000u);
}

// Empty text counts as nothing to shorten, so no dots appear even at a width of zero or less.
TEST_F(TruncateTextTest, EmptyTextStaysEmptyWhateverTheWidth)
{
    EXPECT_EQ(utils::truncateText("", true, 20.f, 10.f), "");
    EXPECT_EQ(utils::truncateText("", true, 0.f, 10.f), "");
    EXPECT_EQ(utils::truncateText("", false, -1.f, 10.f), "");
    EXPECT_EQ(utils::truncateText("", true, 100.f, 10.f), "");
}

TEST(TimeUtils, TruncatesWithTheHeadlessMeasureToo)
{
    // A backend left installed by another test would make this one measure with the wrong widths,
    // so the test stops here in that case.
    ASSERT_EQ(Draw::getBackend(), nullptr);
    EXPECT_GT(utils::textWidth(false, 13.f, "abcd"), utils::textWidth(false, 13.f, "abc"));
    EXPECT_GT(utils::textWidth(false, 20.f, "abc"), utils::textWidth(false, 13.f, "abc"));
    EXPECT_FLOAT_EQ(utils::textWidth(false, 13.f, ""), 0.f);
    const std::string cut = utils::truncateText(std::string(200, 'x'), true, 100.f, 13.f);
    // The cut text already contains its dots, so it is measured without adding them again.
    EXPECT_LE(utils::textWidth(false, 13.f, cut), 100.f);
    EXPECT_EQ(cut.substr(cut.size() - 3), "...");
}
