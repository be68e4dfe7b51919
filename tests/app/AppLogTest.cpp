/*
 * Checks how log files are named, created, shared and pruned, on real files in temporary folders.
 * Most tests fill a folder with made-up log names, run the pruning directly or through makeLog,
 * and compare what is left by name. Age is told by the name and not by the file's time, so the
 * names' sort order carries the expected results.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "app/AppLog.h"
#include "core/Globals.h"
#include "platform/LogCaptureSink.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using namespace gm;

namespace {

std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.insert(e.path().filename().string());
    return names;
}

// Zero padding makes text order equal time order: day 2 gives "02", which sorts before "12". Hour
// and minute are fixed, so day and second alone decide the order.
std::string logName(int day, int second) {
    char name[64];
    std::snprintf(name, sizeof name, "Lumaweave.2020.01.%02d-10.00-%02d.log", day, second);
    return name;
}

// Detaches the sink at the end of the test, so later tests do not write into its folder.
struct SinkGuard {
    std::shared_ptr<platform::LogFileSink> sink;
    // Runs on a failed ASSERT too, since that returns from the test. The sink is null when makeLog
    // failed or the test has already let go of it.
    ~SinkGuard() {
        if (sink)
            platform::Log::removeSink(sink);
    }
};

} // namespace

TEST(AppLog, RecognisesOnlyItsOwnFileNames) {
    const struct {
        const char* name;
        bool own;
    } cases[] = {
        {"Lumaweave.2024.05.01-13.45-10.log", true},
        {"Lumaweave.1999.12.31-23.59-59.log", true},
        {"readme.txt", false},
        {"Lumaweave.2024.05.01-13.45-10.log.bak", false},
        {"lumaweave.2024.05.01-13.45-10.log", false},
        {"Lumaweave.2024.05.01-13.45-1x.log", false},
        {"Lumaweave.2024.05.01 13.45-10.log", false},
        {"Lumaweave.2024.05.01-13.45-10.LOG", false},
        {"Lumaweave.24.05.01-13.45-10.log", false},
        {"ZZZ.log", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isLogFileName(c.name), c.own) << c.name;
}

TEST(AppLog, PruningKeepsTheNewestOwnFilesAndEverythingElse) {
    lwtest::TempDir dir;
    // Twelve log files, named out of order on disk, and files the program did not write.
    for (int i : {3, 1, 12, 7, 2, 5, 4, 6, 8, 9, 11, 10})
        lwtest::writeFile(dir / logName(i, 0), "log");
    // Three of these end in .log and one of them also begins like a real log, so neither the
    // ending nor the prefix alone may mark a file for removal.
    const std::set<std::string> foreign = {"readme.txt", "zzz-notes.log", "Lumaweave.old.log", "ZZZ.log"};
    for (const std::string& name : foreign)
        lwtest::writeFile(dir / name, "mine");
    fs::create_directory(dir / logName(0, 1)); // a folder with a log's name is no log file

    // The capture has to be in place before the pruning, whose removal messages are counted below.
    platform::LogCaptureSink::Scope log;
    pruneLogFiles(dir.path(), 10);

    std::set<std::string> expected = foreign;
    expected.insert(logName(0, 1));
    // Twelve logs less the ten kept leaves days 3 to 12; days 1 and 2 go, although day 1 was not
    // the first one written. The folder sorts before them all and must neither be removed nor take
    // up one of the ten places.
    for (int i = 3; i <= 12; ++i)
        expected.insert(logName(i, 0));
    EXPECT_EQ(namesIn(dir.path()), expected);
    EXPECT_EQ(log->count(" removed"), 2u) << log->text();
    EXPECT_TRUE(log->contains((dir / logName(1, 0)).string() + " removed"));
    EXPECT_TRUE(log->contains((dir / logName(2, 0)).string() + " removed"));
}

TEST(AppLog, PruningCountsTable) {
    // The rows cover an empty folder, one below, exactly at and one above the limit, many files,
    // and a limit of 0, which removes every log.
    const struct {
        int files;
        std::size_t keep;
        std::size_t left;
    } cases[] = {{0, 10, 0}, {9, 10, 9}, {10, 10, 10}, {11, 10, 10}, {25, 10, 10}, {3, 0, 0}};
    for (const auto& c : cases) {
        lwtest::TempDir dir;
        for (int i = 1; i <= c.files; ++i)
            lwtest::writeFile(dir / logName(1 + i / 60, i % 60), "log");
        pruneLogFiles(dir.path(), c.keep);
        EXPECT_EQ(namesIn(dir.path()).size(), c.left) << c.files << " files, keep " << c.keep;
        // The ones left are the greatest names.
        for (int i = c.files; i > c.files - int(c.left); --i)
            EXPECT_TRUE(fs::exists(dir / logName(1 + i / 60, i % 60))) << i;
    }
}

TEST(AppLog, TheCurrentFileStaysEvenWhenOlderNamesSortAfterIt) {
    lwtest::TempDir dir;
    // Files from a clock that ran ahead sort after the one being written.
    for (int i = 1; i <= 12; ++i)
        lwtest::writeFile(dir / ("Lumaweave.2099.01.01-00.00-" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".log"), "x");
    // By name this is the oldest of thirteen files, so pruning by name alone would delete it
    // first. Passing it as the third argument exempts it.
    const fs::path current = dir / logName(1, 0);
    lwtest::writeFile(current, "now");
    pruneLogFiles(dir.path(), 10, current);
    EXPECT_TRUE(fs::exists(current));
    // The current file counts toward the ten: it stays with the nine greatest others, 04 to 12,
    // and 01 to 03 are removed.
    EXPECT_EQ(namesIn(dir.path()).size(), 10u);
    EXPECT_FALSE(fs::exists(dir / "Lumaweave.2099.01.01-00.00-03.log"));
    EXPECT_TRUE(fs::exists(dir / "Lumaweave.2099.01.01-00.00-04.log"));
}

TEST(AppLog, MakeLogWritesIntoTheLogsFolderAndPrunes) {
    lwtest::ScopedHome home;
    appDataDir = home.home() / "data";
    // The data folder does not exist yet, as on a first start.
    SinkGuard guard;
    guard.sink = makeLog();
    // The global is reset before the first ASSERT, so a failure here cannot leave the path set for
    // later tests. The second start below passes its folder explicitly.
    appDataDir.clear();
    ASSERT_TRUE(guard.sink);
    const fs::path folder = home.home() / "data" / "logs";
    const fs::path current = guard.sink->currentPath();
    ASSERT_EQ(current.parent_path(), folder);
    EXPECT_TRUE(isLogFileName(current.filename().string())) << current;
    const std::string text = lwtest::readFile(current);
    EXPECT_NE(text.find("|info   | "), std::string::npos) << text;
    EXPECT_NE(text.find("Logging begin\n"), std::string::npos) << text;

    // A second start finds eleven older logs and a note; ten logs stay, the note too.
    platform::Log::removeSink(guard.sink);
    guard.sink.reset();
    // Without the first start's file, the second start meets exactly the eleven old logs written
    // next.
    fs::remove(current);
    for (int i = 1; i <= 11; ++i)
        lwtest::writeFile(folder / logName(1, i), "old");
    lwtest::writeFile(folder / "readme.txt", "note");
    guard.sink = makeLog(folder);
    ASSERT_TRUE(guard.sink);
    std::set<std::string> names = namesIn(folder);
    // Eleven old logs and the new one make twelve; seconds 01 and 02 are pruned, leaving ten logs
    // plus the note.
    EXPECT_EQ(names.size(), 11u);
    EXPECT_TRUE(names.count("readme.txt"));
    EXPECT_TRUE(names.count(guard.sink->currentPath().filename().string()));
    EXPECT_FALSE(names.count(logName(1, 1)));
    EXPECT_FALSE(names.count(logName(1, 2)));
    EXPECT_TRUE(names.count(logName(1, 3)));
}

TEST(AppLog, TwoStartsInTheSameSecondAppendToOneFile) {
    lwtest::TempDir dir;
    const auto second = std::chrono::system_clock::from_time_t(1700000000);
    fs::path paths[2];
    const char* texts[2] = {"first start", "second start"};
    for (int run = 0; run < 2; ++run) {
        // Each pass builds its own sink and destroys it at the end, so the second one finds the
        // file already there and must append to it.
        platform::LogFileSink sink(dir.path(), logFilePattern);
        platform::LogEntry entry;
        entry.text = texts[run];
        // The entries are 0 and 300 ms past a whole second, so both fall within the same one, and
        // the file name is no finer than seconds.
        entry.time = second + std::chrono::milliseconds(300 * run);
        sink.write(entry, platform::Log::formatLine(entry));
        paths[run] = sink.currentPath();
    }
    EXPECT_EQ(paths[0], paths[1]);
    EXPECT_TRUE(isLogFileName(paths[0].filename().string())) << paths[0];
    const std::string text = lwtest::readFile(paths[0]);
    ASSERT_NE(text.find("first start"), std::string::npos) << text;
    EXPECT_LT(text.find("first start"), text.find("second start")) << text;
}

TEST(AppLog, AnUnusableFolderLeavesTheProgramWithoutALogFile) {
    lwtest::TempDir dir;
    // A regular file already holds the path, so no folder can be created there; makeLog must
    // report this with a null sink.
    lwtest::writeFile(dir / "logs", "a file where the folder should be");
    EXPECT_EQ(makeLog(dir / "logs"), nullptr);
}
