// Importing firmware packages: a good one replaces the library whatever its timestamp; a broken
// one leaves the installed library byte for byte and says why.
#include "FirmwareTestSupport.h"

#include "core/Globals.h"
#include "firmware/FirmwareImporter.h"
#include "platform/LogCaptureSink.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
using fwtest::Entry;
using fwtest::LibraryFolders;
using fwtest::py;
using fwtest::snapshot;
using fwtest::writeZip;
using gm::FirmwareConfig;
using Status = FirmwareConfig::ImportResult::Status;

// Older than the installed timestamp of 5 and without a zo2firmware key, so one document shows
// both that the age does not matter and what happens to a value it does not mention.
const std::string goodDocument = R"({"timestamp": 3, "remoteFirmware": 20240101})";

// An installed library of timestamp 5 with a classic remote firmware.
class FirmwareImport : public ::testing::Test {
protected:
    // The files have to be in place before the config is built on their folders. The snapshot is
    // taken last, so anything building the config does to the data folder belongs to the baseline
    // and is not blamed on an import.
    void SetUp() override {
        f.ship(R"({"timestamp": 1})");
        f.install({{"firmware.cfg", R"({"timestamp": 5, "zo2firmware": 20200101})"}, {"ctrl-app-v1.hex", "old"}});
        config = std::make_unique<FirmwareConfig>(f.folders());
        before = snapshot(f.data());
    }
    // Every call writes the same path, so the expected log lines can name package.gfw, but a test
    // can hold only one such package at a time. The file lies outside the data folder and does not
    // appear in the snapshots of it.
    fs::path package(const std::vector<Entry>& entries, long declaredSize = -1) {
        const fs::path path = f.path("package.gfw");
        writeZip(path, entries, declaredSize);
        return path;
    }

    // Declared before the config, so the folders are destroyed after the object that works on
    // them.
    LibraryFolders f;
    std::unique_ptr<FirmwareConfig> config;
    std::map<std::string, std::string> before;
};

TEST_F(FirmwareImport, AGoodPackageReplacesTheFilesAndTheValuesEvenWhenItIsOlder) {
    platform::LogCaptureSink::Scope log;
    // The line end in the hex file shows that the bytes are copied unchanged, with no conversion
    // of text.
    const auto result = config->importFirmware(
        package({{"firmware.cfg", py(goodDocument)}, {"ctrl-app-v2.hex", py("new\r\n")}, {"kpoi5-app_3.hex", py("k5")}}));
    EXPECT_EQ(result.status, Status::imported);
    EXPECT_EQ(result.timestamp, 3);
    // The set of files is replaced and not merged: the installed ctrl-app-v1.hex has to be gone,
    // although the package has no file of that name.
    EXPECT_EQ(snapshot(f.library()), (std::map<std::string, std::string>{
                                         {"firmware.cfg", goodDocument},
                                         {"ctrl-app-v2.hex", "new\r\n"},
                                         {"kpoi5-app_3.hex", "k5"}}));
    // The same config object takes over the new values at once, without being built again. The
    // 20200101 below outlives the file it was read from.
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
    // Each case builds its package only when the loop reaches it. All of them write to the same
    // path, so building them in advance would leave just the last one.
    const struct {
        const char* what;
        std::function<fs::path()> make;
        std::string reason;
    } cases[] = {
        {"not a zip",
         [&] {
             // Starts with the signature of a zip entry, so looking at the first four bytes alone
             // would take it for an archive.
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
             // The content of an entry is a Python expression, so the script makes the large data
             // and this test does not hold it. The size is one byte above the cap of 16 MB for a
             // single file.
             return package({{"firmware.cfg", cfg}, {"big.hex", "b'\\0' * ((16 << 20) + 1)"}});
         },
         "the file big.hex is larger than 16 MB"},
        {"an entry that inflates beyond its declared size",
         [&] {
             // 1 MB of zeros whose entry declares 100 bytes. The declared size would pass the
             // caps, so the reader has to hold the inflated data against it.
             return package({{"bomb.hex", "b'\\0' * (1 << 20)"}, {"firmware.cfg", cfg}}, 100);
         },
         "the file bomb.hex in the package is damaged"},
        {"a package above the cap",
         [&] {
             // Each part stays below the 16 MB allowed for one file, so only the sum can stop the
             // package: four parts make 60 MB and the fifth brings it to 75 MB.
             std::vector<Entry> entries = {{"firmware.cfg", cfg}};
             for (int i = 0; i < 5; ++i)
                 entries.push_back({"part" + std::to_string(i) + ".hex", "b'\\0' * (15 << 20)"});
             return package(entries);
         },
         "the package unpacks to more than 64 MB"},
        // 7.7 KB that inflate to 7.8 MB of JSON, 3.9 million values.
        {"firmware.cfg an array of 3.9 million zeros",
         [&] { return package({{"firmware.cfg", "b'[' + b'0,' * 3899999 + b'0]'"}}); },
         "its firmware.cfg is larger than 64 KB"},
        {"firmware.cfg of more values than a library reads",
         [&] {
             // 300 short keys take only about 3 KB, far below the 64 KB cap, so the number of
             // values is what gets refused.
             return package({{"firmware.cfg", "b'{' + b','.join(b'\"k%d\": 0' % i for i in range(300)) + b'}'"}});
         },
         "its firmware.cfg holds more than 256 values"},
        {"65,000 empty entries",
         [&] {
             // Written by a script of its own, which loops in Python instead of taking 65,000
             // entries from the test. It uses the usual package path because the loop below
             // expects that name in the log.
             const fs::path path = f.path("package.gfw");
             const std::string script = "import sys, zipfile\n"
                                        "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n"
                                        "for i in range(65000): z.writestr('e%d.hex' % i, b'')\n"
                                        "z.writestr('firmware.cfg', b'{}')\n"
                                        "z.close()\n";
             lwtest::writeFile(f.path("entries.py"), script);
             std::string output;
             EXPECT_EQ(lwtest::runCommand("python3 '" + f.path("entries.py").string() + "' '" + path.string() + "'",
                                          &output),
                       0)
                 << output;
             return path;
         },
         "the package holds more than 64 entries"},
        {"65 entries",
         [&] {
             // firmware.cfg and 64 hex files make 65 entries, one above the limit. The package of
             // exactly the permitted number is imported in a test further down.
             std::vector<Entry> entries = {{"firmware.cfg", cfg}};
             for (int i = 0; i < 64; ++i)
                 entries.push_back({"ctrl-app-v" + std::to_string(i) + ".hex", py("x")});
             return package(entries);
         },
         "the package holds more than 64 entries"},
    };
    // All cases run against one config and one installed library, so each also shows that the
    // failures before it left nothing behind. The trace names the case, since the expectations are
    // the same lines for all.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path path = c.make();
        // Opened after the package is made, so the log holds only what the import itself writes.
        platform::LogCaptureSink::Scope log;
        const auto result = config->importFirmware(path);
        EXPECT_EQ(result.status, Status::failed);
        EXPECT_EQ(result.reason, c.reason);
        EXPECT_TRUE(log->contains("Firmware package package.gfw not imported: " + c.reason)) << log->text();
        // The whole data folder is compared and not just the library, so a staging folder left by
        // a failed import fails here too. The values in memory are checked separately below,
        // because they could change without any file changing.
        EXPECT_EQ(snapshot(f.data()), before);
        EXPECT_EQ(config->timestamp, 5);
        EXPECT_EQ(config->zo2firmware, 20200101);
        EXPECT_EQ(config->loadRemoteFirmware(), "old");
    }
}

TEST_F(FirmwareImport, EntriesThatWouldLeaveTheFolderAreLeftOutOnceEach) {
    // Bad names do not fail the package: the entries are skipped and the good ones still imported.
    // They cover parent folders, an absolute path, a subfolder, a backslash, a control character
    // and a bare parent name.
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
    // These are the places one and two levels above the library, where the entry with the parent
    // folder in its name could have landed.
    EXPECT_FALSE(fs::exists(f.data() / "escape.hex"));
    EXPECT_FALSE(fs::exists(f.path("escape.hex")));
    // The log shows the names escaped: the backslash is doubled and the control character is
    // written out as text, so a name from a package cannot put raw control bytes into the log. The
    // count of 1 rules out a second report of the same entry.
    for (const char* shown : {"../escape.hex", "/absolute.hex", "sub/nested.hex", "back\\\\slash.hex",
                              "control\\x01.hex"})
        EXPECT_EQ(log->count(std::string("Firmware package entry left out: ") + shown), 1u) << shown << log->text();
}

TEST_F(FirmwareImport, APathThatDoesNotExistChangesAndLogsNothing) {
    platform::LogCaptureSink::Scope log;
    // A missing path has a status of its own, apart from failed, and gives no log entry, unlike
    // the broken packages above.
    const auto result = config->importFirmware(f.path("missing.gfw"));
    EXPECT_EQ(result.status, Status::missing);
    EXPECT_EQ(snapshot(f.data()), before);
    EXPECT_TRUE(log->entries().empty()) << log->text();
}

TEST_F(FirmwareImport, AnImportWhileAnUpdateUsesTheLibraryIsRefused) {
    const fs::path path = package({{"firmware.cfg", py(goodDocument)}});
    // Uses are counted. The inner block takes a second one and moves the first away and back, so
    // when it ends only the second may be given up: the count goes 1, 2, 1. If a moved-from use
    // also released, the library would look free while still held.
    FirmwareConfig::Use use = config->holdUse();
    {
        FirmwareConfig::Use second = config->holdUse();
        FirmwareConfig::Use moved = std::move(use);
        use = std::move(moved);
    }
    EXPECT_TRUE(config->isInUse()) << "one hold is left";
    EXPECT_EQ(config->importFirmware(path).status, Status::inUse);
    EXPECT_EQ(snapshot(f.data()), before);
    // The same package is accepted once the last use is released, so the refusal changed neither
    // the package nor the config.
    use.release();
    EXPECT_FALSE(config->isInUse());
    EXPECT_EQ(config->importFirmware(path).status, Status::imported);
}

TEST_F(FirmwareImport, APackageOfAsManyEntriesAsALibraryTakesIsImported) {
    std::vector<Entry> entries = {{"firmware.cfg", py(goodDocument)}};
    // Starts at 1 because firmware.cfg is already one of the entries. With a maximum of 64 this
    // adds 63 hex files, numbered 101 to 163; the offset of 100 keeps all numbers at three digits,
    // so sorting by text or by number finds the same last one.
    for (size_t i = 1; i < FirmwareConfig::maxPackageEntries; ++i)
        entries.push_back({"ctrl-app-v" + std::to_string(100 + i) + ".hex", py("x")});
    const auto result = config->importFirmware(package(entries));
    EXPECT_EQ(result.status, Status::imported) << result.reason;
    EXPECT_EQ(snapshot(f.library()).size(), FirmwareConfig::maxPackageEntries);
    EXPECT_EQ(config->getRemoteFileName(), "ctrl-app-v163.hex");
}

// The package comes through a named pipe that nobody writes yet: unpacking it waits until the
// test writes it, while the caller's frames go on, and the next package waits its turn.
TEST_F(FirmwareImport, PackagesAreUnpackedOnAWorkerWhileTheCallerGoesOn) {
    auto shared = std::make_shared<FirmwareConfig>(f.folders());
    // Declared before the importer, whose callback refers to it, so it is destroyed after the
    // importer.
    std::vector<FirmwareConfig::ImportResult> shown;
    gm::FirmwareImporter importer(shared, [&](const FirmwareConfig::ImportResult& r) { shown.push_back(r); });
    const fs::path pipe = f.path("slow.gfw");
    // Opening a named pipe for reading blocks until some process opens it for writing. That holds
    // the worker inside the first package for as long as the test wants, without relying on
    // timing.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const fs::path good = package({{"firmware.cfg", py(goodDocument)}, {"ctrl-app-v2.hex", py("new")}});

    importer.request(pipe);
    importer.request(good);
    // update() must return at once while the worker is blocked; if it waited for the package, this
    // loop would never end, as the pipe is written only further down.
    for (int frame = 0; frame < 5; ++frame) {
        importer.update();
        EXPECT_TRUE(importer.isBusy());
        EXPECT_TRUE(shown.empty());
    }
    EXPECT_EQ(shared->loadRemoteFirmware(), "old") << "the library stays while a package is unpacked";

    // The pipe opens for writing once the worker has opened its end for reading.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(lwtest::hangSeconds);
    // With O_NONBLOCK, opening a pipe for writing fails while nobody has it open for reading, so
    // the loop retries until the worker arrives. A blocking open would hang the test if the worker
    // never came, whereas this one gives up at the deadline.
    int writer = -1;
    while (writer < 0 && std::chrono::steady_clock::now() < deadline) {
        writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer < 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_GE(writer, 0) << "the worker never opened the package";
    const std::string bytes = "not a zip archive";
    // The few bytes fit into the pipe's buffer, so the write completes in one call. Closing the
    // pipe right after it gives the worker its end of file, without which it could go on waiting
    // for more data.
    EXPECT_EQ(::write(writer, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    ::close(writer);
    // Results reach the callback through update(), so it has to be called on while waiting. The
    // deadline is the one set before the pipe was opened and covers both packages.
    while (shown.size() < 2 && std::chrono::steady_clock::now() < deadline) {
        importer.update();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Fatal, because the lines below index both results. They arrive in the order of the requests,
    // and the failure of the first does not keep the second from being imported.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].status, Status::failed);
    EXPECT_EQ(shown[0].reason, "the file is not a zip archive");
    EXPECT_EQ(shown[1].status, Status::imported);
    EXPECT_EQ(shown[1].timestamp, 3);
    EXPECT_FALSE(importer.isBusy());
    EXPECT_EQ(shared->loadRemoteFirmware(), "new");
}

TEST(FirmwareImportWithoutFolder, ALibraryWithoutADataFolderRefusesPackages) {
    LibraryFolders f;
    writeZip(f.path("p.gfw"), {{"firmware.cfg", py(goodDocument)}});
    // Built without folders, so there is nowhere to put a library. The package itself is good,
    // which leaves the missing data folder as the only reason to refuse it.
    FirmwareConfig config;
    const auto result = config.importFirmware(f.path("p.gfw"));
    EXPECT_EQ(result.status, Status::failed);
    EXPECT_EQ(result.reason, "the application has no data folder");
    EXPECT_EQ(config.timestamp, 0);
}

} // namespace
