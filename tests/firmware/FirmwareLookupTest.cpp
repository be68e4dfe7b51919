// Finding firmware files by prefix, and the radio-prop choices of file, updater and CPU id.
#include "FirmwareTestSupport.h"

#include "platform/LogCaptureSink.h"

namespace {

namespace fs = std::filesystem;
using fwtest::LibraryFolders;
using gm::FirmwareConfig;

// An installed library of these files that the shipped package (older) leaves alone.
std::unique_ptr<FirmwareConfig> libraryOf(LibraryFolders& f, std::map<std::string, std::string> files) {
    // Shipped 1 against installed 2 makes the constructor keep the installed files. With an equal
    // or higher shipped timestamp the rule differs only above 2, where the test's files would be
    // replaced.
    f.ship(R"({"timestamp": 1})");
    // emplace does not overwrite, so a firmware.cfg supplied by the caller would win over this
    // one.
    files.emplace("firmware.cfg", R"({"timestamp": 2})");
    f.install(files);
    // Lookups read the folder at the time of the call, so files that a test adds or removes after
    // this point are taken into account.
    return std::make_unique<FirmwareConfig>(f.folders());
}

// Despite its name, the prefix may stand anywhere in the file name: "ctrl-app-v" finds
// v2-ctrl-app-v1.hex.
TEST(FirmwareLookup, APrefixFindsTheRegularFileWhoseNameContainsIt) {
    LibraryFolders f;
    // The explicit length of 16 carries the text past its zero byte, where a plain literal would
    // end. The text must come back byte for byte, with the zero and the CR LF pair unchanged.
    const std::string text("line 1\r\nline\0 2\n", 16);
    // Names are ordered as text and not as version numbers. 0.40 comes after 0.39, and also after
    // 0.4.hex, because the dot that follows the 4 there sorts before the digit 0.
    auto config = libraryOf(f, {{"v2-ctrl-app-v1.hex", text},
                                {"qiv-poi4-0.39.hex", "older"},
                                {"qiv-poi4-0.40.hex", "newer"},
                                {"qiv-poi4-0.4.hex", "shorter"},
                                {"zoremotepro_5.cyacd", "cypress"}});
    // The folder's name contains the qiv-poi5- prefix, so only its being a folder keeps it from
    // matching.
    fs::create_directories(f.library() / "qiv-poi5-folder");
    // More matches, so that a choice by listing order would rarely hit the right one.
    for (int i = 0; i < 8; ++i)
        lwtest::writeFile(f.library() / ("qiv-poi4-0.3" + std::to_string(i) + ".hex"), "older");

    EXPECT_EQ(config->getRemoteFileName(), "v2-ctrl-app-v1.hex");
    EXPECT_EQ(config->loadRemoteFirmware(), text);
    // Several match: the last in name order, whatever order the folder lists them in.
    EXPECT_EQ(config->getKpoiFileName(), "qiv-poi4-0.40.hex");
    EXPECT_EQ(config->loadKpoiFirmware(), "newer");
    // A folder is no firmware file.
    EXPECT_EQ(config->getKpoi5FileName(), "firmware not found");
    EXPECT_EQ(config->loadKpoi5Firmware(), "");
    EXPECT_EQ(config->getRemoteProCypressPath(), f.library() / "zoremotepro_5.cyacd");
    EXPECT_EQ(config->getRemoteProCypressFileName(), "zoremotepro_5.cyacd");
    // Letter case counts.
    config->newRemoteFile = "CTRL-APP-V";
    // The changed prefix takes effect at the next lookup, without loading again. In lowercase it
    // would match v2-ctrl-app-v1.hex.
    EXPECT_EQ(config->getNewRemoteFileName(), "firmware not found");
    // An empty prefix would match every file: it finds none.
    config->remoteFile = "";
    EXPECT_EQ(config->getRemoteFileName(), "firmware not found");
    EXPECT_EQ(config->loadRemoteFirmware(), "");
    // The path form reports "not found" as an empty path, the name form as the text "firmware not
    // found".
    EXPECT_TRUE(config->findFirmwarePath("").empty());
}

// Unlike the lookups by prefix, this name is returned whether or not the file exists. Only the
// loaded text, empty at first, shows that the file is missing.
TEST(FirmwareLookup, TheGeneration3FileNameIsFixedAndItsTextReadWhenPresent) {
    LibraryFolders f;
    auto config = libraryOf(f, {});
    EXPECT_EQ(config->getKpoi3FileName(), "qiv-poi-0.38.hex");
    EXPECT_EQ(config->loadKpoi3Firmware(), "");
    lwtest::writeFile(f.library() / "qiv-poi-0.38.hex", "gen 3");
    EXPECT_EQ(config->loadKpoi3Firmware(), "gen 3");
}

// The cap is inclusive: a file of exactly maxFileSize bytes is read in full, and one byte more
// gives an empty text and a log line.
TEST(FirmwareLookup, AFileAboveTheSizeCapReadsAsEmpty) {
    LibraryFolders f;
    auto config = libraryOf(f, {{"brindel-app-v9.hex", ""}, {"ctrl-app-v1.hex", ""}});
    // resize_file extends the empty file to the wanted size, so the test need not write megabytes
    // itself.
    fs::resize_file(f.library() / "brindel-app-v9.hex", FirmwareConfig::maxFileSize + 1);
    fs::resize_file(f.library() / "ctrl-app-v1.hex", FirmwareConfig::maxFileSize);
    platform::LogCaptureSink::Scope log;
    // The size does not matter for finding a file, only for reading it.
    EXPECT_EQ(config->getRemoteProNordicFileName(), "brindel-app-v9.hex");
    EXPECT_EQ(config->loadRemoteProNordicFirmware(), "");
    EXPECT_TRUE(log->contains("larger than 16 MB")) << log->text();
    EXPECT_EQ(config->loadRemoteFirmware().size(), FirmwareConfig::maxFileSize);
}

TEST(FirmwareLookup, ARemovedLibraryFindsNothing) {
    LibraryFolders f;
    auto config = libraryOf(f, {{"ctrl-app-v1.hex", "remote"}});
    // Makes sure the file was found before the removal, or the check after it would mean nothing.
    ASSERT_EQ(config->loadRemoteFirmware(), "remote");
    config->removeFirmwareLibrary();
    EXPECT_FALSE(fs::exists(f.library()));
    EXPECT_TRUE(fs::exists(f.data())) << "only the library's own folder goes";
    EXPECT_EQ(config->getRemoteFileName(), "firmware not found");
    // Removing a library that is already gone must do nothing and not throw.
    config->removeFirmwareLibrary();
}

TEST(FirmwareLookup, ALibraryWithoutAFolderFindsNothing) {
    FirmwareConfig config;
    EXPECT_TRUE(config.getRemoteProCypressPath().empty());
    EXPECT_EQ(config.getRemoteFileName(), "firmware not found");
    // Target 5 does have an updater prefix, so the missing folder is the reason nothing is found.
    EXPECT_EQ(config.getBouperFileName(0x2C92, 5), "firmware not found");
}

// One stand-in file per radio-prop prefix, holding its prefix.
std::map<std::string, std::string> propFiles() {
    // The prefixes are taken from a default-built config, so the files follow the built-in values.
    // Each file's text is its prefix, for instance zo2_slave-app-v in zo2_slave-app-v1.hex, which
    // lets a test see from the loaded text which file was picked.
    const FirmwareConfig d;
    std::map<std::string, std::string> files;
    for (const std::string& prefix :
         {d.zo2AppFile, d.zo2BouperFile, d.zo1AppFile, d.zo1Bouper10kFile, d.zo1BouperNewFile, d.zo1BouperOldFile,
          d.zo1CubeAppFile, d.zo1CubeBouper10kFile, d.zo1CubeBouperNewFile, d.zo1CubeBouperOldFile,
          d.zo1LightAppFile, d.zo1LightBouper10kFile, d.zoKpoiAppFile, d.zoKpoiBouper10kFile,
          d.zoKpoiBouperNewFile, d.zoKpoiBouperOldFile, d.zoKpoi5AppFile, d.zoKpoi5BouperFile})
        files[prefix + "1.hex"] = prefix;
    return files;
}

// The updater depends on both target and bootloader, with the change at 0x2C92. Targets 5 and 8
// use one updater on both sides, target 4 has one only from 0x2C92 up, and 6, 9 and -1 have no
// files at all.
TEST(FirmwareLookup, EachPropTargetTakesItsApplicationAndTheUpdaterForItsBootloader) {
    LibraryFolders f;
    auto config = libraryOf(f, propFiles());
    const std::string none = "firmware not found";
    const struct {
        int target;
        // below is the updater for bootloaders up to 0x2C91, from10k the one from 0x2C92 on, and
        // generic the one returned by the OldBouper methods.
        std::string app, below, from10k, generic; // file names; "" for none
    } cases[] = {
        {2, "zo1_slave-app-v1.hex", "zo1_slave-bouper-newboot-v1.hex", "zo1_slave-bouper-10kboot-v1.hex",
         "zo1_slave-bouper-oldboot-v1.hex"},
        {3, "zo1-twin_slave-app-v1.hex", "zo1-twin_slave-bouper-newboot-v1.hex",
         "zo1-twin_slave-bouper-10kboot-v1.hex", "zo1-twin_slave-bouper-oldboot-v1.hex"},
        {4, "zo1-light_slave-app-v1.hex", "", "zo1-light_slave-bouper-10kboot-v1.hex", ""},
        {5, "zo2_slave-app-v1.hex", "zo2_slave-bouper-v1.hex", "zo2_slave-bouper-v1.hex", ""},
        {6, "", "", "", ""},
        {7, "zo1-kpoi_slave-app_1.hex", "zo1-kpoi_slave-bouper-newboot1.hex", "zo1-kpoi_slave-bouper-10kboot1.hex",
         "zo1-kpoi_slave-bouper-oldboot1.hex"},
        {8, "kpoi5-app_1.hex", "kpoi5-bouper_1.hex", "kpoi5-bouper_1.hex", ""},
        {9, "", "", "", ""},
        {-1, "", "", "", ""},
    };
    // The file's text is its prefix: the name without "1.hex".
    auto textOf = [](const std::string& name) { return name.empty() ? name : name.substr(0, name.size() - 5); };
    for (const auto& c : cases) {
        SCOPED_TRACE("target " + std::to_string(c.target));
        // For a target without an application the name is empty, while getBouperFileName below
        // answers "firmware not found" in the like case.
        EXPECT_EQ(config->getAppFileName(c.target), c.app);
        EXPECT_EQ(config->loadAppFirmware(c.target), textOf(c.app));
        // The two neighbours of the limit and both ends of the range. Read as signed, 0xFFFFFFFF
        // would be -1 and would wrongly choose the updater for low bootloaders.
        const std::pair<std::uint32_t, std::string> bootloaders[] = {{0x2C91, c.below}, {0x2C92, c.from10k},
                                                                     {0, c.below}, {0xFFFFFFFF, c.from10k}};
        for (const auto& [bootloader, name] : bootloaders) {
            SCOPED_TRACE("bootloader " + std::to_string(bootloader));
            EXPECT_EQ(config->findBouperPath(bootloader, c.target), name.empty() ? fs::path() : f.library() / name);
            EXPECT_EQ(config->getBouperFileName(bootloader, c.target), name.empty() ? none : name);
            EXPECT_EQ(config->loadBouperFirmware(bootloader, c.target), textOf(name));
        }
        // A target without a generic updater gives an empty name. The text "firmware not found" is
        // kept for a target that has one whose file is missing, as checked at the end for target
        // 2.
        EXPECT_EQ(config->getOldBouperFileName(c.target), c.generic);
        EXPECT_EQ(config->loadOldBouperFirmware(c.target), textOf(c.generic));
    }
    // A target whose updater file is missing: not found, although the target has one.
    fs::remove(f.library() / "zo2_slave-bouper-v1.hex");
    EXPECT_EQ(config->getBouperFileName(0x2C92, 5), none);
    EXPECT_EQ(config->loadBouperFirmware(0x2C92, 5), "");
    fs::remove(f.library() / "zo1_slave-bouper-oldboot-v1.hex");
    EXPECT_EQ(config->getOldBouperFileName(2), none);
}

// The model digit is the second hex digit of the eight: 1 fits target 2, 4 fits 3, 7 fits 4, 3
// fits 5, 2 fits 7 and 8 fits 8. So 0x14000000 belongs to target 3 and 0x12345678 to target 7.
// Targets 6 and 9 accept every id in the table.
TEST(FirmwareLookup, CpuIdsFitTheTargetOfTheirModelDigitOrTheGenericId) {
    FirmwareConfig config;
    const std::vector<int> targets = {2, 3, 4, 5, 6, 7, 8, 9};
    const struct {
        std::uint32_t cpuId;
        const char* matches;  // per target above, 1 accepted
        // Not the same as being accepted: target 4 accepts 0x410CC200, yet isGenericCpuId is false
        // for it. Changing the last digit to 1 leaves only the model digit to decide, which is
        // again 1, target 2.
        const char* generic;  // isGenericCpuId per target
    } cases[] = {
        {0x410CC200, "11101101", "11000100"},
        {0x01000000, "10001001", "00000000"},
        {0x14000000, "01001001", "00000000"},
        {0x07000000, "00101001", "00000000"},
        {0x03FFFFFF, "00011001", "00000000"},
        {0x03000000, "00011001", "00000000"},
        {0x12345678, "00001101", "00000000"},
        {0x08123456, "00001011", "00000000"},
        {0x410CC201, "10001001", "00000000"},
    };
    for (const auto& c : cases)
        for (size_t i = 0; i < targets.size(); ++i) {
            SCOPED_TRACE(std::to_string(c.cpuId) + " target " + std::to_string(targets[i]));
            EXPECT_EQ(config.cpuIdMatchesWithSelection(c.cpuId, targets[i]), c.matches[i] == '1');
            EXPECT_EQ(config.isGenericCpuId(c.cpuId, targets[i]), c.generic[i] == '1');
        }
    // Opened after the loop so that the two calls below are the only ones captured. The id is
    // logged as eight lowercase hex digits, padded with zeros, and also for target 6.
    platform::LogCaptureSink::Scope log;
    config.cpuIdMatchesWithSelection(0x410CC200, 2);
    config.cpuIdMatchesWithSelection(1, 6);
    EXPECT_TRUE(log->contains("CPUID: 410cc200\n")) << log->text();
    EXPECT_TRUE(log->contains("CPUID: 00000001\n")) << log->text();
}

// A bootloader equal to its target's version is up to date; only a lower one is outdated. Targets
// 6, 7 and 9 report nothing outdated even for 0. As a signed number 0xFFFFFFFF would be -1 and
// count as old, so its case guards the unsigned comparison.
TEST(FirmwareLookup, ABootloaderIsOutdatedBelowItsTargetsVersionComparedUnsigned) {
    FirmwareConfig config;
    const struct {
        int target;
        std::uint32_t bootloader;
        bool outdated;
    } cases[] = {
        {2, 0x2A23, true},  {2, 0x2A24, false}, {3, 0x2A23, true},  {3, 0x2A25, false},
        {4, 0x2C92, true},  {4, 0x2CA1, false}, {5, 0x2A23, true},  {5, 0x2A24, false},
        {7, 0, false},      {7, 0x2C91, false}, {8, 0x2F4B, true},  {8, 0x2F4C, false},
        {6, 0, false},      {9, 0, false},      {2, 0xFFFFFFFF, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(config.isBootloaderOutdated(c.bootloader, c.target), c.outdated)
            << "target " << c.target << " bootloader " << c.bootloader;
    // Read as signed, this version would be below every bootloader.
    config.zo1Bootloader = 0x80000000;
    // Target 2 is compared with zo1Bootloader as it stands at the call. 0x7FFFFFFF is exactly one
    // below 0x80000000.
    EXPECT_TRUE(config.isBootloaderOutdated(0x7FFFFFFF, 2));
    // The same limit that selects the updater: 0x2C92 is the first value that counts as a 10k
    // bootloader.
    EXPECT_FALSE(config.is10kBootloader(0x2C91));
    EXPECT_TRUE(config.is10kBootloader(0x2C92));
}

} // namespace
