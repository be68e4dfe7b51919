/*
 * These tests pin down how ZoFactorySettings interprets, normalises, edits and prints device
 * parameters, without any device behind it. A small subclass replaces the transport with empty
 * overrides, so each test feeds name and value pairs through setParams and then reads the result
 * back through the accessors. Loaded values and pending edits are kept apart: passing true to a
 * getter asks for the edited value where there is one, and false for the loaded one. Edits reach
 * only names that were loaded before, so setParams has to come first in a test that writes.
 */
#include "comm/ZoFactorySettings.h"

#include <gtest/gtest.h>

#include "comm/ZoMainVariables.h"
#include "core/ConfigMessageQueue.h"
#include "platform/LogCaptureSink.h"

using namespace gm;
using Params = std::vector<std::pair<std::string, std::string>>;

namespace {

// The model without a transport; fullSet chooses which parameter set the device reported.
class Settings : public ZoFactorySettings {
public:
    // The variables object is created here just to satisfy the base. By default the newer, full
    // set of rules applies.
    explicit Settings(bool fullSet = true)
        : ZoFactorySettings(std::make_shared<ZoMainVariables>()), mFullSet(fullSet)
    {
    }
    // This and the other empty overrides drop their callbacks without calling them, so a test must
    // not wait for one.
    void loadParamList() override {}
    void loadParam(std::string) override {}
    void loadConfiguration(std::function<void()>) override {}
    void applyChanges(std::function<void()>) override {}
    // The answer selects the rules that setParams uses: decimal numbers for the full set, mostly
    // eight-digit hex for the older one.
    bool hasRequiredParams() override { return mFullSet; }
    void writeProductDate(int, int, int) override {}

private:
    bool mFullSet;
};

// Texts keep the queue's order, which lets the date test take back() as the latest message.
std::vector<std::string> messageTexts(ConfigMessageQueue& queue)
{
    std::vector<std::string> texts;
    for (const auto& m : queue.copyMessages())
        texts.push_back(m.text);
    return texts;
}

} // namespace

// -1 doubles as the mark for unreadable text, so a caller cannot tell "abc" from "-1" or
// "0xFFFFFFFF". Only a lower-case "0x" switches to hex: "0X1E" is read as decimal and stops after
// the 0. Hex that is too long keeps its low 32 bits, while decimal that is too large gives -1
// instead of wrapping.
TEST(ZoFactorySettings, ReadsAndWritesTheValueForms) {
    struct Case {
        const char* text;
        int value;
    } cases[] = {
        {"512", 512},       {"-1", -1},          {"0x00000200", 512}, {"0x1e", 30},     {"0X1E", 0},
        {"12abc", 12},      {"abc", -1},         {"", -1},            {"0xFFFFFFFF", -1}, {"0xFFFFFFFE", -2},
        {"0xzz", 0},  /* the "0" before the x */       {"  7", 7},          {"1x0x10", 1},      {"99999999999", -1},
        {"0x1FFFFFFFF", -1}, // the low 32 bits
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZoFactorySettings::parseIntValue(c.text), c.value) << "'" << c.text << "'";

    EXPECT_EQ(ZoFactorySettings::hexText(512), "0x00000200");
    EXPECT_EQ(ZoFactorySettings::hexText(-1), "0xFFFFFFFF");
    EXPECT_EQ(ZoFactorySettings::hexText(0xABCDEF), "0x00ABCDEF");
    // Text already starting with "0x" passes through without padding or a change of case. Empty
    // text becomes zero here, although parseIntValue reads it as -1.
    EXPECT_EQ(ZoFactorySettings::toHexText("30"), "0x0000001E");
    EXPECT_EQ(ZoFactorySettings::toHexText(""), "0x00000000");
    EXPECT_EQ(ZoFactorySettings::toHexText("0x1e"), "0x1e");

    // The plain form keeps six significant digits and drops trailing zeros. The tenths form rounds
    // halves away from zero, so -1.25 gives -1.3, and it also drops a zero fraction, so 0.04 gives
    // "0". Unreadable text counts as 0.
    struct FloatCase {
        const char* text;
        const char* plain;
        const char* tenths;
    } floats[] = {
        {"3.30", "3.3", "3.3"}, {"4.00", "4", "4"},   {"12.5", "12.5", "12.5"}, {"3.35", "3.35", "3.4"},
        {"-1.25", "-1.25", "-1.3"}, {"x", "0", "0"}, {"3.14159265", "3.14159", "3.1"}, {"0.04", "0.04", "0"},
    };
    for (const FloatCase& c : floats) {
        EXPECT_EQ(ZoFactorySettings::formatFloatText(c.text), c.plain) << c.text;
        EXPECT_EQ(ZoFactorySettings::formatFloatTenths(c.text), c.tenths) << c.text;
    }
}

// The same reported list goes through both rule sets, so every difference between the two columns
// comes from hasRequiredParams alone.
TEST(ZoFactorySettings, NormalisesTheFullAndTheOlderParameterSets) {
    const Params reported{{"buf-sz", "0x0000001E"}, {"pfwv", "0x00000200"}, {"vmin", "3.30"},
                          {"vmax", "4.149"},        {"ustr", "Poi"},        {"tmax", "0x10"},
                          {"ls0-sz", "0x3C"},       {"ls1-vmn.15", "0x2"},  {"ls2-sz", "0x3C"},
                          {"brcfg", "17"},          {"foo", "30"}};
    struct Case {
        const char* name;
        const char* full;
        const char* older;
    } cases[] = {
        {"buf-sz", "30", "0x0000001E"},
        {"pfwv", "512", "0x00000200"},      // decimal in the full set, as reported in the older
        {"vmin", "3.3", "3.3"},
        {"vmax", "4.149", "4.1"},           // tenths only in the older set
        {"ustr", "Poi", "Poi"},
        {"tmax", "0x10", "0x10"},           // never converted
        {"ls0-sz", "60", "0x3C"},
        {"ls1-vmn.15", "2", "0x2"},
        {"ls2-sz", "0x3C", "0x3C"},          // outputs from 2 on are left alone
        {"brcfg", "17", "0x00000011"},       // unknown to the full set's rules: unchanged
        {"foo", "30", "0x0000001E"},
    };
    Settings full(true), older(false);
    full.setParams(reported);
    older.setParams(reported);
    EXPECT_TRUE(full.paramsLoaded);
    for (const Case& c : cases) {
        EXPECT_EQ(full.getParam(c.name, false), c.full) << c.name;
        // With no edits pending, the edited view must fall back to the loaded value.
        EXPECT_EQ(full.getParam(c.name, true), c.full) << c.name;
        EXPECT_EQ(older.getParam(c.name, false), c.older) << c.name;
    }
    // A buffer size of 30 and of 0x0000001E are the same value once normalised.
    Settings other(true);
    // Comparing normalised text is enough to see whether a value differs, whichever form it was
    // reported in.
    other.setParams({{"buf-sz", "30"}});
    EXPECT_EQ(other.getParam("buf-sz", false), full.getParam("buf-sz", false));
}

TEST(ZoFactorySettings, LoadedParamsAreAddedOnceAndEditsNeverAddNames) {
    Settings settings;
    // The first of two equal names wins, and pairs with an empty name or an empty value are
    // skipped.
    settings.setParams({{"ustr", "First"}, {"ustr", "Second"}, {"", "x"}, {"empty", ""}, {"buf-sz", "30"}});
    EXPECT_EQ(settings.getParam("ustr", false), "First");
    EXPECT_FALSE(settings.hasParam("empty"));
    EXPECT_FALSE(settings.hasParam(""));

    // "new" was never loaded, so this edit is dropped and must not show up in getChanges.
    settings.setParam("new", "1");
    settings.setIntParam("buf-sz", 64);
    EXPECT_EQ(settings.getParam("new", true), "");
    EXPECT_EQ(settings.getChanges(), (ZoFactorySettings::ParamMap{{"buf-sz", "64"}}));
    settings.discardChanges();
    EXPECT_TRUE(settings.getChanges().empty());

    // Clearing also resets paramsLoaded, and a name that is gone reads as -1.
    settings.clearParams();
    EXPECT_FALSE(settings.paramsLoaded);
    EXPECT_EQ(settings.getIntParam("buf-sz", false), -1);
}

// Several settings share one 32-bit word, so each setter has to read the current word, replace its
// own bits and write the whole word back as hex.
TEST(ZoFactorySettings, BitFieldAccessorsKeepTheOtherBits) {
    Settings settings;
    settings.setParams({{"brcfg", "0x00000000"}, {"ab-pos", "0x12345678"}, {"ls0-tp", "0x00000000"},
                        {"ls0-cfg", "0xAABBCCDD"}, {"bad", "zz"}});
    // 201 is 0xC9 in the low byte; the byte above it receives half of that, rounded down: 100, or
    // 0x64.
    settings.setBrightnessConfig(201);
    EXPECT_EQ(settings.getParam("brcfg", true), "0x000064C9");
    EXPECT_EQ(settings.getBrightnessConfig(true), 201);

    EXPECT_EQ(settings.getLow16("ab-pos", true), 0x5678);
    EXPECT_EQ(settings.getHigh16("ab-pos", true), 0x1234);
    // Bits above the low 16 are cut off: 0x1FFFF stores 0xFFFF and does not spill into the upper
    // half 0x1234.
    settings.setLow16("ab-pos", 0x1FFFF);
    EXPECT_EQ(settings.getParam("ab-pos", true), "0x1234FFFF");
    settings.setHigh16("ab-pos", 0xABCD);
    EXPECT_EQ(settings.getParam("ab-pos", true), "0xABCDFFFF");

    // The type goes into the low half and the upper half becomes 2; reading the type back returns
    // just the 7.
    settings.setStripType(0, 7);
    EXPECT_EQ(settings.getParam("ls0-tp", true), "0x00020007");
    EXPECT_EQ(settings.getStripType(0), 7);
    // The two low bytes are replaced, 0xCCDD becoming 0x0211, while the upper half 0xAABB stays.
    settings.setOutputConfig(0, 0x11);
    EXPECT_EQ(settings.getParam("ls0-cfg", true), "0xAABB0211");
    EXPECT_EQ(settings.getOutputConfig(0), 0x11);
    // Bytes come out with the most significant first. The explicit length in the next check
    // matters because a plain literal would end at its first zero byte.
    EXPECT_EQ(settings.getParamBytes("ls0-cfg", true), std::string("\xAA\xBB\x02\x11", 4));
    EXPECT_EQ(settings.getParamBytes("bad", true), std::string(4, '\0'));

    // A value that reads as -1 is left alone by every bit setter.
    settings.setHexParam("brcfg", -1);
    EXPECT_EQ(settings.getParam("brcfg", true), "0xFFFFFFFF");
    EXPECT_EQ(settings.getIntParam("brcfg", true), -1);
    settings.setBrightnessConfig(10);
    settings.setLow16("bad", 1);
    settings.setParamByte("bad", 0, 1);
    EXPECT_EQ(settings.getParam("brcfg", true), "0xFFFFFFFF");
    EXPECT_EQ(settings.getParam("bad", true), "zz");
    EXPECT_EQ(settings.getLow16("bad", true), -1);
    EXPECT_EQ(settings.getParamByte("bad", 0, true), 0);
}

// Outputs and segments are counted from index 0 up to the first size that is missing or not
// positive, so a gap hides everything behind it.
TEST(ZoFactorySettings, CountsOutputsAndSegments) {
    Params params{{"ls0-sz", "60"}, {"ls1-sz", "0"}, {"ls2-sz", "60"}};
    for (int i = 0; i < 16; ++i)
        params.push_back({ZoFactorySettings::makeSegmentKey(0, "vmn", i), "10"});
    params.push_back({"ls1-vmn.0", "5"});
    params.push_back({"ls1-vmn.1", "-3"});
    Settings settings;
    settings.setParams(params);
    // Output 1 has size 0, so counting stops after output 0 although output 2 has 60.
    EXPECT_EQ(settings.getOutputCount(), 1);
    EXPECT_EQ(settings.getSegmentCount(0), 16);
    EXPECT_EQ(settings.getSegmentCount(1), 1);
    EXPECT_EQ(settings.getSegmentCount(2), 0) << "missing reads as -1";
    // The pending edit closes the gap, and output 2 is counted again: 3 in all.
    settings.setOutputSize(1, 30);
    EXPECT_EQ(settings.getOutputCount(), 3);
    EXPECT_EQ(ZoFactorySettings::makeOutputKey(2, "cfg"), "ls2-cfg");
    EXPECT_EQ(ZoFactorySettings::makeSegmentKey(1, "vmt", 15), "ls1-vmt.15");
}

TEST(ZoFactorySettings, ReadsTheUserStringAndJudgesValidity) {
    Settings settings;
    // Each character outside ASCII becomes one question mark, however many bytes it has: two for
    // the first, three for the second. The lone byte 0x80 is replaced as well.
    settings.setParams({{"ustr", "Poi\xC3\xA4!\xE2\x82\xAC-\x80x"}, {"vmin", "3.3"}, {"vmax", "4.2"}});
    EXPECT_EQ(settings.getUserString(false), "Poi?!?-?x");
    EXPECT_TRUE(settings.isValid(false));
    // Passing true additionally demands a buffer size; name and voltages are the same as in the
    // check above.
    EXPECT_FALSE(settings.isValid(true)) << "no buffer size";
    Settings noVoltage;
    noVoltage.setParams({{"ustr", "x"}, {"vmin", "0"}, {"vmax", "4.2"}, {"buf-sz", "1"}});
    EXPECT_FALSE(noVoltage.isValid(true));
    Settings noName;
    noName.setParams({{"vmin", "3"}, {"vmax", "4"}, {"buf-sz", "1"}});
    EXPECT_FALSE(noName.isValid(true));
}

TEST(ZoFactorySettings, SavesAndLoadsTheConfigurationText) {
    Settings settings;
    // Saving sorts by byte value, not by load order, so the capital B comes before a.
    settings.setParams({{"b", "2"}, {"a", "1"}, {"ustr", "Old"}, {"buf-sz", "30"}, {"B", "0"}});
    EXPECT_EQ(settings.saveToText(), "B:0\na:1\nb:2\nbuf-sz:30\nustr:Old\n");

    // Loading accepts either line ending and skips lines that have no colon, an empty name or a
    // name the settings do not hold. The other values go through the same normalisation as
    // reported ones, so 0x00000400 becomes 1024.
    settings.loadFromText("ustr:Ab\r\nbuf-sz:0x00000400\nfoo:1\nbad line\nx:y:z\na: 9\n\n::b\n");
    EXPECT_EQ(settings.getParam("ustr", true), "Ab");
    EXPECT_EQ(settings.getParam("buf-sz", true), "1024") << "normalised after loading";
    EXPECT_EQ(settings.getParam("a", true), " 9") << "nothing is trimmed";
    EXPECT_EQ(settings.getParam("foo", true), "");
    EXPECT_EQ(settings.getParam("b", true), "2");

    Settings empty;
    EXPECT_EQ(empty.saveToText(), "");
}

TEST(ZoFactorySettings, ProductDateAndRunTimeTexts) {
    // The capture has to be in place before the command is built, because building it writes the
    // log lines checked below.
    platform::LogCaptureSink::Scope log;
    Settings settings;
    // The year is stored less 2000: 24 is 0x18, then month 03, day 05 and a zero byte. The second
    // word is the first with every bit inverted.
    const std::string command = settings.parseProductDateCommand(2024, 3, 5);
    EXPECT_EQ(command.substr(0, 15), "tsp 0x18030500 ");
    EXPECT_EQ(command, "tsp 0x18030500 0xe7fcfaff");
    EXPECT_TRUE(log->contains("tsp 0x18030500"));
    EXPECT_TRUE(log->contains(" 4294967295")) << "the date and check words add up to all ones";

    // Replies are read as hex with or without "0x", and the year byte is appended to "20"
    // unpadded, so 7 gives 207. The not-set mark is compared as text: in lower case it is decoded
    // like an ordinary date.
    struct DateCase {
        const char* reply;
        const char* text;
        bool notSet;
        const char* message;
    } dates[] = {
        {"0x18030500", "Product date:    5.3.2024", false, "Product date: 5.3.2024"},
        {"0xFFFFFFFF", "Product date:", true, "Product date is not set"},
        {"0xffffffff", "Product date:    255.255.20255", false, "Product date: 255.255.20255"},
        {"07030500", "Product date:    5.3.207", false, "Product date: 5.3.207"},
        {"", "Product date:    N/A", false, "Product date is not loaded"},
        {"zz", "Product date:    0.0.200", false, "Product date: 0.0.200"},
    };
    // One object handles all rows, so the row after the not-set reply also proves that a real date
    // clears the flag.
    for (const DateCase& c : dates) {
        settings.parseProductDate(c.reply);
        EXPECT_EQ(settings.getProductDateText(), c.text) << c.reply;
        EXPECT_EQ(settings.isProductDateNotSet(), c.notSet) << c.reply;
        EXPECT_EQ(messageTexts(*settings.messageQueue).back(), c.message) << c.reply;
    }
    // An empty reply leaves the not-set flag as it was.
    settings.parseProductDate("0xFFFFFFFF");
    settings.parseProductDate("");
    EXPECT_TRUE(settings.isProductDateNotSet());

    // 90061 seconds are 86400 + 3600 + 60 + 1, and the leftover second is dropped. Leading digits
    // are enough, and an empty reply counts as zero.
    struct RunCase {
        const char* reply;
        const char* text;
    } runs[] = {
        {"90061", "Run time:    1 days 1 h 1 min"},
        {"", "Run time:    0 days 0 h 0 min"},
        {"3599", "Run time:    0 days 0 h 59 min"},
        {"86400x", "Run time:    1 days 0 h 0 min"},
    };
    for (const RunCase& c : runs) {
        settings.parseRunTime(c.reply);
        EXPECT_EQ(settings.getRunTimeText(), c.text) << c.reply;
    }
}

TEST(ZoFactorySettings, IsReleasedThroughItsBase) {
    // Released through the base type, the subclass's members must be destroyed too (the
    // sanitizer build reports the leak otherwise).
    struct Owning : Settings {
        // Strings of 100 characters are too long for the usual in-object buffer, so they own heap
        // memory that a leak check can notice.
        std::vector<std::string> payload = std::vector<std::string>(64, std::string(100, 'x'));
    };
    // The pointer's deleter knows just the base type, so reset() reaches the payload only through
    // a virtual destructor.
    std::unique_ptr<ZoFactorySettings> settings = std::make_unique<Owning>();
    settings.reset();
    EXPECT_TRUE(std::has_virtual_destructor<ZoFactorySettings>::value);
}
