#include "formats/QsfCommandList.h"
#include "platform/LogCaptureSink.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using namespace gm;

// Name line, both parts black at 0 ms, part A red at 1000 ms with a 500 ms fade, end at 2000.
const char* const kShow1 = "Show1\n"
                           "0ms: setrgb ab 0ms > 0, 0, 0\n"
                           "1000ms: setrgb a 500ms > 255, 0, 0\n"
                           "2000ms: end\n";

TEST(QsfCommandList, CompilesTheWorkedExampleWithItsChecksum)
{
    const QsfCommandList show(kShow1);
    ASSERT_EQ(show.commands.size(), 5u);
    // H1: magic, 3 commands, total time = time of the closing end line.
    EXPECT_EQ(show.commands[0], QsfCommand(0x53435030, 3, 2000));
    // H2: 'S' 'h' 'o' 'w' low byte first, then '1', zero padded.
    EXPECT_EQ(show.commands[1], QsfCommand(0x776F6853, 0x00000031, 0));
    EXPECT_EQ(show.commands[2], QsfCommand(0, 0, 0xC2000000));
    EXPECT_EQ(show.commands[3], QsfCommand(1000, 500, 0x820000FF));
    // The end line's word 1 carries the file checksum 0x6AA.
    EXPECT_EQ(show.commands[4], QsfCommand(2000, 0x000006AA, 0xFF000000));
    EXPECT_EQ(show.name, "Show1");
}

TEST(QsfCommandList, HexFormIsEveryRecordLittleEndianWithoutSeparators)
{
    const QsfCommandList show(kShow1);
    EXPECT_EQ(show.commands[0].toHex(), "3050435303000000d0070000");
    EXPECT_EQ(show.commands[4].toHex(), "d0070000aa060000000000ff");
    EXPECT_EQ(show.toHex(), "3050435303000000d0070000"
                            "53686f773100000000000000"
                            "0000000000000000000000c2"
                            "e8030000f4010000ff000082"
                            "d0070000aa060000000000ff");
    EXPECT_EQ(show.hexText().substr(0, 34), "Hexdata: 3050435303000000d0070000|");
}

TEST(QsfCommandList, BlockTextCarriesBankAndBase64WordsMostSignificantByteFirst)
{
    const QsfCommandList show(kShow1);
    EXPECT_EQ(show.getBlockCount(), 1u);
    // Each record is 12 bytes = four 3-byte groups, each word written high byte first:
    // H1 with bank 3: 53 43 50 33 | 00 00 00 03 | 00 00 07 d0 -> U0NQ MwAA AAMA AAfQ
    // H2: 77 6f 68 53 | 00 00 00 31 | 0 -> d29o UwAA ADEA AAAA
    // {0, 0, C2000000}: 0 | 0 | c2 00 00 00 -> AAAA AAAA AADC AAAA
    // {1000, 500, 820000FF}: 00 00 03 e8 | 00 00 01 f4 | 82 00 00 ff -> AAAD 6AAA AfSC AAD/
    // {2000, 6AA, FF000000}: 00 00 07 d0 | 00 00 06 aa | ff 00 00 00 -> AAAH 0AAA Bqr/ AAAA
    EXPECT_EQ(show.getBlockText(0, 3), "3,0,"
                                       "U0NQMwAAAAMAAAfQ"
                                       "d29oUwAAADEAAAAA"
                                       "AAAAAAAAAADCAAAA"
                                       "AAAD6AAAAfSCAAD/"
                                       "AAAH0AAABqr/AAAA");
    // Bank 0 leaves the magic's first byte 0x30 as it is.
    EXPECT_EQ(show.getBlockText(0, 0).substr(0, 20), "0,0,U0NQMAAAAAMAAAfQ");
    EXPECT_EQ(show.commands[0].toBase64(), "U0NQMAAAAAMAAAfQ");
    // The stored header is not changed by the block text.
    EXPECT_EQ(show.commands[0].words[0], 0x53435030u);
    EXPECT_EQ(show.getBlockText(1, 3), "3,18,");
}

TEST(QsfCommandList, LongShowSplitsIntoBlocksOf18Records)
{
    std::string script = "Long\n";
    for (int k = 1; k <= 17; ++k)
        script += std::to_string(k * 100) + "ms: setrgb b 10ms > " + std::to_string(k) + ", 0, 0\n";
    script += "1800ms: end\n";
    const QsfCommandList show(script);
    ASSERT_EQ(show.commands.size(), 20u);
    EXPECT_EQ(show.getBlockCount(), 2u);
    EXPECT_EQ(show.toHex().size(), 20u * 24);

    const std::string block0 = show.getBlockText(0, 2);
    EXPECT_EQ(block0.size(), 4 + 18u * 16);
    EXPECT_EQ(block0.substr(0, 4), "2,0,");

    // Record 18 is the 17th colour line {1700, 10, 0x42000011}:
    // 00 00 06 a4 | 00 00 00 0a | 42 00 00 11 -> AAAG pAAA AApC AAAR
    EXPECT_EQ(show.commands[18], QsfCommand(1700, 10, 0x42000011));
    const std::string block1 = show.getBlockText(1, 2);
    EXPECT_EQ(block1, "2,18,AAAGpAAAAApCAAAR" + show.commands[19].toBase64());
    EXPECT_EQ(show.commands[19].words[0], 1800u);
    EXPECT_EQ(show.commands[19].words[2], 0xFF000000u);
}

TEST(QsfCommandList, LineEndsIndentsAndCommentsDoNotChangeTheShow)
{
    const QsfCommandList show("# written by hand\r\n"
                              "Show1  \r\n"
                              "\r\n"
                              "\t0ms: setrgb ab 0ms > 0, 0, 0   \r\n"
                              "# a comment between commands\r\n"
                              "1000ms:  setrgb  a 500ms >255,0,0\r\n"
                              "2000ms: end\r\n");
    EXPECT_EQ(show.commands, QsfCommandList(kShow1).commands);
}

struct RecordCase {
    const char* what;
    std::string script;
    size_t index;
    QsfCommand expected;
};

TEST(QsfCommandList, RecordsOfEachCommand)
{
    const RecordCase cases[] = {
        {"upper-case words read as lower case", "S\n100ms: SETRGB Ab 0ms > 1, 2, 3\n200ms: end\n", 2,
         QsfCommand(100, 0, 0xC2030201)},
        {"part B", "S\n5: setrgb b 7 > 9, 8, 7\n200ms: end\n", 2, QsfCommand(5, 7, 0x42070809)},
        {"missing colour gives 0", "S\n100ms: setrgb a 30ms\n200ms: end\n", 2,
         QsfCommand(100, 30, 0x82000000)},
        {"missing fade gives 0", "S\n100ms: setrgb a\n200ms: end\n", 2, QsfCommand(100, 0, 0x82000000)},
        // Lines: 1 loop, 2 setrgb c (no record, still a line), 3 setrgb a, 4 end: distance 3.
        {"unknown part counts as a line", "S\n0ms: loop 1000ms\n0ms: setrgb c 0ms > 1,2,3\n"
                                          "0ms: setrgb a 0ms > 1,2,3\n1000ms: end\n",
         2, QsfCommand(0, 1000, 0x01000003)},
        // Lines 1 outer loop, 2 inner loop, 3 colour, 4 inner end, 5 outer end.
        {"outer loop of a nest", "S\n0ms: loop 2s\n0ms: loop 1s\n0ms: setrgb a 0ms > 1,1,1\n"
                                 "1s: end\n2s: end\n",
         2, QsfCommand(0, 2000, 0x01000004)},
        {"inner loop of a nest", "S\n0ms: loop 2s\n0ms: loop 1s\n0ms: setrgb a 0ms > 1,1,1\n"
                                 "1s: end\n2s: end\n",
         3, QsfCommand(0, 1000, 0x01000002)},
        // No closing end: the lines from the loop line to the end of the script (3).
        {"unclosed loop", "S\n0ms: loop\n0ms: setrgb a 0ms > 1,1,1\n0ms: setrgb b 0ms > 1,1,1\n", 2,
         QsfCommand(0, 0, 0x01000003)},
        // The label has no section: opcode 0, word 1 = time of the last line.
        {"fork to a missing label", "S\n0: fork X\n500ms: end\n", 2, QsfCommand(0, 500, 0)},
        {"setch compiles to nothing", "S\n0: setch 1\n0ms: setrgb a 0ms > 4,5,6\n1ms: end\n", 2,
         QsfCommand(0, 0, 0x82060504)},
    };
    for (const RecordCase& c : cases) {
        const QsfCommandList show(c.script);
        ASSERT_LT(c.index, show.commands.size()) << c.what;
        EXPECT_EQ(show.commands[c.index], c.expected) << c.what;
    }
}

TEST(QsfCommandList, ForksPointAtTheirSectionsAndTheShowEndsAtTheTopLevelEnd)
{
    // Lines: 0 name, 1 fork A, 2 fork B, 3 end, 4 @A, 5 colour, 6 end, 7 @B, 8 colour, 9 end.
    // Commands: 0 fork A, 1 fork B, 2 end, 3 colour A, 4 end, 5 colour B, 6 end.
    // fork A: counter over lines 1-3 = 3, plus 0 commands before -> 3; word 1 = time of line 6.
    // fork B: counter over lines 2, 3, 5, 6 = 4, plus 1 command before -> 5; no later section,
    // so word 1 = time of the last line.
    const QsfCommandList show("Two parts\n"
                              "0ms: fork A\n"
                              "0ms: fork B\n"
                              "3000ms: end\n"
                              "@A\n"
                              "0ms: setrgb a 0ms > 255, 0, 0\n"
                              "1000ms: end\n"
                              "@B\n"
                              "0ms: setrgb b 0ms > 0, 0, 255\n"
                              "2000ms: end\n");
    ASSERT_EQ(show.commands.size(), 9u);
    EXPECT_EQ(show.commands[0], QsfCommand(0x53435030, 7, 3000));
    EXPECT_EQ(show.commands[2], QsfCommand(0, 1000, 0x08000003));
    EXPECT_EQ(show.commands[3], QsfCommand(0, 2000, 0x08000005));
    EXPECT_EQ(show.commands[5], QsfCommand(0, 0, 0x820000FF));
    EXPECT_EQ(show.commands[7], QsfCommand(0, 0, 0x42FF0000));
}

TEST(QsfCommandList, ColoursOutsideAByteAreClampedAndNeverReachTheOpcode)
{
    // Unclamped, 300 | -5 << 8 | 256 << 16 would overwrite the opcode byte with 0xFF.
    const QsfCommandList show("S\n0ms: setrgb a 0ms > 300, -5, 256\n1ms: setrgb b 0ms > 0, 99999, 0\n"
                              "2ms: end\n");
    EXPECT_EQ(show.commands[2], QsfCommand(0, 0, 0x82FF00FF));
    EXPECT_EQ(show.commands[3], QsfCommand(1, 0, 0x4200FF00));
    EXPECT_EQ(QsfCommandList::parseColour({"0", "setrgb", "a", "0", "-1", "128", "1000"}),
              0x00FF8000u);
}

TEST(QsfCommandList, NamesAreTokensJoinedByBlanksAndCutToTwelveBytesInTheHeader)
{
    const QsfCommandList colon("My Track: 1\n0: end\n");
    EXPECT_EQ(colon.name, "My Track 1");

    const QsfCommandList longName("A very long show name\n0: end\n");
    EXPECT_EQ(longName.name, "A very long show name");
    // "A very long " = 41 20 76 65 | 72 79 20 6c | 6f 6e 67 20, low byte first.
    EXPECT_EQ(longName.commands[1], QsfCommand(0x65762041, 0x6C207972, 0x20676E6F));
    EXPECT_EQ(QsfCommandList::packShowName("Show1"),
              (std::array<uint32_t, 3>{0x776F6853, 0x31, 0}));
}

TEST(QsfCommandList, ARenamedShowIsTheShowCompiledUnderTheNewName)
{
    const std::string body = "0ms: setrgb ab 0ms > 0, 0, 0\n1000ms: setrgb a 500ms > 255, 0, 0\n2000ms: end\n";
    QsfCommandList show("Act 1; [B]\n" + body);
    show.rename("Act 1 (B)");
    const QsfCommandList compiled("Act 1 (B)\n" + body);
    EXPECT_EQ(show.name, "Act 1 (B)");
    EXPECT_EQ(show.toHex(), compiled.toHex());

    // Without command records there is no checksum to follow the name.
    QsfCommandList onlyName("Name\n");
    onlyName.rename("Other");
    EXPECT_EQ(onlyName.toHex(), QsfCommandList("Other\n").toHex());
}

TEST(QsfCommandList, ScriptsWithoutCommandsKeepTheirNameHeader)
{
    const QsfCommandList onlyName("# comment\nName\n# another\n");
    ASSERT_EQ(onlyName.commands.size(), 2u);
    EXPECT_EQ(onlyName.commands[0], QsfCommand(0x53435030, 0, 0));
    // 'N' 'a' 'm' 'e'; no checksum is written over the name.
    EXPECT_EQ(onlyName.commands[1], QsfCommand(0x656D614E, 0, 0));

    const QsfCommandList empty("");
    ASSERT_EQ(empty.commands.size(), 2u);
    EXPECT_EQ(empty.commands[0], QsfCommand(0x53435030, 0, 0));
    EXPECT_EQ(empty.name, "");

    // A name line that is a section has no line before it to end the show.
    const QsfCommandList section("@A\n0: setrgb a 0 > 1,1,1\n");
    EXPECT_EQ(section.commands[0].words[2], 0u);
}

TEST(QsfCommandList, TimeTokens)
{
    const std::pair<const char*, uint32_t> cases[] = {
        {"1500ms", 1500},   {"1500", 1500},         {"2s", 2000},      {"2m", 120000},
        {"5h", 18000000},   {"h", 0},               {"5x", 0},         {"", 0},
        {"@A", 0},          {"5-", 0},              {"2147483647ms", 2147483647u},
        {"-5", uint32_t(-5)}, {"1.5s", 1000},       {"10ms", 10},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QsfCommandList::parseTimeToken(c.first), c.second) << c.first;
}

TEST(QsfCommandList, NumbersThatCannotBeReadThrow)
{
    EXPECT_THROW(QsfCommandList("S\nabcms: end\n"), std::invalid_argument);
    EXPECT_THROW(QsfCommandList("S\n0ms: setrgb a 0ms > x, 0, 0\n"), std::invalid_argument);
    EXPECT_THROW(QsfCommandList("S\n99999999999: end\n"), std::out_of_range);
    EXPECT_THROW(QsfCommandList::parseTimeToken("ms5"), std::invalid_argument);
    // Unknown commands are skipped without a word.
    EXPECT_NO_THROW(QsfCommandList("S\n0ms: dance wildly\nfoo\n"));
    EXPECT_EQ(QsfCommandList("S\n0ms: dance wildly\nfoo\n").commands.size(), 2u);
}

TEST(QsfCommand, BytesAndDiagnosticTexts)
{
    const QsfCommand h1(0x53435030, 3, 2000);
    EXPECT_EQ(QsfCommand::byteAt(0, 0x11223344), 0x44);
    EXPECT_EQ(QsfCommand::byteAt(3, 0x11223344), 0x11);
    EXPECT_EQ(QsfCommand::byteAt(4, 0x11223344), 0);
    EXPECT_EQ(h1.h1Text(), "MagicWord: SCP0 AddSz: 0 nCmd: 3 TotTime: 2000\t  base64: U0NQMAAAAAMAAAfQ");
    EXPECT_EQ(h1.bytesText(), "bytes: |30|50|43|53|03|00|00|00|d0|07|00|00");
    EXPECT_EQ(QsfCommand(1000, 500, 0x820000FF).commandText(),
              " - time offset: 1000 ms\t delta time: 500 ms\t000003e8 | 000001f4 | 820000ff"
              "\t  base64: AAAD6AAAAfSCAAD/");
}

TEST(QsfCommand, PrintsLogHeadersAndTheNameBack)
{
    const QsfCommandList show(kShow1);
    platform::LogCaptureSink::Scope capture;
    show.commands[0].printH1();
    show.commands[1].printH2();
    show.printHex();
    const auto entries = capture->entries();
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[0].text, show.commands[0].h1Text());
    EXPECT_EQ(entries[1].text, "bytes: |30|50|43|53|03|00|00|00|d0|07|00|00");
    EXPECT_EQ(entries[2].text, "\t  base64: d29oUwAAADEAAAAA");
    EXPECT_EQ(entries[3].text, "Decrypt show name: Show1*******");
    EXPECT_EQ(entries[4].text, show.hexText());
}

} // namespace
