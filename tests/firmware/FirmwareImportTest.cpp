// Importing firmware packages: a good one replaces the library whatever its timestamp; a broken
// one leaves the installed library byte for byte and says why.
#include "FirmwareTestSupport.h"

#include "core/Globals.h"
#include "platform/LogCaptureSink.h"

namespace {

namespace fs = std::filesystem;
using fwtest::Entry;
using fwtest::LibraryFolders;
using fwtest::py;
using fwtest::snapshot;
using fwtest::writeZip;
using gm::FirmwareConfig;
using Status = FirmwareConfig::ImportResult::Status;

const std::string goodDocument = R"({"timestamp": 3, "remoteFirmware": 20240101})";

// An installed library of timestamp 5 with a classic remote firmware.
class FirmwareImport : public ::testing::Test {
protected:
    void SetUp() override {
        f.ship(R"({"timestamp": 1})");
        f.install({{"firmware.cfg", R"({"timestamp": 5, "zo2firmware": 20200101})"}, {"ctrl-app-v1.hex", "old"}});
        config = std::make_unique<FirmwareConfig>(f.folders());
        before = snapshot(f.data());
    }
    fs::path package(const std::vector<Entry>& entries, long declaredSize = -1) {
        const fs::path path = f.path("package.gfw");
        writeZip(path, entries, declaredSize);
        return path;
    }

    LibraryFolders f;
    std::unique_ptr<FirmwareConfig> config;
    std::map<std::string, std::string> before;
};

TEST_F(FirmwareImport, AGoodPackageReplacesTheFilesAndTheValuesEvenWhenItIsOlder) {
    platform::LogCaptureSink::Scope log;
    const auto result = config->importFirmware(
        package({{"firmware.cfg", py(goodDocument)}, {"ctrl-app-v2.hex", py("new\r\n")}, {"kpoi5-app_3.hex", py("k5")}}));
    EXPECT_EQ(result.status, Status::imported);
    EXPECT_EQ(result.timestamp, 3);
    EXPECT_EQ(snapshot(f.library()), (std::map<std::string, std::string>{
                                         {"firmware.cfg", goodDocument},
                                         {"ctrl-app-v2.hex", "new\r\n"},
                                         {"kpoi5-app_3.hex", "k5"}}));
    EXPECT_EQ(config->timestamp, 3);
    EXPECT_EQ(config->remoteFirmware, 20240101);
    EXPECT_EQ(config->zo2firmware, 20200101) << "an absent key keeps the previous package's value";
    EXPECT_EQ(config->loadRemoteFirmware(), "new\r\n");
    EXPECT_EQ(config->getAppFileName(8), "kpoi5-app_3.hex");
    EXPECT_EQ(gm::firmwarePackageText, "Firmware package: 3");
    EXPECT_TRUE(log->contains("Firmware package package.gfw loaded")) << log->text();
    // Only the library is in the data folder: nothing staged or moved aside stays.
    EXPECT_EQ(snapshot(f.data()).size(), 4u);
}

TEST_F(FirmwareImport, ABrokenPackageLeavesTheInstalledLibraryAndSaysWhy) {
    const std::string cfg = py(goodDocument);
    const struct {
        const char* what;
        std::function<fs::path()> make;
        std::string reason;
    } cases[] = {
        {"not a zip",
         [&] {
             lwtest::writeFile(f.path("package.gfw"), "PK\x03\x04 but nothing else");
             return f.path("package.gfw");
         },
         "the file is not a zip archive"},
        {"no firmware.cfg", [&] { return package({{"ctrl-app-v2.hex", py("new")}}); },
         "the package holds no firmware.cfg"},
        {"firmware.cfg in a folder",
         [&] { return package({{"sub/firmware.cfg", cfg}, {"ctrl-app-v2.hex", py("new")}}); },
         "the package holds no firmware.cfg"},
        {"document is an array", [&] { return package({{"firmware.cfg", py("[1, 2]")}}); },
         "its firmware.cfg is not a JSON object"},
        {"document is no JSON",
         [&] { return package({{"firmware.cfg", py(R"({"timestamp": )")}}); },
         "its firmware.cfg is not a JSON object"},
        {"an entry above the cap",
         [&] {
             return package({{"firmware.cfg", cfg}, {"big.hex", "b'\\0' * ((16 << 20) + 1)"}});
         },
         "the file big.hex is larger than 16 MB"},
        {"an entry that inflates beyond its declared size",
         [&] {
             return package({{"bomb.hex", "b'\\0' * (1 << 20)"}, {"firmware.cfg", cfg}}, 100);
         },
         "the file bomb.hex in the package is damaged"},
        {"a package above the cap",
         [&] {
             std::vector<Entry> entries = {{"firmware.cfg", cfg}};
             for (int i = 0; i < 5; ++i)
                 entries.push_back({"part" + std::to_string(i) + ".hex", "b'\\0' * (15 << 20)"});
             return package(entries);
         },
         "the package unpacks to more than 64 MB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path path = c.make();
        platform::LogCaptureSink::Scope log;
        const auto result = config->importFirmware(path);
        EXPECT_EQ(result.status, Status::failed);
        EXPECT_EQ(result.reason, c.reason);
        EXPECT_TRUE(log->contains("Firmware package package.gfw not imported: " + c.reason)) << log->text();
        EXPECT_EQ(snapshot(f.data()), before);
        EXPECT_EQ(config->timestamp, 5);
        EXPECT_EQ(config->zo2firmware, 20200101);
        EXPECT_EQ(config->loadRemoteFirmware(), "old");
    }
}

TEST_F(FirmwareImport, EntriesThatWouldLeaveTheFolderAreLeftOutOnceEach) {
    platform::LogCaptureSink::Scope log;
    const auto result = config->importFirmware(package({{"../escape.hex", py("x")},
                                                        {"/absolute.hex", py("x")},
                                                        {"sub/nested.hex", py("x")},
                                                        {"back\\slash.hex", py("x")},
                                                        {"control\x01.hex", py("x")},
                                                        {"..", py("x")},
                                                        {"firmware.cfg", py(goodDocument)},
                                                        {"ctrl-app-v2.hex", py("new")}}));
    EXPECT_EQ(result.status, Status::imported);
    EXPECT_EQ(snapshot(f.library()),
              (std::map<std::string, std::string>{{"firmware.cfg", goodDocument}, {"ctrl-app-v2.hex", "new"}}));
    EXPECT_FALSE(fs::exists(f.data() / "escape.hex"));
    EXPECT_FALSE(fs::exists(f.path("escape.hex")));
    for (const char* shown : {"../escape.hex", "/absolute.hex", "sub/nested.hex", "back\\\\slash.hex",
                              "control\\x01.hex"})
        EXPECT_EQ(log->count(std::string("Firmware package entry left out: ") + shown), 1u) << shown << log->text();
}

TEST_F(FirmwareImport, APathThatDoesNotExistChangesAndLogsNothing) {
    platform::LogCaptureSink::Scope log;
    const auto result = config->importFirmware(f.path("missing.gfw"));
    EXPECT_EQ(result.status, Status::missing);
    EXPECT_EQ(snapshot(f.data()), before);
    EXPECT_TRUE(log->entries().empty()) << log->text();
}

TEST_F(FirmwareImport, AnImportWhileAnUpdateUsesTheLibraryIsRefused) {
    const fs::path path = package({{"firmware.cfg", py(goodDocument)}});
    FirmwareConfig::Use use = config->holdUse();
    {
        FirmwareConfig::Use second = config->holdUse();
        FirmwareConfig::Use moved = std::move(use);
        use = std::move(moved);
    }
    EXPECT_TRUE(config->isInUse()) << "one hold is left";
    EXPECT_EQ(config->importFirmware(path).status, Status::inUse);
    EXPECT_EQ(snapshot(f.data()), before);
    use.release();
    EXPECT_FALSE(config->isInUse());
    EXPECT_EQ(config->importFirmware(path).status, Status::imported);
}

TEST(FirmwareImportWithoutFolder, ALibraryWithoutADataFolderRefusesPackages) {
    LibraryFolders f;
    writeZip(f.path("p.gfw"), {{"firmware.cfg", py(goodDocument)}});
    FirmwareConfig config;
    const auto result = config.importFirmware(f.path("p.gfw"));
    EXPECT_EQ(result.status, Status::failed);
    EXPECT_EQ(result.reason, "the application has no data folder");
    EXPECT_EQ(config.timestamp, 0);
}

} // namespace
