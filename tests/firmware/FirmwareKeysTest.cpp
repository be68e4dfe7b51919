// Reading "firmware.cfg": every kind of key, the report it logs, and values that do not convert.
#include "FirmwareTestSupport.h"

#include "core/Globals.h"
#include "platform/JsonTree.h"
#include "platform/LogCaptureSink.h"

namespace {

using gm::FirmwareConfig;
using platform::JsonTree;

// The text of the one logged report.
std::string reportOf(const platform::LogCaptureSink& log) {
    // Other entries can be captured along with the report, so it is picked by its header line; the
    // first entry holding that header is returned.
    for (const platform::LogEntry& entry : log.entries())
        if (entry.text.find("----> Load firmware config <----") != std::string::npos)
            return entry.text;
    // A readable fallback: comparing it with the expected report fails with a message that says
    // nothing was logged.
    return "(no report)";
}

// The report is compared as one whole string, so a key added, dropped, renamed or moved in the
// table breaks this test. Keys the document leaves out must appear with their built-in values,
// which makes the expected text a record of those defaults as well.
TEST(FirmwareKeys, TheReportListsEveryKeyInTableOrderWithTheValueKept) {
    FirmwareConfig config;
    platform::LogCaptureSink::Scope log;
    // The comment line is inside the raw string, so it reaches the parser as part of the document.
    // The keys are given out of table order on purpose: kpoiFirmware comes before kpoiBootloader
    // here and after it in the report. Numbers and quoted numbers are mixed, and unknownKey must
    // leave no trace in the report.
    config.loadFirmwareData(JsonTree::parse(R"({
        // comments are allowed
        "timestamp": 7, "zo2firmware": 20240101, "zo2bootloader": "2A25", "zo2AppFile": "my-app-",
        "kpoiFirmware": 0.41, "kpoi5Firmware": "0.09", "remoteProNordicFirmware": 20230101,
        "kpoiBootloader": "0x10", "unknownKey": 3})"));
    // Bootloader values are printed as lowercase hex without a prefix: "2A25" comes back as 2a25
    // and "0x10" as 10. The text starts with a line break and ends with an empty line, and both
    // count in the comparison.
    const std::string expected = "\n- - ----> Load firmware config <---- - -\n"
                                 "timestamp: 7\n"
                                 "zo2firmware: 20240101\n"
                                 "zo2bootloader: 2a25\n"
                                 "zo2AppFile: my-app-\n"
                                 "zo2BouperFile: zo2_slave-bouper-v\n"
                                 "zo1firmware: 20210205\n"
                                 "zo1bootloader: 2a24\n"
                                 "zo1AppFile: zo1_slave-app-v\n"
                                 "zo1Bouper10kFile: zo1_slave-bouper-10kboot-v\n"
                                 "zo1BouperNewFile: zo1_slave-bouper-newboot-v\n"
                                 "zo1BouperOldFile: zo1_slave-bouper-oldboot-v\n"
                                 "zo1CubeFirmware: 20210205\n"
                                 "zo1CubeBootloader: 2a24\n"
                                 "zo1CubeAppFile: zo1-twin_slave-app-v\n"
                                 "zo1CubeBouper10kFile: zo1-twin_slave-bouper-10kboot-v\n"
                                 "zo1CubeBouperNewFile: zo1-twin_slave-bouper-newboot-v\n"
                                 "zo1CubeBouperOldFile: zo1-twin_slave-bouper-oldboot-v\n"
                                 "zo1LightFirmware: 20221108\n"
                                 "zo1LightBootloader: 2ca1\n"
                                 "zo1LightAppFile: zo1-light_slave-app-v\n"
                                 "zo1LightBouper10kFile: zo1-light_slave-bouper-10kboot-v\n"
                                 "zoKpoiFirmware: 20190329\n"
                                 "kpoiBootloader: 10\n"
                                 "zoKpoiAppFile: zo1-kpoi_slave-app_\n"
                                 "zoKpoiBouper10kFile: zo1-kpoi_slave-bouper-10kboot\n"
                                 "zoKpoiBouperNewFile: zo1-kpoi_slave-bouper-newboot\n"
                                 "zoKpoiBouperOldFile: zo1-kpoi_slave-bouper-oldboot\n"
                                 "zoKpoi5Firmware: 20231128\n"
                                 "kpoi5Bootloader: 2f4c\n"
                                 "zoKpoi5AppFile: kpoi5-app_\n"
                                 "zoKpoi5BouperFile: kpoi5-bouper_\n"
                                 "remoteFirmware: 20210205\n"
                                 "remoteFile: ctrl-app-v\n"
                                 "newRemoteFirmware: 20221024\n"
                                 "newRemoteFile: ctrl2-app-v\n"
                                 "remoteProNordicFirmware: 20230101\n"
                                 "remoteProNordicFile: brindel-app-v\n"
                                 "remoteProCypressFirmware: 20220125\n"
                                 "remoteProCypressFile: zoremotepro_\n"
                                 "kpoiFirmware: 0.41\n"
                                 "kpoiFile: qiv-poi4-\n"
                                 "kpoi5Firmware: 0.09\n"
                                 "kpoi5File: qiv-poi5-\n"
                                 "\n";
    EXPECT_EQ(reportOf(*log), expected);
    // Loading also rewrites this global text from the timestamp, so it shows the package loaded
    // last by whichever config object did it.
    EXPECT_EQ(gm::firmwarePackageText, "Firmware package: 7");
    EXPECT_EQ(config.zo2Bootloader, 0x2A25u);
    // Key and member names differ here: "kpoiBootloader" fills zoKpoiBootloader, and below
    // "remoteProNordicFirmware" fills remoteProFirmware.
    EXPECT_EQ(config.zoKpoiBootloader, 0x10u);
    EXPECT_EQ(config.remoteProFirmware, 20230101);
    EXPECT_FLOAT_EQ(config.kpoi5Firmware, 0.09f);
}

// The rules are narrower than those of strtoul, which would accept a sign. The limit is on the
// value and not on the number of digits: fourteen digits with leading zeros pass, while 100000000,
// one above ffffffff, is refused. An unquoted 2924 is also read as hex digits, giving 0x2924 and
// not decimal 2924, which is 0xB6C.
TEST(FirmwareKeys, HexKeysReadAsStrtoulDoesAndKeepTheMemberWhenNothingConverts) {
    const struct {
        const char* value; // the JSON value of "zo2bootloader"
        std::uint32_t expected;
    } cases[] = {
        {R"("2a24")", 0x2A24},       {R"("2A24")", 0x2A24},        {R"("0x2a24")", 0x2A24},
        {R"("0X2A24")", 0x2A24},     {R"("  2a24")", 0x2A24},      {"2924", 0x2924},
        {R"("2a24zz")", 0x2A24},     {R"("ffffffff")", 0xFFFFFFFF}, {R"("0")", 0},
        {R"("00000000002a24")", 0x2A24},
        // Kept: no digit, a sign, more than 32 bits, not a value.
        {R"("zz")", 0x1111},         {R"("")", 0x1111},            {R"("-1")", 0x1111},
        {R"("+2a24")", 0x1111},      {R"("100000000")", 0x1111},
        {R"("1234567890123456789012345678901234567890")", 0x1111},
        {"true", 0x1111},            {"{}", 0x1111},               {"null", 0x1111},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        FirmwareConfig config;
        // A start value that no convertible case yields. The built-in value is 0x2A24, so without
        // this line the "2a24" cases would pass even if nothing were read.
        config.zo2Bootloader = 0x1111;
        platform::LogCaptureSink::Scope log;
        // The value is pasted into the document as it stands, which is why the string cases in the
        // table carry their own quotes.
        config.loadFirmwareData(JsonTree::parse(std::string(R"({"zo2bootloader": )") + c.value + "}"));
        EXPECT_EQ(config.zo2Bootloader, c.expected);
        // 0x1111 doubles as the mark of a refused value. The log scope is new in each round, so
        // the count covers this case alone.
        if (c.expected == 0x1111u) {
            EXPECT_EQ(log->count("zo2bootloader"), 2u) << "the refusal and the report\n" << log->text();
        }
    }
}

// Conversion works across JSON types where the text fits: a quoted number fills an int or a float,
// and a bare 12 fills a text member. Three values here cannot convert: "abc" for an int, an array
// for a float and an object for a text. Their members keep the built-in values.
TEST(FirmwareKeys, IntFloatAndTextKeysConvertOrKeepTheMember) {
    FirmwareConfig config;
    platform::LogCaptureSink::Scope log;
    config.loadFirmwareData(JsonTree::parse(R"({"zo2firmware": "20240102", "zo1firmware": "abc",
        "kpoiFirmware": "0.5", "kpoi5Firmware": [1], "remoteFile": 12, "newRemoteFile": {"a": 1}})"));
    EXPECT_EQ(config.zo2firmware, 20240102);
    EXPECT_EQ(config.zo1firmware, 20210205);
    EXPECT_FLOAT_EQ(config.kpoiFirmware, 0.5f);
    EXPECT_FLOAT_EQ(config.kpoi5Firmware, 0.08f);
    EXPECT_EQ(config.remoteFile, "12");
    EXPECT_EQ(config.newRemoteFile, "ctrl2-app-v");
    // One line per value that did not convert, naming it.
    EXPECT_EQ(log->count("Failed to read atribute in "), 3u) << log->text();
    // The log line quotes the key and the refused value as JSON, so the faulty entry can be found
    // in the document.
    EXPECT_TRUE(log->contains("\"zo1firmware\" : \"abc\"")) << log->text();
}

// Loading changes an existing object and does not reset it first, so a second document acts as an
// overlay on the first. The timestamp is the exception: a package that states none counts as 0 and
// not as old as the one loaded before it.
TEST(FirmwareKeys, AbsentKeysKeepThePreviousPackagesValuesButTheTimestampFallsToZero) {
    FirmwareConfig config;
    config.loadFirmwareData(JsonTree::parse(R"({"timestamp": 9, "zo2firmware": 1, "zo2AppFile": "a-",
        "zo1bootloader": "5"})"));
    // Only zo1firmware is named, so each other value checked below must come from the first load,
    // apart from the timestamp.
    config.loadFirmwareData(JsonTree::parse(R"({"zo1firmware": 2})"));
    EXPECT_EQ(config.timestamp, 0);
    EXPECT_EQ(gm::firmwarePackageText, "Firmware package: 0");
    EXPECT_EQ(config.zo2firmware, 1);
    EXPECT_EQ(config.zo2AppFile, "a-");
    // The "5" of the first document, read as hex and still there after the second load.
    EXPECT_EQ(config.zo1Bootloader, 5u);
    EXPECT_EQ(config.zo1firmware, 2);
    // A document whose root is an array has no keys at all.
    config.loadFirmwareData(JsonTree::parse(R"([{"zo2firmware": 3}])"));
    // Still the 1 from the first load: the object inside the array is not searched for keys.
    EXPECT_EQ(config.zo2firmware, 1);
}

} // namespace
