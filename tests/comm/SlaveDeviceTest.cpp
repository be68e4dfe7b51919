/*
 * Checks how slaves, the slave list, the factory settings and the remote turn replies into state
 * and state into commands, with no serial line involved. Commands collect in a queue; the test
 * pops a record, runs its callbacks with a hand-written reply, then looks at the state and at what
 * was queued next. The firmware date and the mode decide which fields are read and which commands
 * are sent, so both are set before a slave is made or a list is loaded. Everything runs on the
 * test's thread, so the order of pops is the order of events.
 */
#include "comm/SlaveDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>

#include "comm/FirmwareConfig.h"
#include "comm/RemoteFactorySettings.h"
#include "comm/SlaveList.h"
#include "comm/ZoFirmware.h"
#include "core/ConfigMessageQueue.h"
#include "formats/ByteUtils.h"

using namespace gm;

namespace {

// A slave on a queue that nothing drains: each test answers the queued records itself.
struct Fixture {
    // The date picks the generation of commands and list formats, and the mode picks whether a
    // slave is addressed by mask ("G") or by uid ("B").
    explicit Fixture(int date, bool group = false)
    {
        firmware->firmwareDate = date;
        firmware->setMode(group ? "G" : "B");
    }
    // The parsed line ends with this call, so whatever a test sees later was read from it while
    // the slave was made.
    SlaveDeviceRef slave(const std::string& line)
    {
        RemoteCmdLine parsed(line);
        return SlaveDevice::make(parsed, config, queue);
    }
    // Pops the first record and runs its callbacks with the remote's answer: the echo, the
    // body lines and the prompt.
    std::string answer(const std::string& body, const std::string& prompt = "CMD>OK")
    {
        // A test calls this only where a command must be waiting; on an empty queue there is no
        // value to take and the test fails here.
        const RemoteCmd cmd = queue->pop().value();
        // For "ginfo 8" with the body "INF>x\r\n" the reply text is "ginfo
        // 8\r\nINF>x\r\nCMD>OK\r\n". The body has to bring its own line ends, as the prompt
        // follows it directly. An empty body with another prompt makes a failed reply.
        cmd.runCallbacks(RemoteCmdList(cmd.mCommand, cmd.mCommand + "\r\n" + body + prompt + "\r\n", false));
        return cmd.mCommand;
    }
    // Callbacks are not run here, so draining shows what was queued so far without setting off
    // follow-up commands.
    std::vector<std::string> drain()
    {
        std::vector<std::string> out;
        while (!queue->isEmpty())
            out.push_back(queue->pop().value().mCommand);
        return out;
    }
    // Shared with the queue, so the date and mode the constructor body sets afterwards are the
    // ones the queue works with. The queue's initializer uses this and the configuration, so both
    // must stay declared above it.
    std::shared_ptr<ZoFirmware> firmware = std::make_shared<ZoFirmware>(0);
    std::shared_ptr<FirmwareConfig> config = std::make_shared<FirmwareConfig>();
    std::shared_ptr<RemoteCmdQueue> queue = std::make_shared<RemoteCmdQueue>(nullptr, config, firmware);
};

// The numbers the tests expect come from here: LA:3 gives the mask 1 << 3 = 8, BAT:87 a level of
// 0.87, VCC:262144 / 65536 = 4.0 volts and Temp:100 / 4 = 25 degrees. The flags "IG---+" mean in
// range.
const std::string inRangeLine = "GRP>R:s;DA:AB12;LA:3;RSSm2s:50;RSSs2m:60;BAT:87;VCC:262144;Temp:100;FL:IG---+;NMIS:2";

TEST(SlaveDevice, StatusEasingNeedsFourOutOfRangeReports)
{
    Fixture f(20220115, true);
    auto slave = f.slave(inRangeLine);
    ASSERT_TRUE(slave->isInRange());
    // Three misses are forgiven and the fourth flips the state, while a single "IG---+" restores
    // it at once and starts the count anew. The last four rows are again four misses: "IG--+" has
    // its plus one place early and "IG---+x" has a character too many, so neither counts as in
    // range.
    const struct {
        const char* report;
        bool inRangeAfter;
    } steps[] = {{"IG---x", true}, {"IG---y", true}, {"IG---x", true}, {"IG---x", false}, {"IG---+", true},
                 {"IG---x", true}, {"IG--+", true}, {"IG---+x", true}, {"IG---x", false}};
    for (const auto& step : steps) {
        slave->setStatusEased(step.report);
        EXPECT_EQ(slave->isInRange(), step.inRangeAfter) << step.report;
    }
}

TEST(SlaveDevice, ListValuesTargetsSignalAndBattery)
{
    {
        Fixture f(20220115, true);
        auto slave = f.slave(inRangeLine);
        EXPECT_EQ(slave->getCommandTarget(), "8");
        EXPECT_EQ(slave->mNmis, 2);
        EXPECT_FLOAT_EQ(slave->getBatteryLevel(), 0.87f);
        EXPECT_FLOAT_EQ(slave->mTemperature, 25.0f);
        // In group mode the target is the decimal form of a one-bit mask, 1 << mIndex: index 0
        // gives "1" and index 5 gives "32".
        slave->mIndex = 0;
        EXPECT_EQ(slave->getCommandTarget(), "1");
        slave->mIndex = 5;
        EXPECT_EQ(slave->getCommandTarget(), "32");
        // The rows sit on the limits of the two strengths taken together: 50+61 = 111 still has
        // four bars and 56+56 = 112 has three; 159 has two and 160 has one. Two values of
        // 2147483647 would overflow a plain int sum and must still give one bar. A negative value
        // gives none, however good the other direction is.
        const struct {
            int m2s, s2m, bars;
        } links[] = {{50, 61, 4}, {56, 56, 3}, {70, 65, 3}, {80, 79, 2}, {80, 80, 1}, {2147483647, 2147483647, 1},
                     {-1, 50, 0}};
        for (const auto& link : links) {
            slave->mRssM2S = link.m2s;
            slave->mRssS2M = link.s2m;
            EXPECT_EQ(slave->getSignalBars(), link.bars) << link.m2s << "+" << link.s2m;
        }
        // Reads the -1 that the last row left behind, so that row has to stay last.
        EXPECT_EQ(slave->getSignalText(), "Signal: Not in range");
        // The level is the percentage over 100 and is not capped: 150 gives 1.5.
        slave->mBatteryPercent = 150;
        EXPECT_FLOAT_EQ(slave->getBatteryLevel(), 1.5f);
        slave->mBatteryPercent = 0;
        EXPECT_FLOAT_EQ(slave->getBatteryLevel(), 0.0f);
    }
    {
        // Outside group mode only "R:s" sets the uid, and nothing else is read.
        Fixture f(20220115);
        // The same line as above, yet the slave is addressed by uid and stays out of range,
        // because its flags are not looked at in this mode.
        auto slave = f.slave(inRangeLine);
        EXPECT_EQ(slave->getCommandTarget(), "AB12");
        EXPECT_FALSE(slave->isInRange());
        // "R:slave" only starts like "R:s"; the match is on the whole value, so CD34 does not
        // replace the uid.
        RemoteCmdLine other("GRP>R:slave;DA:CD34");
        slave->loadListValues(other, true);
        EXPECT_EQ(slave->getUid(), "AB12");
    }
    {
        // With this older date the level comes from the voltage and not from BAT. It needs the
        // limits of the factory settings: (4.0 - 3.0) / (4.2 - 3.0) = 0.8333, and it reads 0 while
        // vmax is unknown.
        Fixture f(20200101, true);
        auto slave = f.slave(inRangeLine);
        EXPECT_FLOAT_EQ(slave->mVoltage, 4.0f);
        EXPECT_FLOAT_EQ(slave->getBatteryLevel(), 0.0f) << "no vmax yet";
        slave->mFactorySettings->setLoadedParam("vmin", "3.0");
        slave->mFactorySettings->setLoadedParam("vmax", "4.2");
        EXPECT_NEAR(slave->getBatteryLevel(), 0.8333f, 1e-3);
    }
}

TEST(SlaveDevice, GinfoDateRule)
{
    // A text of fewer than 14 characters gives -1, as the two 13-character rows show. Otherwise
    // the date is the first eight digits of a text that starts with digits, or else the digits
    // after the first underscore, where trailing characters are ignored; that part need not look
    // like a date, as the 12 of the last row shows.
    const struct {
        const char* dt;
        int version;
    } cases[] = {{"20210803142233", 20210803}, {"20210803142233d", 20210803}, {"V010_20210803_A", 20210803},
                 {"APP01_20210803x", 20210803}, {"2021080314223", -1},        {"V010_20210803", -1},
                 {"ABCDEFGHIJKLMN_12", 12}};
    for (const auto& c : cases) {
        Fixture f(20220115, true);
        auto slave = f.slave(inRangeLine);
        slave->loadGinfo();
        EXPECT_EQ(f.answer(std::string("INF>HW:H1;DT:") + c.dt + ";UN:Club;PD:F010;NM:Mine;SZ:900\r\n"), "ginfo 8");
        EXPECT_EQ(slave->getMainVariables().firmwareVersion, c.version) << c.dt;
        EXPECT_EQ(slave->getModelCode(), "F010");
        // The reply carries both UN and NM, and UN is the one shown as the name.
        EXPECT_EQ(slave->getName(), "Club");
        EXPECT_EQ(slave->mFactorySettings->getBufferSize(false), 900);
        // A known model and the list-value date ask for the banks right away.
        EXPECT_EQ(f.drain(), std::vector<std::string>({"dcmd 8,sd"}));
    }
}

TEST(SlaveDevice, BankListsByModelAndDate)
{
    const struct {
        const char* name;
        int date;
        const char* model;
        const char* body;
        std::vector<std::string> banks;
        int total, free, other;
    } cases[] = {
        {"current list", 20220115, "F010",
         "DCR>2:A3F0 10240 55[Fire show]\r\nDCR>1:abc 10 20[x]\r\nDCR>3:A3F0 10240 55[]\r\nDCR>4:A 1[y]\r\n"
         "DCR>5:A 1 2[z]\r\nDCR>4:A 1 2\r\nDCR>M:65536 40960\r\n",
         {"x", "Fire show", "", ""}, 65536, 40960, 65536 - 40960 - 10240 - 10},
        {"sizes beyond any memory", 20220115, "F010",
         "DCR>1:A 2147483647 1[a]\r\nDCR>2:B 2147483647 1[b]\r\nDCR>M:0 2147483647\r\n", {"a", "b", "", ""}, 0,
         2147483647, std::numeric_limits<int>::min()},
        {"zo2 list before list values: every line, DCR prefix dropped", 20200101, "F010",
         "DCR>1:A 10 1[one]\r\nINF>2:B 20 2[two]\r\n", {"one", "", "", ""}, -1, -1, -1},
        {"zo1 list before list values: DCR lines only", 20200101, "L060",
         "DCR>1:A 10 1[one]\r\n2:B 20 2[two]\r\n", {"one", "", "", ""}, -1, -1, -1},
        {"older list", 20180101, "L060", "BNK>I:2;N:\"Rain\"\r\nBNK>N:\"Zero\"\r\nBNK>I:5;N:\"x\"\r\n",
         {"Zero", "", "Rain", ""}, -1, -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(c.date, true);
        auto slave = f.slave(inRangeLine);
        // Set by hand in place of a ginfo reply, since the way a list is read depends on the model
        // as well as on the date.
        slave->mMainVariables->productId = c.model;
        slave->loadBanks();
        const std::string command = f.answer(c.body);
        // 20180814 is the first date that is asked with "dcmd"; firmware before it gets "slist".
        EXPECT_EQ(command, c.date < 20180814 ? "slist 8" : "dcmd 8,sd");
        const ZoMainVariables v = slave->getMainVariables();
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ(v.banks[i].name, c.banks[i]) << i;
        EXPECT_EQ(v.memoryTotal, c.total);
        EXPECT_EQ(v.memoryFree, c.free);
        // Other memory is the total less the free part and the sizes of the named banks: 65536 -
        // 40960 - 10240 - 10 = 14326. Bank 3 also reports 10240 but has no name, so it is not
        // taken off. In the second case 0 - 3 * 2147483647 does not fit an int and is held at the
        // lowest int.
        EXPECT_EQ(v.memoryOther, c.other);
        EXPECT_TRUE(slave->mBanksLoaded);
    }
    // A failed list asks again at the next pass.
    Fixture f(20220115, true);
    auto slave = f.slave(inRangeLine);
    slave->mMainVariables->productId = "F010";
    slave->loadBanks();
    f.answer("", "CMD>Error 2");
    EXPECT_FALSE(slave->mBanksLoaded);
}

// The model picks the pair of commands. The first reply gives the total, the second the free
// memory, and a reply without a DCR line leaves the free value at -1 and does not disturb the
// total.
TEST(SlaveDevice, MemoryQueriesByModel)
{
    const struct {
        const char* model;
        std::vector<std::string> commands;
    } cases[] = {{"L060", {"dcmd 8,fsim", "dcmd 8,fsi"}}, {"F010", {"dcmd 8,fsem", "dcmd 8,fse"}}};
    for (const auto& c : cases) {
        Fixture f(20220115, true);
        auto slave = f.slave(inRangeLine);
        slave->mMainVariables->productId = c.model;
        slave->loadMemory();
        EXPECT_EQ(f.answer("DCR>65536\r\n"), c.commands[0]);
        EXPECT_EQ(f.answer("INF>nothing\r\n"), c.commands[1]);
        EXPECT_EQ(slave->getMainVariables().memoryTotal, 65536);
        EXPECT_EQ(slave->getMainVariables().memoryFree, -1);
    }
}

// The same limit as for reported flags applies to queries that fail: three errors in a row are
// forgiven and the fourth puts the slave out of range.
TEST(SlaveDevice, FourthFailedListQueryPutsTheSlaveOutOfRange)
{
    Fixture f(20220115);
    auto slave = f.slave("GRP>R:s;DA:AB12");
    slave->broadcastLoadListValues();
    f.answer("GRP>R:s;DA:AB12;RSSm2s:40;RSSs2m:40;BAT:50;FL:IG---+\r\n");
    EXPECT_TRUE(slave->isInRange());
    // The first good reply brings the slave into range and makes it ask for its information.
    // Taking that command out here also matters for the loop below, whose first answer has to meet
    // its own "glist".
    EXPECT_EQ(f.drain(), std::vector<std::string>({"ginfo AB12"}));
    for (int i = 1; i <= 4; ++i) {
        slave->broadcastLoadListValues();
        EXPECT_EQ(f.answer("", "CMD>Error 2"), "glist AB12");
        EXPECT_EQ(slave->isInRange(), i < 4) << i;
    }
}

TEST(SlaveDevice, RenameWritesThenReadsBackAndSurvivesAClear)
{
    Fixture f(20220115);
    auto slave = f.slave("GRP>R:s;DA:AB12");
    slave->setPendingName("Juggler");
    EXPECT_TRUE(slave->isRenamePending());
    slave->applyPendingName();
    EXPECT_FALSE(slave->isRenamePending());
    // A clear keeps a rename that is already queued and puts the new command in front of it, so a
    // name the user entered is not lost when polls are thrown away.
    f.queue->clearAndAddCommand("gping 0");
    const RemoteCmd first = f.queue->pop().value();
    EXPECT_EQ(first.mCommand, "gping 0");
    const RemoteCmd rename = f.queue->pop().value();
    EXPECT_EQ(rename.mCommand, "gname AB12,Juggler");
    // The rename asks for a pause of 100 after its reply, and the record keeps that value through
    // the clear.
    EXPECT_EQ(rename.mPauseAfterReply, 100);
    EXPECT_TRUE(f.queue->isEmpty()) << "the read-back is a poll and goes with the clear";
}

TEST(SlaveDevice, FactorySettingsRepliesAfterTheSlaveIsGoneDoNothing)
{
    Fixture f(20220115);
    auto slave = f.slave("GRP>R:s;DA:AB12");
    // A second owner of the settings. Both references have to go before the reply comes, or the
    // store would still be alive to receive it.
    std::shared_ptr<RemoteFactorySettings> settings = slave->mFactorySettings;
    settings->loadConfiguration(nullptr);
    slave.reset();
    settings.reset();
    // The record outlives both; its reply reaches nothing.
    EXPECT_EQ(f.answer("DCR>100\r\n"), "dcmd AB12,trt");
    // A live store would go on with its next query after this reply; an empty queue shows that
    // nothing did.
    EXPECT_TRUE(f.queue->isEmpty());
}

TEST(SlaveList, RefreshKeepsRecordsAndViewsFilter)
{
    Fixture f(20220115, true);
    SlaveList list(f.config, f.queue);
    std::vector<RemoteCmdLine> first = {RemoteCmdLine("GRP>R:s;DA:A1;LA:1;FL:IG---+"),
                                        RemoteCmdLine("GRP>R:s;DA:B2;LA:3;FL:IG---+")};
    list.updateSlaves(first);
    ASSERT_EQ(list.getSlaves(false).size(), 2u);
    const SlaveDeviceRef b = list.findByUid("B2");
    // A1 is missing and so goes, B2 keeps its record, C3 is new and is added once although it is
    // reported twice, and the line without a uid adds nothing. B2 comes before C3 although its LA
    // is higher, so the list is not sorted by index.
    std::vector<RemoteCmdLine> second = {RemoteCmdLine("GRP>R:s;DA:B2;LA:3;FL:IG---x"),
                                         RemoteCmdLine("GRP>R:s;DA:C3;LA:2;FL:IG---x"),
                                         RemoteCmdLine("GRP>R:s;DA:C3;LA:2;FL:IG---x"),
                                         RemoteCmdLine("GRP>R:s;LA:4;FL:IG---+")};
    list.updateSlaves(second);
    auto all = list.getSlaves(false);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0], b);
    EXPECT_EQ(all[1]->getUid(), "C3");
    // B2 was in range once: it stays in the in-range view; C3 never was.
    auto inRange = list.getSlaves(true);
    ASSERT_EQ(inRange.size(), 1u);
    EXPECT_EQ(inRange[0], b);

    all[0]->mSelected = true;
    all[1]->mSelected = true;
    all[1]->mMainVariables->productId = "V010";
    all[1]->mIsZoKpoi = true;
    // B2 at index 3 gives 8 and C3 at index 2 gives 4. While C3 has the flag set it counts neither
    // in the mask nor among the upload slaves; without it the mask is 8 + 4 = 12.
    EXPECT_EQ(list.getSelectedMask(), "8");
    EXPECT_EQ(list.getUploadSlaves(false).size(), 1u);
    all[1]->mIsZoKpoi = false;
    EXPECT_EQ(list.getSelectedMask(), "12");

    // One call takes a slave out of range without the four misses that reports need. The report in
    // between brings B2 back, so the second call has something to undo.
    list.markAllOutOfRange();
    b->setStatusEased("IG---+");
    list.markAllOutOfRange();
    EXPECT_FALSE(b->isInRange());

    std::vector<RemoteCmdLine> none;
    // An empty report is taken at its word and removes every slave, rather than being ignored as a
    // bad reply.
    list.updateSlaves(none);
    EXPECT_TRUE(list.getSlaves(false).empty());
}

// The full parameter set shows in the three voltage limits of output 0; the older set, which
// has only "vmin" and "vmax", does not count.
TEST(RemoteFactorySettings, RequiredParamsAreOutputZerosVoltageLimits)
{
    Fixture f(20220115);
    struct Case {
        std::vector<std::string> names;
        bool required;
    } cases[] = {
        {{}, false},
        {{"vmin", "vmax", "ustr"}, false},
        {{"ls0-vmn.0", "ls0-vmf.0"}, false},
        {{"ls0-vmn.0", "ls0-vmf.0", "ls1-vmt.0"}, false},
        {{"ls0-vmn.0", "ls0-vmf.0", "ls0-vmt.0"}, true},
        {{"ustr", "ls0-vmt.0", "ls0-vmf.0", "ls0-vmn.0"}, true},
    };
    for (const Case& c : cases) {
        auto settings = RemoteFactorySettings::make(f.queue, std::make_shared<ZoMainVariables>(), [] { return "1"; });
        // Only the presence of a name counts, so each gets the same value. The rows show that the
        // order of arrival is irrelevant and that a limit of output 1 cannot stand in for one of
        // output 0.
        for (const std::string& name : c.names)
            settings->setLoadedParam(name, "3.0");
        EXPECT_EQ(settings->hasRequiredParams(), c.required) << ::testing::PrintToString(c.names);
    }
}

TEST(RemoteFactorySettings, LegacyRecords)
{
    // A record is six bytes, high byte first: a two-byte id and a four-byte value. Id 11 with
    // 0x00043333 becomes 00 0B 00 04 33 33.
    auto record = [](int id, uint32_t word) {
        std::string bytes;
        bytes += char(id >> 8);
        bytes += char(id & 0xff);
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes += char((word >> shift) & 0xff);
        return bytes;
    };
    // Cuts a string into four-byte words under consecutive ids and pads with zeros. "Prop one"
    // fills ids 17 and 18, and the six words after it are zero, which gives the string its end.
    auto text = [&](int firstId, const std::string& data, size_t records) {
        std::string bytes;
        for (size_t i = 0; i < records; ++i) {
            uint32_t word = 0;
            for (size_t b = 0; b < 4; ++b)
                word = word << 8 | uint8_t(i * 4 + b < data.size() ? data[i * 4 + b] : 0);
            bytes += record(firstId + int(i), word);
        }
        return utils::base64Encode(bytes, true);
    };
    // Eight records from id 17 hold the user string; with seven of them, or with no zero byte in
    // the 32, nothing is stored. Voltages are fixed-point with 16 fraction bits: 0x00043333 is 4 +
    // 13107/65536, read as 4.2, and 0x00068000 is 6.5. They count only in a list that starts at id
    // 11, so the last row stores nothing although it contains id 12.
    const struct {
        const char* name;
        std::string cfg;
        std::string ustr, vmin, vmax;
    } cases[] = {
        {"user string up to its zero byte", text(17, "Prop one", 8), "Prop one", "", ""},
        {"no zero byte, nothing stored", text(17, std::string(32, 'x'), 8), "", "", ""},
        {"seven records", text(17, "Prop", 7), "", "", ""},
        {"voltages", utils::base64Encode(record(11, 0x00043333) + record(12, 0x00068000) + record(13, 0), true), "",
         "4.2", "6.5"},
        {"other list", utils::base64Encode(record(12, 0x00043333) + record(13, 0x00068000) + record(14, 0), true), "",
         "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(20180101, true);
        auto slave = f.slave(inRangeLine);
        // The command is the same for each case, so what gets stored is decided by the ids in the
        // reply.
        slave->mFactorySettings->legacyLoadParam("gsfcfg 8,M1,1,7,3");
        f.answer("CFG>" + c.cfg + "\r\n");
        EXPECT_EQ(slave->mFactorySettings->getUserString(false), c.ustr);
        EXPECT_EQ(slave->mFactorySettings->getParam("vmin", false), c.vmin);
        EXPECT_EQ(slave->mFactorySettings->getParam("vmax", false), c.vmax);
    }
}

} // namespace

namespace {

// A slave's settings store behind a manually drained queue.
struct SettingsDevice {
    // A sorted map, so two dumps of unchanged settings list the lines in the same order and agree.
    std::map<std::string, std::string> params = {{"vmax", "4.2"}, {"vmin", "3"}, {"ustr", "Mine"}};
    // Writes are still answered with OK but change nothing, so only reading the settings back can
    // reveal it.
    bool ignoresWrites = false;
    // Each dump reports its own running number as vmax, so no two dumps are equal.
    bool flakyDump = false;
    // Has to match the number of params above for a dump to be accepted.
    std::string lineCount = "*ln:3";
    int dumps = 0;

    std::string reply(const std::string& command)
    {
        // Keeps what follows the first comma: "dcmd 8,cp" gives "cp". Without a comma find returns
        // npos, and npos + 1 wraps to 0, so the whole command is kept.
        const std::string what = command.substr(command.find(',') + 1);
        if (what == "trt")
            return "DCR>100\r\n";
        if (what == "trp")
            return "DCR>0x15080300\r\n";
        if (what == "clf")
            return "DCR>" + lineCount + "\r\n";
        if (what == "cp") {
            std::string out;
            ++dumps;
            for (const auto& p : params)
                out += "DCR>" + p.first + ":" + (flakyDump && p.first == "vmax" ? std::to_string(dumps) : p.second) +
                       "\r\n";
            return out;
        }
        if (what.rfind("cw ", 0) == 0 && !ignoresWrites) {
            // For "cw vmax=4.6" the equals sign is at 7, so the name is the 4 characters from 3
            // and the value is the rest.
            const size_t eq = what.find('=');
            params[what.substr(3, eq - 3)] = what.substr(eq + 1);
        }
        return "";
    }

    // Answers every queued record until the queue is empty; returns the commands.
    std::vector<std::string> run(Fixture& f)
    {
        std::vector<std::string> commands;
        // Callbacks may queue further commands, which the loop picks up as well. The bound ends a
        // test whose retries would never stop; commands are then left in the queue.
        for (int i = 0; i < 2000 && !f.queue->isEmpty(); ++i) {
            const RemoteCmd cmd = f.queue->pop().value();
            commands.push_back(cmd.mCommand);
            const std::string text = cmd.mCommand + "\r\n" + reply(cmd.mCommand) + "CMD>OK\r\n";
            cmd.runCallbacks(RemoteCmdList(cmd.mCommand, text, false));
        }
        return commands;
    }
};

std::vector<std::string> messages(RemoteFactorySettings& settings)
{
    std::vector<std::string> texts;
    for (const auto& message : settings.messageQueue->copyMessages())
        texts.push_back(message.text);
    return texts;
}

size_t countOf(const std::vector<std::string>& texts, const std::string& text)
{
    return size_t(std::count(texts.begin(), texts.end(), text));
}

TEST(RemoteFactorySettings, DumpsMustAgreeAndMatchTheCount)
{
    // A row without a failure text is the one that must succeed. The others must end in failure
    // and also report why.
    const struct {
        const char* name;
        bool flaky;
        std::string lineCount;
        const char* outcome;
        const char* failure;
    } cases[] = {
        {"agreeing dumps of the announced count", false, "*ln:3", "Configuration loaded", nullptr},
        {"dumps that never agree", true, "*ln:3", "Loading configuration failed", "Parameters do not match"},
        {"no count: only 55 or 161 lines pass", false, "none", "Loading configuration failed",
         "Bad number of params  #1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(20220115, true);
        auto slave = f.slave(inRangeLine);
        SettingsDevice device;
        device.flakyDump = c.flaky;
        device.lineCount = c.lineCount;
        int finished = 0;
        slave->mFactorySettings->loadConfiguration([&] { ++finished; });
        const auto commands = device.run(f);
        // The callback comes exactly once, for a failed load as well as for a good one, so a
        // caller may wait on it.
        EXPECT_EQ(finished, 1);
        const auto texts = messages(*slave->mFactorySettings);
        EXPECT_EQ(countOf(texts, c.outcome), 1u);
        if (c.failure) {
            // At least once and not exactly once, since the reason may be reported again on a
            // later try.
            EXPECT_GE(countOf(texts, c.failure), 1u);
        }
        // The counts fit ten tries: two dumps each when the number of lines is right but the
        // contents differ, and one each when the first dump already has the wrong number of lines.
        if (std::string(c.outcome) == "Loading configuration failed")
            EXPECT_EQ(std::count(commands.begin(), commands.end(), "dcmd 8,cp"), c.flaky ? 20 : 10);
        else
            EXPECT_EQ(slave->mFactorySettings->getParam("vmax", false), "4.2");
    }
}

TEST(RemoteFactorySettings, ApplyVerifiesAndReappliesUpToFiveTimes)
{
    for (bool ignores : {false, true}) {
        SCOPED_TRACE(ignores ? "device ignores writes" : "device takes writes");
        Fixture f(20220115, true);
        auto slave = f.slave(inRangeLine);
        SettingsDevice device;
        auto& settings = *slave->mFactorySettings;
        // The load has to be complete before a value is changed, so that the change is made
        // against known settings; writes are blocked only afterwards.
        settings.loadConfiguration(nullptr);
        device.run(f);
        device.ignoresWrites = ignores;
        settings.setParam("vmax", "4.6");
        settings.applyChanges(nullptr);
        const auto commands = device.run(f);
        const auto texts = messages(settings);
        if (!ignores) {
            EXPECT_EQ(countOf(texts, "Config is correctly uploaded"), 1u);
            EXPECT_EQ(device.params["vmax"], "4.6");
        } else {
            // The first upload and five repeats make the six writes counted below; after the sixth
            // mismatch it gives up with an error.
            EXPECT_EQ(countOf(texts, "Parameters do not match, applying again"), 5u);
            EXPECT_EQ(countOf(texts, "Error, upload failed"), 1u);
            EXPECT_EQ(std::count(commands.begin(), commands.end(), "dcmd 8,cw vmax=4.6"), 6);
        }
    }
}

} // namespace

#include "comm/RemoteDevice.h"
#include "comm/RemoteUpdater.h"

namespace {

// A remote without a port: its serial thread idles, the handlers run on the test's thread.
std::unique_ptr<RemoteDevice> portlessRemote(std::shared_ptr<FirmwareConfig> config, int kind)
{
    auto remote = std::make_unique<RemoteDevice>(nullptr, config, kind);
    // The flag has to fall before the join, which would otherwise wait for a thread that keeps
    // running. After it no other thread touches the remote, so tests may call handlers and pop
    // commands directly.
    remote->running = false;
    remote->serialThread->join();
    return remote;
}

RemoteCmdList minfoReply(const std::string& info)
{
    return RemoteCmdList("minfo", "minfo\r\nINF>" + info + "\r\nCMD>OK\r\n", false);
}

TEST(RemoteDevice, MinfoFieldsAndStatusLine)
{
    auto config = std::make_shared<FirmwareConfig>();
    auto remote = portlessRemote(config, RemoteDevice::KIND_CLASSIC);
    EXPECT_EQ(remote->getStatusLine(), "initializing...");
    // One remote takes the rows in turn, and a text it cannot read leaves the date as it was. The
    // last two rows therefore expect the 20210803 of the second; a 15-digit text is refused here,
    // whereas a slave accepts 14 digits and a letter.
    const struct {
        const char* dt;
        int date;
    } dates[] = {{"20180813120000", 20180813}, {"APP01_20210803xx", 20210803}, {"201808131200001", 20210803},
                 {"ABCDEFGHIJKLMN_1234", 20210803}};
    for (const auto& d : dates) {
        remote->loadMinfo(minfoReply(std::string("HW:GMM-R1;DT:") + d.dt + ";NS:2;M:B;SB:zz;ST:idle"));
        EXPECT_EQ(remote->zoFirmware->firmwareDate, d.date) << d.dt;
        EXPECT_EQ(remote->groupMask, 0u);
    }
    EXPECT_EQ(remote->cmdQueue->pop().value().mCommand, "glist");
    EXPECT_TRUE(remote->cmdQueue->isEmpty()) << "one glist while one is queued";
    // Slave counts: truncated; one no remote can have reads as none.
    const struct {
        const char* ns;
        uint32_t count;
    } counts[] = {{"3.7", 3u}, {"101502220000", 0u}, {"-2", 0u}, {"nan", 0u}, {"x", 0u}, {"16", 16u}};
    for (const auto& c : counts) {
        remote->loadMinfo(minfoReply(std::string("HW:GMM-R1;NS:") + c.ns + ";M:B;ST:idle"));
        EXPECT_EQ(remote->groupSize, c.count) << c.ns;
        // Removes the list query these replies cause, so that the pops further down start from an
        // empty queue.
        remote->cmdQueue->clear();
    }
    remote->mStatusChanged = false;
    // The hardware name turns a remote made as classic into a Pro, and SB is read as hexadecimal:
    // ff is 255.
    remote->loadMinfo(minfoReply("HW:VUZ-brdl-X;NS:3;M:G;SB:ff;ST:pair"));
    EXPECT_TRUE(remote->takeStatusChanged());
    EXPECT_EQ(remote->zoFirmware->kind, RemoteDevice::KIND_PRO);
    EXPECT_EQ(remote->groupMask, 255u);
    EXPECT_TRUE(remote->pairing);
    EXPECT_FALSE(remote->broadcastPairing) << "group mode pairs by group";
    EXPECT_EQ(remote->cmdQueue->pop().value().mCommand, "pinfo");
    remote->loadPinfo(RemoteCmdList("pinfo", "pinfo\r\nINF>BDT:1/8/2018 10:00;FV:0\r\nCMD>OK\r\n", false));
    // The parts of 1/8/2018 are joined in reverse without padding: 2018, 8, 1 becomes 201881.
    // Being six digits long, it compares as older than an eight-digit date.
    EXPECT_EQ(remote->zoFirmware->secondChipDate, 201881);
    EXPECT_EQ(remote->cmdQueue->pop().value().mCommand, "pvfw");
    EXPECT_TRUE(remote->cmdQueue->isEmpty()) << "no glist while pairing";

    remote->initialized = true;
    // Unknown states are shown as they are, with a character outside ASCII replaced by one
    // underscore even though it takes two bytes. An empty state reads as an error.
    const struct {
        const char* status;
        const char* line;
    } lines[] = {{"idle", "ready"}, {"pair", "pairing"}, {"show", "playing show"}, {"busy\xc2\xb0", "busy_"}, {"", "error"}};
    for (const auto& l : lines) {
        remote->remoteStatus = l.status;
        EXPECT_EQ(remote->getStatusLine(), l.line);
    }
    // From here each state is added to the ones before it, so the checks show which wins: upload
    // progress over boot mode, boot mode over turned off, and turned off over the reported status.
    remote->notResponding = true;
    EXPECT_EQ(remote->getStatusLine(), "turned off");
    remote->remoteUpdater->bootMode = true;
    EXPECT_EQ(remote->getStatusLine(), "boot mode");
    remote->remoteUpdater->progress = 42;
    EXPECT_EQ(remote->getStatusLine(), "Uploading FW 42%");
    remote->number = 2;
    EXPECT_EQ(remote->getDisplayName(), "> Remote control Pro 2");

    config->remoteProFirmware = 20220101;
    config->remoteProCypressFirmware = 20180101;
    remote->zoFirmware->firmwareDate = 20210803;
    EXPECT_TRUE(remote->isFirmwareOutdated());
    // A date of 0 means not known and does not count as outdated.
    remote->zoFirmware->firmwareDate = 0;
    remote->zoFirmware->secondChipDate = 0;
    EXPECT_FALSE(remote->isFirmwareOutdated());
    remote->zoFirmware->secondChipDate = 20180813;
    config->remoteProCypressFirmware = 20190101;
    EXPECT_TRUE(remote->needsCypressFirmwareUpdate());
}

TEST(RemoteDevice, UpdateServesPingsAndOneRenamePerFrame)
{
    auto remote = portlessRemote(std::make_shared<FirmwareConfig>(), RemoteDevice::KIND_CLASSIC);
    // No minfo reply sets these here, and they must be in place before the list is loaded, as LA
    // is read only in group mode.
    remote->zoFirmware->firmwareDate = 20220115;
    remote->zoFirmware->setMode("G");
    std::vector<RemoteCmdLine> lines = {RemoteCmdLine("GRP>R:s;DA:A1;LA:0;FL:IG---+"),
                                        RemoteCmdLine("GRP>R:s;DA:B2;LA:2;FL:IG---+")};
    remote->slaveList->updateSlaves(lines);
    auto slaves = remote->slaveList->getSlaves(false);
    slaves[0]->mSelected = true;
    slaves[1]->mSelected = true;
    slaves[0]->setPendingName("One");
    slaves[1]->setPendingName("Two");
    remote->pingRequested = true;
    remote->update();
    EXPECT_FALSE(remote->pingRequested);
    std::vector<std::string> commands;
    while (!remote->cmdQueue->isEmpty())
        commands.push_back(remote->cmdQueue->pop().value().mCommand);
    // The ping goes to both selected slaves in one command, 1 + 4 = 5. Only the first rename is
    // sent, followed by its read-back; the second waits for the next update.
    EXPECT_EQ(commands, std::vector<std::string>({"gping 5", "gname 1,One", "gname 1"}));
    EXPECT_TRUE(remote->takeStatusChanged());
    remote->update();
    EXPECT_EQ(remote->cmdQueue->pop().value().mCommand, "gname 4,Two");
    // Taking the flag above cleared it, and the second update did not raise it again.
    EXPECT_FALSE(remote->takeStatusChanged());
}

} // namespace
