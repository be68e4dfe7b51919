/*
 * Checks the JSON tree: parsing text, looking up and converting values, editing nodes and writing
 * them back. Many tests go full circle and compare the written bytes, as key order, indentation,
 * line ends and number format are all fixed. Others pin down which exception each kind of failure
 * raises, and where the limits on size and number of values lie. The sample document exists both
 * as a tree and as text, and the two must be changed together.
 */
#include "platform/JsonTree.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>

using platform::JsonTree;

namespace {

// A document shaped like a saved project: nested objects, lists, values of every kind.
JsonTree sampleDocument() {
    JsonTree root = JsonTree::makeObject("project");
    JsonTree groups = JsonTree::makeObject("trackGroups");
    JsonTree group;
    group.addChild(JsonTree("name", "Poi \"A\""));
    JsonTree tracks = JsonTree::makeArray("tracks");
    tracks.pushBack(JsonTree("", 1));
    tracks.pushBack(JsonTree("", 2.5));
    group.addChild(tracks);
    // The first entry turns the still empty object into a list, which is why the sample text shows
    // "trackGroups" in square brackets.
    groups.pushBack(group);
    root.addChild(groups);
    root.addChild(JsonTree::makeObject("markers")); // never gets an entry
    root.addChild(JsonTree::makeArray("filters"));
    root.addChild(JsonTree("formatVersion", 5));
    // This is 2 to the power 53 plus 1, which a double cannot hold; a detour through floating
    // point would write ...992. The next value lies beyond the signed 64-bit range.
    root.addChild(JsonTree("big", static_cast<int64_t>(9007199254740993LL)));
    root.addChild(JsonTree("huge", std::numeric_limits<uint64_t>::max()));
    root.addChild(JsonTree("ratio", 0.123456789));
    // As a double 0.1f is about 0.100000001, and rounding to six digits brings back 0.1.
    root.addChild(JsonTree("f", 0.1f));
    root.addChild(JsonTree("on", true));
    // Added last but written first, because keys sort by their bytes and capitals come before
    // small letters.
    root.addChild(JsonTree("Zeta", false));
    return root;
}

// Three blanks per level, a blank on both sides of the colon, CRLF after each line including the
// last, and empty containers on one line.
const char* const kSampleText =
    "{\r\n"
    "   \"Zeta\" : false,\r\n"
    "   \"big\" : 9007199254740993,\r\n"
    "   \"f\" : 0.1,\r\n"
    "   \"filters\" : [],\r\n"
    "   \"formatVersion\" : 5,\r\n"
    "   \"huge\" : 18446744073709551615,\r\n"
    "   \"markers\" : {},\r\n"
    "   \"on\" : true,\r\n"
    "   \"ratio\" : 0.123457,\r\n"
    "   \"trackGroups\" : [\r\n"
    "      {\r\n"
    "         \"name\" : \"Poi \\\"A\\\"\",\r\n"
    "         \"tracks\" : [\r\n"
    "            1,\r\n"
    "            2.5\r\n"
    "         ]\r\n"
    "      }\r\n"
    "   ]\r\n"
    "}\r\n";

} // namespace

TEST(JsonTree, WritesIndentedSortedCrLfText) {
    EXPECT_EQ(sampleDocument().serialize(), kSampleText);
}

// Holds only if rounding is stable: 0.123457, already reduced to six digits, must not change when
// it is read and written again.
TEST(JsonTree, ParsingAndWritingAgainGivesTheSameBytes) {
    JsonTree parsed = JsonTree::parse(kSampleText);
    EXPECT_EQ(parsed.serialize(), kSampleText);
}

TEST(JsonTree, FloatingPointValuesKeepSixSignificantDigits) {
    struct Case {
        double value;
        const char* written;
    };
    // Whole numbers keep ".0", so that they read back as reals and not as integers. Minus zero
    // loses its sign, and large or small values switch to an exponent.
    const Case cases[] = {
        {0.123456789, "0.123457"}, {1.0, "1.0"},         {-2.5, "-2.5"},
        {123456789.0, "1.23457e+08"}, {1e-7, "1e-07"},   {100.0, "100.0"},
        {38.0f, "38.0"},           {0.7f, "0.7"},       {-0.0, "0.0"},
    };
    for (const Case& c : cases) {
        JsonTree node("v", c.value);
        EXPECT_EQ(node.serialize(), std::string(c.written) + "\r\n") << c.value;
    }
    // The value is reduced when it is stored, not just when it is written, so reading it gives the
    // same number as after a round trip through a file.
    EXPECT_FLOAT_EQ(JsonTree("v", 0.123456789).getValue<float>(), 0.123457f);
    EXPECT_DOUBLE_EQ(JsonTree("v", 0.123456789).getValue<double>(), 0.123457);
}

TEST(JsonTree, ParsedFloatsAreReducedAndIntegersStayExact) {
    JsonTree doc = JsonTree::parse("{\"a\": 0.123456789, \"b\": 9223372036854775807, \"c\": -9223372036854775808,"
                                   " \"d\": 3.0, \"e\": 1e300}");
    EXPECT_DOUBLE_EQ(doc.getValueForKey<double>("a"), 0.123457);
    EXPECT_EQ(doc.getValueForKey<int64_t>("b"), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(doc.getValueForKey<int64_t>("c"), std::numeric_limits<int64_t>::min());
    // A real can be fetched as an integer, but its node stays a real and is written as "3.0"
    // again.
    EXPECT_EQ(doc.getValueForKey<int>("d"), 3);
    EXPECT_EQ(doc.getChild("d").getValueType(), JsonTree::ValueType::Real);
    EXPECT_DOUBLE_EQ(doc.getValueForKey<double>("e"), 1e300);
    EXPECT_EQ(doc.serialize(), "{\r\n   \"a\" : 0.123457,\r\n   \"b\" : 9223372036854775807,\r\n"
                               "   \"c\" : -9223372036854775808,\r\n   \"d\" : 3.0,\r\n   \"e\" : 1e+300\r\n}\r\n");
}

TEST(JsonTree, ObjectTurnsIntoArrayAtItsFirstEntry) {
    JsonTree list = JsonTree::makeObject("images");
    EXPECT_TRUE(list.isObject());
    EXPECT_EQ(list.serialize(), "{}\r\n");
    // Allowed only because the object is still empty; the test below shows that one with a member
    // refuses pushBack.
    list.pushBack(JsonTree("", "a.png"));
    EXPECT_TRUE(list.isArray());
    EXPECT_EQ(list.serialize(), "[\r\n   \"a.png\"\r\n]\r\n");
    // Readers see an empty object as an empty list.
    JsonTree parsed = JsonTree::parse("{\"markers\": {}}");
    int entries = 0;
    for (const JsonTree& entry : parsed.getChild("markers").getChildren()) {
        (void)entry;
        ++entries;
    }
    EXPECT_EQ(entries, 0);
}

TEST(JsonTree, WrongNodeKindsAreRefused) {
    // A node made without arguments accepts members right away.
    JsonTree object;
    object.addChild(JsonTree("a", 1));
    EXPECT_THROW(object.pushBack(JsonTree("", 2)), JsonTree::ExcWrongNodeType);
    JsonTree value("v", 1);
    EXPECT_THROW(value.addChild(JsonTree("a", 1)), JsonTree::ExcWrongNodeType);
    // Expects the common base type, which shows that a caller can catch all of these errors
    // through it.
    EXPECT_THROW(value.pushBack(JsonTree("", 1)), JsonTree::Exc);
}

TEST(JsonTree, AddingAnExistingKeyReplacesTheMember) {
    JsonTree root;
    root.addChild(JsonTree("a", 1));
    root.addChild("b", std::string("x"));
    root.addChild(JsonTree("a", 2));
    // The second "a" took the place of the first, so there are two members and not three.
    EXPECT_EQ(root.size(), 2u);
    EXPECT_EQ(root.getValueForKey<int>("a"), 2);
    EXPECT_EQ(root.getKeys(), (std::vector<std::string> {"a", "b"}));
    EXPECT_TRUE(root.removeChild("a"));
    EXPECT_FALSE(root.hasChild("a"));
}

TEST(JsonTree, MissingChildThrowsChildNotFound) {
    JsonTree doc = JsonTree::parse("{\"list\": [1, 2], \"obj\": {\"x\": 1}}");
    EXPECT_THROW(doc.getChild("nothing"), JsonTree::ExcChildNotFound);
    // The list has two entries, so index 2 is the first one past its end.
    EXPECT_THROW(doc.getChild("list").getChild(2), JsonTree::ExcChildNotFound);
    EXPECT_THROW(doc.getValueForKey<int>("nothing"), JsonTree::ExcChildNotFound);
    // The path is split at the dots: "obj" is found and the missing "y" inside it raises the
    // error.
    EXPECT_THROW(doc.getChildAtPath("obj.y"), JsonTree::ExcChildNotFound);
    EXPECT_EQ(doc.getChildAtPath("obj.x").getValue<int>(), 1);
    EXPECT_EQ(doc.getChild("list").getValueAtIndex<int>(1), 2);
    // Both derive from the common base, which is a std::runtime_error.
    try {
        doc.getChild("nothing");
        FAIL();
    } catch (const std::runtime_error& e) {
        // The message has to name the key that was looked for.
        EXPECT_NE(std::string(e.what()).find("nothing"), std::string::npos);
    }
}

TEST(JsonTree, LookupCanIgnoreCase) {
    JsonTree doc = JsonTree::parse("{\"DebugDisplayFps\": true, \"stable\": \"1.0\", \"Stable\": \"2.0\"}");
    EXPECT_FALSE(doc.hasChild("debugdisplayfps"));
    // The second argument turns off case sensitivity; without it the lookup above finds nothing.
    EXPECT_TRUE(doc.hasChild("debugdisplayfps", false));
    EXPECT_TRUE(doc.getValueForKey<bool>("DEBUGDISPLAYFPS", false));
    // An exact match wins over one differing in case.
    EXPECT_EQ(doc.getValueForKey<std::string>("Stable", false), "2.0");
    EXPECT_EQ(doc.getValueForKey<std::string>("stable", false), "1.0");
    EXPECT_EQ(doc.getValueForKey<std::string>("STABLE", false), "2.0"); // first in key order
    EXPECT_TRUE(doc.hasChildAtPath("debugDISPLAYfps", false));
}

TEST(JsonTree, ValueConversions) {
    JsonTree doc = JsonTree::parse(R"({"one": 1, "zero": 0, "t": true, "f": false, "real": 2.75, "neg": -3,
        "text": "x", "numText": " 12abc", "realText": "1.5", "trueText": "TRUE", "nul": null,
        "obj": {}, "arr": [], "big": 300, "huge": 1e20})");
    // Numbers as flags: {"debugDisplayFps": 1} must read as true.
    EXPECT_TRUE(doc.getValueForKey<bool>("one"));
    EXPECT_FALSE(doc.getValueForKey<bool>("zero"));
    EXPECT_TRUE(doc.getValueForKey<bool>("real"));
    EXPECT_TRUE(doc.getValueForKey<bool>("trueText"));
    EXPECT_EQ(doc.getValueForKey<int>("t"), 1);
    EXPECT_EQ(doc.getValueForKey<float>("f"), 0.0f);
    // Fractions are cut off and not rounded: 2.75 gives 2.
    EXPECT_EQ(doc.getValueForKey<int>("real"), 2);
    EXPECT_FLOAT_EQ(doc.getValueForKey<float>("real"), 2.75f);
    // Text is read as a number from its start: the blank is skipped and reading stops at the first
    // letter, so " 12abc" gives 12. In the same way "1.5" gives 1 as an integer and 1.5 as a
    // float.
    EXPECT_EQ(doc.getValueForKey<int>("numText"), 12);
    EXPECT_EQ(doc.getValueForKey<int>("realText"), 1);
    EXPECT_FLOAT_EQ(doc.getValueForKey<float>("realText"), 1.5f);
    EXPECT_EQ(doc.getValueForKey<std::string>("one"), "1");
    EXPECT_EQ(doc.getValueForKey<std::string>("t"), "true");
    EXPECT_EQ(doc.getValueForKey<std::string>("real"), "2.75");
    EXPECT_EQ(doc.getValueForKey<uint8_t>("one"), 1);

    const char* notNumbers[] = {"text", "nul", "obj", "arr"};
    // Null, containers and text without a leading number raise an error and don't quietly become 0
    // or false.
    for (const char* key : notNumbers) {
        EXPECT_THROW(doc.getValueForKey<float>(key), JsonTree::ExcNonConvertible) << key;
        EXPECT_THROW(doc.getValueForKey<int>(key), JsonTree::ExcNonConvertible) << key;
        EXPECT_THROW(doc.getValueForKey<bool>(key), JsonTree::ExcNonConvertible) << key;
    }
    EXPECT_THROW(doc.getValueForKey<std::string>("obj"), JsonTree::ExcNonConvertible);
    // The target type's range is checked: a plain cast of 300 to uint8_t would give 44. The same
    // goes for a negative number as unsigned, 1e20 as int and 1e300 as float, whose largest value
    // is about 3.4e38.
    EXPECT_THROW(doc.getValueForKey<uint8_t>("big"), JsonTree::ExcNonConvertible);
    EXPECT_THROW(doc.getValueForKey<unsigned>("neg"), JsonTree::ExcNonConvertible);
    EXPECT_THROW(doc.getValueForKey<int>("huge"), JsonTree::ExcNonConvertible);
    EXPECT_FLOAT_EQ(doc.getValueForKey<float>("huge"), 1e20f);
    EXPECT_THROW(JsonTree::parse("[1e300]").getValueAtIndex<float>(0), JsonTree::ExcNonConvertible);
}

TEST(JsonTree, ParseErrorsCarryTheReadersMessage) {
    // A lone number or string is refused too, as the outermost value must be a list or an object.
    const char* bad[] = {"", "{\"a\": }", "{\"a\": 1} trailing", "42", "\"text\"", "[1, 2"};
    for (const char* text : bad) {
        try {
            JsonTree::parse(text);
            ADD_FAILURE() << "parsed: " << text;
        } catch (const JsonTree::ExcParseError& e) {
            EXPECT_NE(std::string(e.what()).find("Failed to parse JSON"), std::string::npos);
        }
    }
    // Comments are accepted.
    JsonTree doc = JsonTree::parse("// firmware\n{\"timestamp\": 7 /* day */}");
    EXPECT_EQ(doc.getValueForKey<int>("timestamp"), 7);
}

TEST(JsonTree, NestingBeyondTheReadersLimitIsAParseError) {
    // Found by fuzz/JsonTreeFuzz: jsoncpp's own exception escaped parse().
    const std::string tooDeep = std::string(5000, '[') + std::string(5000, ']');
    // A caller who catches only the tree's own exceptions must also be able to handle extreme
    // nesting.
    try {
        JsonTree::parse(tooDeep);
        ADD_FAILURE() << "parsed 5000 nested arrays";
    } catch (const JsonTree::ExcParseError& e) {
        EXPECT_NE(std::string(e.what()).find("Failed to parse JSON"), std::string::npos);
    }
    // Deep but within the limit still reads and writes back.
    const JsonTree deep = JsonTree::parse(std::string(500, '[') + std::string(500, ']'));
    EXPECT_EQ(JsonTree::parse(deep.serialize()).serialize(), deep.serialize());
}

TEST(JsonTree, StringsAreEscapedAndRoundTrip) {
    // The blank after \x01 ends the hex escape, which would otherwise take in following hex
    // digits. The last two bytes are one letter in UTF-8.
    std::string text = "tab\t line\n quote\" back\\ ctrl\x01 utf8 \xc3\xa9";
    JsonTree root;
    root.addChild(JsonTree("s", text));
    std::string written = root.serialize();
    EXPECT_NE(written.find("\\t"), std::string::npos);
    EXPECT_NE(written.find("\\u0001"), std::string::npos);
    // UTF-8 text is written as it is; of these characters only the quote, the backslash and the
    // control characters get an escape.
    EXPECT_NE(written.find("\xc3\xa9"), std::string::npos);
    EXPECT_EQ(JsonTree::parse(written).getValueForKey<std::string>("s"), text);
}

TEST(JsonTree, CopiesAreDeepAndReferencesSurviveAppends) {
    JsonTree root;
    JsonTree& list = root.addChild(JsonTree::makeArray("list"));
    // The reference is kept across a hundred more appends, so the list must not move its nodes as
    // it grows. Code that holds on to what addChild or pushBack returned depends on this.
    JsonTree& first = list.pushBack(JsonTree("", 1));
    for (int i = 0; i < 100; ++i)
        list.pushBack(JsonTree("", i));
    EXPECT_EQ(first.getValue<int>(), 1);
    JsonTree copy = root;
    // Assigning to a node replaces it in the copy alone; the original must still hold 1.
    copy.getChild("list").getChild(0) = JsonTree("", 99);
    EXPECT_EQ(root.getChild("list").getValueAtIndex<int>(0), 1);
    EXPECT_EQ(copy.getChild("list").getValueAtIndex<int>(0), 99);
}

TEST(JsonTree, NonFiniteValuesAreWrittenAsNull) {
    JsonTree root;
    root.addChild(JsonTree("nan", std::nan("")));
    root.addChild(JsonTree("inf", std::numeric_limits<double>::infinity()));
    // The tree itself keeps the value and only the text loses it. Read back, it is null, which no
    // longer converts to a number.
    EXPECT_TRUE(std::isnan(root.getValueForKey<double>("nan")));
    EXPECT_EQ(root.serialize(), "{\r\n   \"inf\" : null,\r\n   \"nan\" : null\r\n}\r\n");
}

TEST(JsonTree, ReaderFollowsTheRulesProjectFilesWereAlwaysReadWith) {
    struct Case {
        const char* text;
        const char* written; // compact: the serialized form without blanks and line ends
    };
    const Case cases[] = {
        {"{\"b\": 1, \"a\": 2}", "{\"a\":2,\"b\":1}"},                       // members in key order
        {"{\"a\": 1, \"b\": 2, \"a\": 3}", "{\"a\":3,\"b\":2}"},             // the last of equal keys
        {"\xEF\xBB\xBF[true, false, null]", "[true,false,null]"},           // byte order mark
        {"[1 /* one */, // two\n 2]", "[1,2]"},                             // comments
        {"[-0, 18446744073709551615, -9223372036854775808]", "[0,18446744073709551615,-9223372036854775808]"},
        {"[18446744073709551616, 1e300, 0.1234567]", "[1.84467e+19,1e+300,0.123457]"},
        {"[\"\\u00e9\\ud83d\\ude00\\/\\t\"]", "[\"\xc3\xa9\xf0\x9f\x98\x80/\\t\"]"},
        {"{\"\": {}, \"x\": []}", "{\"\":{},\"x\":[]}"},
        {"[1,]", "[1]"},                   // a trailing comma
        {"{\"a\": 1,}", "{\"a\":1}"},
        {"[-]", "[0]"},                    // a lone minus reads as zero
    };
    for (const Case& c : cases) {
        std::string written;
        // Blanks can be dropped everywhere because no string in the table contains one. The tab in
        // one case is written as an escape and so survives.
        for (char ch : JsonTree::parse(c.text).serialize())
            if (ch != ' ' && ch != '\r' && ch != '\n')
                written += ch;
        EXPECT_EQ(written, c.written) << c.text;
    }
    for (const char* bad : {"{\"a\" 1}", "[\"\\x\"]", "[\"\\ud800\"]", "[1e]", "[1e400]", "[tru]", "[1] /*",
                            "[1,,]", "[,]", "[\"open"}) {
        EXPECT_THROW(JsonTree::parse(bad), JsonTree::ExcParseError) << bad;
    }
}

TEST(JsonTree, DocumentsBeyondTheLimitsAreRefusedAsTooLarge) {
    JsonTree::ParseLimits limits;
    limits.maxBytes = 4000;
    limits.maxValues = 100;
    const auto list = [](size_t n, const std::string& value) {
        std::string text = "[";
        for (size_t i = 0; i < n; ++i)
            text += (i ? "," : "") + value;
        return text + "]";
    };
    const auto members = [](size_t n, const std::string& prefix) {
        std::string text = "{";
        // For i below 100 this gives a different two-character key each time, such as "21" for 12,
        // so no member replaces another.
        for (size_t i = 0; i < n; ++i)
            text += (i ? ", \"" : "\"") + prefix + std::to_string(i % 10) + std::to_string(i / 10) + "\": 0";
        return text + "}";
    };
    // 99 zeros and the list make exactly 100, so the limit itself is still accepted.
    EXPECT_EQ(JsonTree::parse(list(99, "0"), limits).size(), 99u); // 99 zeros and their list
    struct Case {
        std::string text;
        const char* reason; // empty: it fits
    };
    // A long text counts twice: 50 texts of 16 characters make 2 x 50 + 1 = 101 and are refused,
    // though counted once they would be 51. Long keys add to the count alike, here 15 letters and
    // two digits. The size limit is inclusive as well: 3998 blanks and "{}" are 4000 bytes and
    // fit, one blank more does not.
    const Case cases[] = {
        {list(100, "0"), "holds more than 100 values"},
        // A string too long to stay inside its node counts again for what it keeps aside.
        {list(49, "\"" + std::string(15, 'x') + "\""), ""},
        {list(50, "\"" + std::string(16, 'x') + "\""), "holds more than 100 values"},
        // Commas count as separators only between values.
        {"[\"" + std::string(150, ',') + "\"]", ""},
        {"[0 /*" + std::string(150, ',') + "*/, 1] // ,,,", ""},
        // Keys are no values of their own, but a long one counts like a long text.
        {members(99, ""), ""},
        {members(100, ""), "holds more than 100 values"},
        {members(49, std::string(15, 'k')), ""},
        {members(50, std::string(15, 'k')), "holds more than 100 values"},
        {std::string(3999, ' ') + "{}", "larger than 4000 bytes"},
        {std::string(3998, ' ') + "{}", ""},
    };
    for (const Case& c : cases) {
        // An empty reason marks text that has to parse without an exception.
        if (!*c.reason) {
            EXPECT_NO_THROW(JsonTree::parse(c.text, limits));
            continue;
        }
        try {
            JsonTree::parse(c.text, limits);
            ADD_FAILURE() << "parsed " << c.text.size() << " bytes";
        } catch (const JsonTree::ExcTooLarge& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
    }
}

TEST(JsonTree, TextTheCountCannotReadIsLeftToTheReader) {
    JsonTree::ParseLimits limits;
    // Kept low so that a count led astray by broken text would soon pass it. None of these texts
    // holds more than ten values, so a refusal as too large would hide the real error.
    limits.maxValues = 10;
    for (const char* bad : {"[0 0 0]", "[0, 'a', \"b\" \"c\"]", "{\"a\": :: 1}", "[1e+-x] ]", "{\"open"}) {
        try {
            JsonTree::parse(bad, limits);
            // The too-large error is caught first, so it is reported as a failure before the
            // handler for ordinary parse errors can take it.
            ADD_FAILURE() << "parsed " << bad;
        } catch (const JsonTree::ExcTooLarge& e) {
            ADD_FAILURE() << bad << " refused as too large: " << e.what();
        } catch (const JsonTree::ExcParseError& e) {
            // The message must start with the reader's own report, which includes the line, and
            // not with one from the counting.
            EXPECT_EQ(std::string(e.what()).rfind("Failed to parse JSON: * Line 1", 0), 0u) << e.what();
        }
    }
}

TEST(JsonTree, FileBeyondTheDefaultSizeIsRefusedBeforeItIsRead) {
    // The process id in the name keeps test runs going on at the same time out of each other's
    // files.
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("lw-json-huge-" + std::to_string(::getpid()) + ".json");
    {
        // The stream is a temporary, so it is written out and closed at the end of this statement,
        // before the file is parsed.
        std::ofstream(file) << "{}";
    }
    EXPECT_TRUE(JsonTree::parseFile(file).isObject());
    // Sparse: no disk space and, as long as nothing reads it, no memory.
    std::filesystem::resize_file(file, (std::size_t(256) << 20) + 1);
    // The file is now 268435457 bytes long, one more than 256 MiB. Its beginning is still "{}", so
    // it is the length that has to cause the refusal.
    try {
        JsonTree::parseFile(file);
        ADD_FAILURE() << "read a file above 256 MiB";
    } catch (const JsonTree::ExcTooLarge& e) {
        EXPECT_NE(std::string(e.what()).find("larger than 256 MiB"), std::string::npos) << e.what();
    }
    std::filesystem::remove(file);
    // With the file gone, a missing file must raise the same exception type as unreadable text.
    EXPECT_THROW(JsonTree::parseFile(file), JsonTree::ExcParseError);
}
