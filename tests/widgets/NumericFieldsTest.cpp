/*
 * Checks the text fields bound to a number: how a value becomes text, how typed text is parsed,
 * limited and written back, and how the arrow keys step it. A field refers to the test's own
 * variable. Return writes that variable, and update() brings the text up to date after it changed
 * in another way. The tables of typed text start from a value that no row expects, so a field that
 * wrote nothing cannot pass.
 */
#include <limits>
#include <memory>
#include <string>

#include "WidgetTestSupport.h"
#include "widgets/TextArrayColor.h"
#include "widgets/TextArrayNumeric.h"
#include "widgets/TextArrayTime.h"

using namespace gm;
using namespace lwtest;
namespace Key = platform::Key;

namespace {

class NumericFieldsTest : public WidgetTest {
protected:
    // Types the text over everything and commits it with Return.
    template <typename Field>
    void enter(Field& field, const std::string& text) {
        field.focus();
        // The Backspace is sent for an empty text as well, so Return then commits an empty field.
        key(field, gm::KeyEvent(Key::Backspace, 0, 0));
        for (char c : text)
            key(field, typed(uint32_t(static_cast<unsigned char>(c))));
        key(field, gm::KeyEvent(Key::Return, 0, 0));
    }
    // Twenty characters leave room for the longest text typed here, the 12 of -99999999999, so the
    // length limit plays no part.
    TextArray::Format wide = TextArray::Format().setMaxLength(20);
};

} // namespace

TEST_F(NumericFieldsTest, DoubleFieldShowsSixSignificantDigits) {
    struct Case {
        double value;
        int quasiDecimals; // -1: none
        const char* shown;
    };
    // 1234567 has seven digits, one more than is shown, so it turns into the exponent form. Quasi
    // rounding changes the text alone: 3.14159 reads 3.14, and 2.5 without decimals goes up to 3.
    const Case cases[] = {
        {0.1, -1, "0.1"}, {2.0, -1, "2"}, {1234567, -1, "1.23457e+06"}, {3.14159, 2, "3.14"}, {2.5, 0, "3"},
    };
    for (const Case& c : cases) {
        double v = c.value;
        TextArray::Format f = wide;
        if (c.quasiDecimals >= 0) f.setQuasiRoundingPrecision(c.quasiDecimals);
        TextArrayNumeric<double> field(parent, clip, {0, 0}, v, f, -1e9, 1e9);
        EXPECT_EQ(field.getText(), c.shown) << c.value;
        EXPECT_EQ(v, c.value) << "showing never changes the variable";
    }
}

TEST_F(NumericFieldsTest, TypedNumbersAreParsedAndClamped) {
    struct Case {
        const char* typed;
        double want;
    };
    // A comma counts as the decimal point, a second point is dropped while its digits stay, and a
    // minus sign after the number still negates it. Text without digits gives 0.
    const Case doubles[] = {
        {"1,5", 1.5}, {"1.2.3", 1.23}, {"5-", -5}, {"abc", 0}, {"2000", 1000}, {"-2000", -1000},
    };
    for (const Case& c : doubles) {
        double v = 7;
        TextArrayNumeric<double> field(parent, clip, {0, 0}, v, wide, -1000, 1000);
        enter(field, c.typed);
        EXPECT_NEAR(v, c.want, 1e-6) << c.typed;
    }
    // Parsing keeps only float precision.
    double big = 0;
    TextArrayNumeric<double> wideRange(parent, clip, {0, 0}, big, wide, -1e9, 1e9);
    // 16777217 is 2^24 + 1, the first positive whole number a float cannot hold, and it becomes
    // 16777216.
    enter(wideRange, "16777217");
    EXPECT_EQ(big, 16777216.0);

    // Fractions are cut towards zero. The eleven-digit numbers do not fit a 32-bit int and have to
    // end at the limits of 50 and -50 rather than wrap around.
    const Case ints[] = {{"3.9", 3}, {"-3.9", -3}, {"letters", 0}, {"99999999999", 50}, {"-99999999999", -50}};
    for (const Case& c : ints) {
        int v = 7;
        TextArrayNumeric<int> field(parent, clip, {0, 0}, v, wide, -50, 50);
        enter(field, c.typed);
        EXPECT_EQ(v, int(c.want)) << c.typed;
        EXPECT_EQ(field.getText(), std::to_string(int(c.want)));
    }
    // Rounding precision applies in double and is stored as float.
    float f = 0;
    TextArrayNumeric<float> rounded(parent, clip, {0, 0}, f, TextArray::Format(wide).setRoundingPrecision(1), 0, 10);
    enter(rounded, "2.46");
    EXPECT_FLOAT_EQ(f, 2.5f);
}

TEST_F(NumericFieldsTest, OffsetRangeAndSteps) {
    int index = 0;
    // The text shows the variable plus 1, and the limits of 1 to 8 apply to the shown number, so
    // index itself runs from 0 to 7.
    TextArrayNumeric<int> field(parent, clip, {0, 0}, index, TextArray::Format(wide).setValueOffset(1), 1, 8);
    // The plain arrow keys use steps[0], and Shift selects steps[1], which is why Shift and Down
    // take index from 7 to 2.
    field.steps[0] = 1;
    field.steps[1] = 5;
    EXPECT_EQ(field.getText(), "1") << "a 0-based index shown 1-based";
    enter(field, "8");
    EXPECT_EQ(index, 7);
    enter(field, "9");
    EXPECT_EQ(index, 7);
    field.focus();
    key(field, gm::KeyEvent(Key::Up, 0, 0));
    EXPECT_EQ(index, 7) << "Up stays in the range";
    key(field, gm::KeyEvent(Key::Down, 0, platform::Mod::Shift));
    EXPECT_EQ(index, 2);
    field.update();
    EXPECT_EQ(field.getText(), "3") << "the text follows the variable in the next frame";

    // Without steps, Up only pulls an out-of-range variable back.
    int loose = 3;
    TextArrayNumeric<int> still(parent, clip, {0, 0}, loose, wide, 0, 10);
    still.focus();
    key(still, gm::KeyEvent(Key::Up, 0, 0));
    EXPECT_EQ(loose, 3);
    loose = 40;
    key(still, gm::KeyEvent(Key::Down, 0, 0));
    EXPECT_EQ(loose, 10);
}

TEST_F(NumericFieldsTest, DefaultTextIsTakenEvenOutsideTheRange) {
    int v = 5;
    TextArrayNumeric<int> field(parent, clip, {0, 0}, v, TextArray::Format(wide).setDefaultText("-1"), 0, 10);
    // An empty field takes the default text on Return, and its number reaches the variable without
    // being held to 0 to 10.
    enter(field, "");
    EXPECT_EQ(field.getText(), "-1");
    EXPECT_EQ(v, -1);
}

TEST_F(NumericFieldsTest, FollowsTheVariableEveryFrame) {
    double v = 1;
    TextArrayNumeric<double> field(parent, clip, {0, 0}, v, wide, 0, 10);
    // Takes the redraw request left from construction, so the check below sees only what an update
    // without a change does.
    field.newRender();
    field.update();
    EXPECT_FALSE(field.newRender());
    v = 4.5;
    field.update();
    EXPECT_TRUE(field.newRender());
    EXPECT_EQ(field.getText(), "4.5");
    v = std::numeric_limits<double>::quiet_NaN();
    field.update();
    EXPECT_EQ(field.getText(), "nan");
}

TEST_F(NumericFieldsTest, ColourComponentsAsWholeNumbersTo255) {
    struct Case {
        const char* typed;
        float want;
        const char* shown;
    };
    // 100 is stored as 100 / 255. 300 and -5 stop at the ends, 1 and 0, and the text is rewritten
    // to match.
    const Case cases[] = {{"100", 100 / 255.0f, "100"}, {"300", 1, "255"}, {"-5", 0, "0"}, {"0", 0, "0"}};
    for (const Case& c : cases) {
        float v = 0.5f;
        TextArrayColor field(parent, clip, {0, 0}, v, wide);
        EXPECT_EQ(field.getText(), "128") << "0.5 shows as 128, halves away from zero";
        enter(field, c.typed);
        EXPECT_FLOAT_EQ(v, c.want) << c.typed;
        EXPECT_EQ(field.getText(), c.shown);
    }
    float v = 250 / 255.0f;
    TextArrayColor field(parent, clip, {0, 0}, v, wide);
    field.focus();
    // The Shift step from 250 is stopped at 255 by the upper limit. The plain Down then takes one
    // whole unit, 1 / 255.
    key(field, gm::KeyEvent(Key::Up, 0, platform::Mod::Shift));
    field.update();
    EXPECT_EQ(field.getText(), "255");
    key(field, gm::KeyEvent(Key::Down, 0, 0));
    field.update();
    EXPECT_EQ(field.getText(), "254");
}

TEST_F(NumericFieldsTest, TimeFieldsParseMinutesSecondsAndMilliseconds) {
    struct Case {
        const char* typed;
        int ms;
        const char* shown;
    };
    // 2:05.250 is 2 * 60000 + 5 * 1000 + 250 = 125250. A number without a colon is minutes, and
    // the digits after the point count milliseconds, so .5 is 5 ms and not half a second. A typed
    // minus sign is dropped. 200:00 would be 12000000 and is cut to the limit of 5835159, which
    // reads 97:15.159.
    const Case cases[] = {
        {"2:05.250", 125250, "02:05.250"}, {"1:30", 90000, "01:30.000"},    {"1:30.5", 90005, "01:30.005"},
        {"90", 5400000, "90:00.000"},      {":30", 30000, "00:30.000"},     {"-1:00", 60000, "01:00.000"},
        {"200:00", 5835159, "97:15.159"},  {"", 0, "00:00.000"},
    };
    for (const Case& c : cases) {
        int ms = 1;
        TextArrayTime field(parent, clip, {0, 0}, ms, wide);
        enter(field, c.typed);
        EXPECT_EQ(ms, c.ms) << c.typed;
        EXPECT_EQ(field.getText(), c.shown) << c.typed;
    }
    // A negative value already in the variable is shown with its sign, although typing one is not
    // possible.
    int ms = -1500;
    TextArrayTime field(parent, clip, {0, 0}, ms, wide);
    EXPECT_EQ(field.getText(), "-00:01.500");
    ms = 0;
    field.update();
    EXPECT_EQ(field.getText(), "00:00.000");
    field.focus();
    key(field, gm::KeyEvent(Key::Up, 0, 0));
    EXPECT_EQ(ms, 0) << "Up does nothing in a time field";
}

TEST_F(NumericFieldsTest, CentredTimeKeepsItsPlaceAsDigitsChange) {
    int ms = 0;
    TextArrayTime field(parent, clip, {10, 10}, ms, TextArray::Format(wide).setTextAlign(2).setSize({120, 30}));
    // Texts such as 00:00.000 and 01:01.111 can differ in width. If the centring followed the
    // width of the current text, a running time would shift sideways.
    const float x = field.getTextPos().x;
    ms = 61111;
    field.update();
    EXPECT_EQ(field.getTextPos().x, x);
    // A y position equal to its rounded value lies on a whole point.
    EXPECT_EQ(field.getTextPos().y, std::round(field.getTextPos().y));
}
