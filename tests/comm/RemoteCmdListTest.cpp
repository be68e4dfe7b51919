/*
 * Checks how a remote's text reply becomes a judged list of lines. The constructor does the whole
 * parse: it cuts the reply into pieces, drops empty ones, expects the command's echo first unless
 * noEcho is set, and judges the last piece as the closing prompt. Lines of the body are split at >
 * into a prefix and key:value pairs. Look-ups by prefix, role or key then work on that stored
 * result and answer a miss with an empty or default value instead of failing.
 */
#include "comm/RemoteCmdLine.h"

#include <gtest/gtest.h>

#include "platform/LogCaptureSink.h"

using namespace gm;

TEST(RemoteCmdList, JudgesEveryReplyShape) {
    struct Case {
        const char* command;
        const char* reply;
        // With noEcho a lone prompt is a complete reply; without it the same text counts as no
        // reply, because the first piece has to be the echo.
        bool noEcho;
        // valid means the reply arrived whole, ok that it also reports success: CMD>Error 1 is
        // valid but not ok. noReply covers an empty text and a lone piece where an echo was
        // expected, yet stays false for line ends only.
        bool valid, ok, noReply;
        // After CMD> this is the status without its prompt, and it is empty for OK. Other last
        // lines are kept whole, even for CFG, where the reply is ok, so a filled error alone does
        // not mean failure.
        const char* error;
        // The echo and a CMD prompt are not counted, while a CFG prompt is: X>a:1 plus the CFG
        // line make 2. Replies that are cut off or end in HFT give 0 even when body lines came
        // before.
        size_t lines;
        const char* why;
    } cases[] = {
        {"minfo", "", false, false, false, true, "", 0, "empty reply"},
        {"minfo", "minfo\r\n", false, false, false, true, "", 0, "a single piece"},
        {"minfo", "CMD>OK\r\n", false, false, false, true, "", 0, "a lone prompt where an echo was expected"},
        {"minfo", "\r\n\r\n\n", false, false, false, false, "", 0, "line ends only"},
        {"minfo", "MINFO\r\nCMD>OK\r\n", false, false, false, false, "", 0, "echo differing in case"},
        {"minfo", "ginfo\r\nINF>A:1\r\nCMD>OK\r\n", false, false, false, false, "", 0, "another command's echo"},
        {"minfo", "minfo\r\n\r\nCMD>OK\r\n", false, true, true, false, "", 0, "the empty line disappears"},
        {"minfo", "minfo\r\nINF>A:1\r\nINF>B:2\r\nCMD>OK\r\n", false, true, true, false, "", 2, "body and OK"},
        {"minfo", "minfo\r\nINF>A:1\r\nCMD>Error 1\r\n", false, true, false, false, "Error 1", 1, "CMD error"},
        {"minfo", "minfo\r\nCMD>ok\r\n", false, true, false, false, "ok", 0, "lower-case ok is no success"},
        {"minfo", "minfo\r\nCMD>OK \r\n", false, true, false, false, "OK ", 0, "OK and a blank is no success"},
        {"minfo", "minfo\r\nCMD>\r\n", false, true, false, false, "", 0, "CMD with an empty status"},
        {"gsfcfg", "gsfcfg\r\nX>a:1\r\nCFG>ls0-sz:60\r\n", false, true, true, false, "CFG>ls0-sz:60", 2,
         "CFG keeps the prompt as a line"},
        {"hswr 1", "hswr 1\r\nX>a:1\r\nHFT>busy\r\n", false, true, false, false, "HFT>busy", 0, "HFT"},
        // A last line that is no prompt: the reply was cut off, so it is not valid.
        {"minfo", "minfo\r\nINF>A:1\r\nXYZ>1\r\n", false, false, false, false, "XYZ>1", 0, "any other prompt"},
        {"minfo", "minfo\r\nINF>A:1\r\nnothing\r\n", false, false, false, false, "nothing", 0,
         "a last line without >"},
        {"glist", "glist\r\nGRP>R:m;DA:M0\r\nGRP>R:s;DA:5A\r\n", false, false, false, false, "GRP>R:s;DA:5A", 0,
         "body lines without their prompt"},
        {"minfo", "minfo\r\nCMDX>OK\r\n", false, false, false, false, "CMDX>OK", 0, "modes are whole texts"},
        {"lstop 0", "CMD>OK\r\n", true, true, true, false, "", 0, "noEcho: a single prompt"},
        {"lstop 0", "lstop 0\r\nCMD>OK\r\n", true, true, true, false, "", 1, "noEcho keeps an echo as a line"},
        {"lstop 0", "\r\n", true, false, false, false, "", 0, "noEcho and no piece"},
    };
    for (const Case& c : cases) {
        const RemoteCmdList list(c.command, c.reply, c.noEcho);
        EXPECT_EQ(list.mValid, c.valid) << c.why;
        EXPECT_EQ(list.mOk, c.ok) << c.why;
        EXPECT_EQ(list.mNoReply, c.noReply) << c.why;
        EXPECT_EQ(list.mError, c.error) << c.why;
        EXPECT_EQ(list.mLines.size(), c.lines) << c.why;
        // The raw reply and command are kept even when the reply is judged invalid.
        EXPECT_EQ(list.mReply, c.reply) << c.why;
        EXPECT_EQ(list.mCommand, c.command) << c.why;
    }
}

TEST(RemoteCmdList, AnHftPromptLogsThatTheWriteDidNotReturnOk) {
    platform::LogCaptureSink::Scope log;
    // The temporary is enough here, since the line is logged while the reply is parsed in the
    // constructor.
    RemoteCmdList("hswr 1", "hswr 1\r\nHFT>x\r\n", false);
    EXPECT_EQ(log->count("HSWR NOT RETURN OK"), 1u);
}

TEST(RemoteCmdList, KeepsCfgLinesRawAndTheEchoLineWithoutPairs) {
    const RemoteCmdList cfg("gsfcfg", "gsfcfg\r\nCFG>ls0-sz:60;x:1\r\n", false);
    ASSERT_EQ(cfg.mLines.size(), 1u);
    EXPECT_EQ(cfg.mLines[0].mPrefix, "CFG");
    // The text after CFG> stays in one piece, so its colons and semicolons do not produce pairs.
    EXPECT_EQ(cfg.mLines[0].mConfig, "ls0-sz:60;x:1");
    EXPECT_TRUE(cfg.mLines[0].mValues.empty());

    // An echo that was not expected is treated like a body line; having no >, it becomes the
    // prefix as a whole.
    const RemoteCmdList noEcho("lstop 0", "lstop 0\r\nCMD>OK\r\n", true);
    ASSERT_EQ(noEcho.mLines.size(), 1u);
    EXPECT_EQ(noEcho.mLines[0].mPrefix, "lstop 0");
    EXPECT_TRUE(noEcho.mLines[0].mValues.empty());
}

TEST(RemoteCmdLine, ParsesThePrefixAndThePairs) {
    // Only the first > and the first colon of each pair split, so B:2:3 gives 2:3 and D keeps >x.
    // The empty part between the two semicolons is skipped, and C without a colon gets an empty
    // value.
    const RemoteCmdLine line("INF>A:1;;B:2:3;C;A:9;D:>x");
    EXPECT_EQ(line.mPrefix, "INF");
    EXPECT_EQ(line.mRest, "A:1;;B:2:3;C;A:9;D:>x");
    EXPECT_EQ(line.mLine, "INF>A:1;;B:2:3;C;A:9;D:>x");
    // A list of pairs keeps the order and both A entries, which a map would merge.
    const std::vector<std::pair<std::string, std::string>> pairs{
        {"A", "1"}, {"B", "2:3"}, {"C", ""}, {"A", "9"}, {"D", ">x"}};
    EXPECT_EQ(line.mValues, pairs);
    EXPECT_EQ(line.getValue("A"), "1") << "the first of a repeated key";
    EXPECT_EQ(line.getValue("missing"), "");

    const RemoteCmdLine plain("no prompt here");
    EXPECT_EQ(plain.mPrefix, "no prompt here");
    EXPECT_EQ(plain.mRest, "");
    EXPECT_TRUE(plain.mValues.empty());
}

TEST(RemoteCmdLine, ReadsNumbersForgivingly) {
    // Integers are read from the front: 12abc gives 12, and a leading blank is allowed. An empty
    // value, a missing key, a text without leading digits or a number too large for int gives the
    // caller's default.
    const RemoteCmdLine line("X>i:12abc;n: -7;e:;w:x1;f:3.25V;h:ff;H:1A2b;bad:zz;big:99999999999");
    struct IntCase {
        const char* key;
        int expected;
    } ints[] = {{"i", 12}, {"n", -7}, {"e", 42}, {"w", 42}, {"missing", 42}, {"big", 42}};
    for (const IntCase& c : ints)
        EXPECT_EQ(line.getIntValue(c.key, 42), c.expected) << c.key;
    EXPECT_FLOAT_EQ(line.getFloatValue("f"), 3.25f);
    EXPECT_FLOAT_EQ(line.getFloatValue("w"), 0.0f);
    // These values are read as hexadecimal in either case: ff is 255. Unreadable and missing ones
    // both give 0, so a caller cannot tell them from a real zero.
    EXPECT_EQ(line.getUlongValue("h"), 255ul);
    EXPECT_EQ(line.getUlongValue("H"), 0x1A2Bul);
    EXPECT_EQ(line.getUlongValue("bad"), 0ul);
    EXPECT_EQ(line.getUlongValue("missing"), 0ul);
}

TEST(RemoteCmdList, FindsLinesByPrefixAndSlaveRole) {
    const RemoteCmdList list("glist", "glist\r\nGRP>n:2\r\nDEV>R:slave;U:1\r\nDEV>R:master;U:0\r\n"
                                      "DEV>R:s;U:2\r\nDEV>R:Slave;U:3\r\nCMD>OK\r\n",
                             false);
    ASSERT_TRUE(list.mOk);
    // The echo and the CMD prompt are not in the list, so the GRP line comes first.
    EXPECT_EQ(list.getFirstLine().mPrefix, "GRP");
    EXPECT_EQ(list.getLine("DEV").getValue("U"), "1");
    EXPECT_EQ(list.getLine("NONE").mLine, "");
    EXPECT_EQ(list.getLines("DEV").size(), 4u);
    // The role must be exactly slave or s; Slave with a capital is left out, which leaves units 1
    // and 2 in reply order.
    const std::vector<RemoteCmdLine> slaves = list.getSlaveLines();
    ASSERT_EQ(slaves.size(), 2u);
    EXPECT_EQ(slaves[0].getValue("U"), "1");
    EXPECT_EQ(slaves[1].getValue("U"), "2");

    // A default list has no lines, yet asking for the first one gives an empty line.
    EXPECT_EQ(RemoteCmdList().getFirstLine().mLine, "");
    EXPECT_TRUE(list.commandContains(""));
    EXPECT_TRUE(list.commandContains("lis"));
    EXPECT_FALSE(list.commandContains("ginfo"));
}
