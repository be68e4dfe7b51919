// The library at start: when the shipped package is installed, what stays, and what a failed
// or interrupted installation leaves.
#include "FirmwareTestSupport.h"

#include <functional>

#include "comm/DeviceList.h"
#include "core/Globals.h"
#include "platform/LogCaptureSink.h"

namespace {

namespace fs = std::filesystem;
using fwtest::LibraryFolders;
using fwtest::py;
using fwtest::snapshot;
using gm::FirmwareConfig;

// Timestamp 20 is the value the installed timestamps in the table below are measured against, with
// 20 and 21 on either side of the decision to keep.
const std::string shippedDocument = R"({"timestamp": 20, "zo2firmware": 20240101})";

// A library is kept only if its firmware.cfg can be read and its timestamp is at least the shipped
// one. With 20 shipped, an installed 20 or 21 stays. A missing timestamp counts as 0 and is
// replaced. The damaged document names 30, but since it does not parse that number does not help
// it.
TEST(FirmwareLibrary, StartInstallsTheShippedPackageOnlyWhenNoUsableNewerLibraryIsInstalled) {
    // The complete content expected after an installation. old.hex is not in it, so a package
    // replaces the library and is not merged into it.
    const std::map<std::string, std::string> shippedFiles = {{"firmware.cfg", shippedDocument},
                                                             {"zo2_slave-app-v7.hex", "app"}};
    const struct {
        const char* what;
        // Tells a missing library folder from one that exists without a firmware.cfg; the two
        // cases log different messages.
        bool folder;
        // Used twice: as the files put in place before the start, and as the files expected
        // afterwards when nothing is reinstalled.
        std::map<std::string, std::string> installed;
        const char* logged;
        bool reinstalled;
        // zo2firmware tells which document was loaded in the end: 20240101 comes from the shipped
        // one, 1 from the installed one.
        int timestamp, zo2firmware;
    } cases[] = {
        {"no library", false, {}, "Firmware lib not exists", true, 20, 20240101},
        {"no firmware.cfg", true, {{"old.hex", "x"}}, "File firmware.cfg not exists", true, 20, 20240101},
        {"equal timestamps", true, {{"firmware.cfg", R"({"timestamp": 20, "zo2firmware": 1})"}, {"old.hex", "x"}},
         "Instaled firmware library is newer or up to date", false, 20, 1},
        {"installed without timestamp", true, {{"firmware.cfg", R"({"zo2firmware": 1})"}, {"old.hex", "x"}},
         "Instaled firmware library is old", true, 20, 20240101},
        {"installed newer", true, {{"firmware.cfg", R"({"timestamp": 21, "zo2firmware": 1})"}, {"old.hex", "x"}},
         "Instaled firmware library is newer or up to date", false, 21, 1},
        {"installed firmware.cfg damaged", true, {{"firmware.cfg", R"({"timestamp": 30, )"}, {"old.hex", "x"}},
         "Instaled firmware library is old", true, 20, 20240101},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LibraryFolders f;
        f.ship(shippedDocument, {{"zo2_slave-app-v7.hex", py("app")}});
        if (c.folder) {
            fs::create_directories(f.library());
            f.install(c.installed);
        }
        // Opened before the config is built, because the constructor does the comparing,
        // installing and loading that gets logged.
        platform::LogCaptureSink::Scope log;
        FirmwareConfig config(f.folders());
        EXPECT_TRUE(log->contains(c.logged)) << log->text();
        // The whole folder is compared, names and contents, so a leftover file fails here as much
        // as a missing one.
        EXPECT_EQ(snapshot(f.library()), c.reinstalled ? shippedFiles : c.installed);
        EXPECT_EQ(config.timestamp, c.timestamp);
        EXPECT_EQ(config.zo2firmware, c.zo2firmware);
        EXPECT_EQ(gm::firmwarePackageText, "Firmware package: " + std::to_string(c.timestamp));
        // Nothing half-made stays beside the library.
        EXPECT_EQ(snapshot(f.data()).size(), snapshot(f.library()).size() + 1);
    }
}

// The shipped timestamp 2 beats the installed 1, so an installation is due, and each case breaks
// one thing it relies on. A failure must be logged, must not escape the constructor, and must
// leave the old library complete and in use.
TEST(FirmwareLibrary, AShippedPackageThatCannotBeInstalledLeavesTheInstalledLibrary) {
    const std::map<std::string, std::string> installed = {
        {"firmware.cfg", R"({"timestamp": 1, "zo2firmware": 5})"}, {"zo2_slave-app-v1.hex", "installed app"}};
    const struct {
        const char* what;
        // Runs after both packages are in place and before the config is built, so it damages an
        // otherwise installable package.
        std::function<void(LibraryFolders&)> spoil;
        const char* logged;
    } cases[] = {
        {"shipped archive damaged",
         [](LibraryFolders& f) {
             // The entry's content is given as an expression for 1 << 20 = 1048576 zero bytes. The
             // expected log text names the entry, bomb.hex, and not just the archive.
             fwtest::writeZip(f.resources() / "firmware.zip", {{"bomb.hex", "b'\\0' * (1 << 20)"}}, 100);
         },
         "Failed to decompress firmware , exception type: std::runtime_error, what: the file bomb.hex in the "
         "package is damaged"},
        {"shipped document is no JSON",
         [](LibraryFolders& f) { lwtest::writeFile(f.resources() / "firmware.cfg", R"({"timestamp": 2,)"); },
         "Cannot read the shipped firmware.cfg"},
        {"shipped archive missing", [](LibraryFolders& f) { fs::remove(f.resources() / "firmware.zip"); },
         "Failed to create firmware dir , exception type: std::runtime_error, what: cannot read the resource"},
        {"temporary folder is a file", [](LibraryFolders& f) { lwtest::writeFile(f.path("tmp"), "file"); },
         "Failed to create firmware.zip in tmp dir "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LibraryFolders f;
        f.ship(R"({"timestamp": 2, "zo2firmware": 7})", {{"zo2_slave-app-v2.hex", py("shipped app")}});
        f.install(installed);
        c.spoil(f);
        platform::LogCaptureSink::Scope log;
        FirmwareConfig config(f.folders());
        EXPECT_TRUE(log->contains(c.logged)) << log->text();
        // The snapshot is taken of the data folder above the library, where a folder shows up as a
        // name ending in a slash with empty text. A remaining firmware.new or firmware.old would
        // add keys and fail the comparison.
        EXPECT_EQ(snapshot(f.data()), (std::map<std::string, std::string>{
                                          {"firmware/", ""},
                                          {"firmware/firmware.cfg", installed.at("firmware.cfg")},
                                          {"firmware/zo2_slave-app-v1.hex", "installed app"}}));
        // 5 is the installed value; 7 would mean the shipped document had been loaded although its
        // files were not installed.
        EXPECT_EQ(config.zo2firmware, 5);
        // The 5 here is a prop target, not the version above. Its application prefix finds the
        // installed v1 file, so the old library still serves firmware.
        EXPECT_EQ(config.loadAppFirmware(5), "installed app");
    }
}

// Nothing is shipped and nothing is installed, yet the constructor must return an object that can
// be used.
TEST(FirmwareLibrary, WithoutAnyLibraryOrShippedPackageTheBuiltInValuesStay) {
    LibraryFolders f;
    platform::LogCaptureSink::Scope log;
    FirmwareConfig config(f.folders());
    EXPECT_TRUE(log->contains("Failed to create firmware dir ")) << log->text();
    EXPECT_FALSE(fs::exists(f.library()));
    // Compared with a default-built config, so the test need not repeat the built-in number.
    EXPECT_EQ(config.zo2firmware, FirmwareConfig().zo2firmware);
    EXPECT_EQ(config.getRemoteFileName(), "firmware not found");
}

// Recovery has to come before the timestamps are compared. If it came later, the library would
// seem to be missing and the shipped package with timestamp 1 would be installed over the better
// one with timestamp 4.
TEST(FirmwareLibrary, AReplacementCutShortIsUndoneAtStart) {
    LibraryFolders f;
    f.ship(R"({"timestamp": 1})");
    const std::map<std::string, std::string> previous = {{"firmware.cfg", R"({"timestamp": 4})"}, {"a.hex", "A"}};
    // The installed library was moved aside, and the new one not yet put in its place.
    fs::create_directories(f.data() / "firmware.old");
    for (const auto& [name, bytes] : previous)
        lwtest::writeFile(f.data() / "firmware.old" / name, bytes);
    // A half-filled replacement next to the set-aside library. It must be deleted and not taken as
    // the new library.
    fs::create_directories(f.data() / "firmware.new");
    lwtest::writeFile(f.data() / "firmware.new" / "half.hex", "half");
    platform::LogCaptureSink::Scope log;
    FirmwareConfig config(f.folders());
    EXPECT_EQ(snapshot(f.library()), previous);
    EXPECT_FALSE(fs::exists(f.data() / "firmware.old"));
    EXPECT_FALSE(fs::exists(f.data() / "firmware.new"));
    // 4 can only come from the library that was moved back, as the shipped document says 1.
    EXPECT_EQ(config.timestamp, 4);
    EXPECT_TRUE(log->contains("Instaled firmware library is newer or up to date")) << log->text();
}

// The application's own shipped package (the build's assets): it holds no firmware file and
// every version is 0, so that no device is marked outdated by a version no file can serve.
TEST(FirmwareLibrary, TheDeviceListInstallsTheShippedLibraryInTheDataFolder) {
    lwtest::ScopedHome home;
    const fs::path savedData = gm::appDataDir, savedTemp = gm::tempDir;
    // Both globals are redirected before the DeviceList is created, since the library it sets up
    // lies under appDataDir.
    gm::appDataDir = home.home() / "data";
    gm::tempDir = home.home() / "tmp";
    {
        // The inner block ends the lives of the device list and the config before the global paths
        // are put back.
        gm::DeviceList devices;
        const std::shared_ptr<FirmwareConfig> config = devices.getFirmwareConfig();
        ASSERT_TRUE(config);
        const auto files = snapshot(gm::appDataDir / "firmware");
        // firmware.cfg must be the only file; the index below relies on there being one.
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(files.begin()->first, "firmware.cfg");
        EXPECT_EQ(config->firmwarePath, gm::appDataDir / "firmware");
        const int versions[] = {config->timestamp, config->zo2firmware, config->zo1firmware,
                                config->zo1CubeFirmware, config->zo1LightFirmware, config->zoKpoiFirmware,
                                config->zoKpoi5Firmware, config->remoteFirmware, config->newRemoteFirmware,
                                config->remoteProFirmware, config->remoteProCypressFirmware};
        // The timestamp is among them, so any other package with a positive timestamp counts as
        // newer than this one.
        for (int v : versions)
            EXPECT_EQ(v, 0);
        const std::uint32_t bootloaders[] = {config->zo2Bootloader, config->zo1Bootloader,
                                             config->zo1CubeBootloader, config->zo1LightBootloader,
                                             config->zoKpoiBootloader, config->zoKpoi5Bootloader};
        // Bootloaders are compared unsigned, and no unsigned number is below 0, so a version of 0
        // marks nothing as outdated.
        for (std::uint32_t b : bootloaders)
            EXPECT_EQ(b, 0u);
        EXPECT_EQ(config->kpoiFirmware, 0.0f);
        EXPECT_EQ(config->kpoi5Firmware, 0.0f);
        // The prefixes are the built-in ones.
        EXPECT_EQ(config->remoteFile, FirmwareConfig().remoteFile);
        EXPECT_EQ(config->zoKpoi5BouperFile, FirmwareConfig().zoKpoi5BouperFile);
    }
    // The paths are shared by the whole test process, so later tests need the earlier values back.
    gm::appDataDir = savedData;
    gm::tempDir = savedTemp;
}

} // namespace
