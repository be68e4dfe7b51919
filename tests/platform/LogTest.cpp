/*
 * Checks the log from the layout of one line up to files that rotate, share threads and stay under
 * a size limit. Entries are either built by hand with a fixed time, formatted and handed to a
 * sink, or logged through the macros, which pass them to the sinks registered with Log. Registered
 * sinks and the minimum level are shared by the whole process, so tests that change them put them
 * back. The file tests work in temporary folders and compare the bytes found on disk.
 */
#include "platform/JsonTree.h"
#include "platform/Log.h"
#include "platform/LogCaptureSink.h"
#include "platform/LogConsoleSink.h"
#include "platform/LogFileSink.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <ctime>
#include <regex>
#include <thread>

namespace fs = std::filesystem;
using platform::Log;
using platform::LogEntry;
using platform::LogLevel;

namespace {

// Goes through local time because the expected lines and file names show the local clock, whatever
// zone the tests run in. The C structure counts years from 1900 and months from 0.
std::chrono::system_clock::time_point localTime(int year, int month, int day, int hour, int minute, int second) {
    std::tm tm {};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // A negative value lets mktime find out whether summer time applies. With 0, a May time in a
    // zone with summer time would come out an hour late, 13:45 as 14:45.
    tm.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

// Function and line are fixed, so every line formatted from such an entry reads "gm::Foo::bar[42]"
// before its text.
LogEntry entryAt(std::chrono::system_clock::time_point time, const std::string& text,
                 LogLevel level = LogLevel::Info) {
    LogEntry e;
    e.level = level;
    e.function = "gm::Foo::bar";
    e.line = 42;
    e.text = text;
    e.time = time;
    return e;
}

// Returns the lines without their line ends. A last piece with no line end is left out and fails
// the check below, while an empty text gives an empty list without a failure.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0, end;
    while ((end = text.find('\n', start)) != std::string::npos) {
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    EXPECT_EQ(start, text.size()) << "text does not end with a line end";
    return lines;
}

// Takes the console sink away for a test that logs a lot, and puts one back after it.
struct QuietConsole {
    // Removes every registered sink, not just the console's, so a test has to create this object
    // before adding a sink of its own.
    QuietConsole() { Log::removeAllSinks(); }
    ~QuietConsole() {
        // Clearing again first drops a sink the test left behind, so exactly one console sink is
        // registered afterwards.
        Log::removeAllSinks();
        Log::addSink(std::make_shared<platform::LogConsoleSink>());
    }
};

} // namespace

// The level names are padded to seven characters, the length of "verbose" and "warning", so the
// times line up in one column.
TEST(Log, LineLayoutPerLevel) {
    const auto t = localTime(2024, 5, 1, 13, 45, 10);
    const std::pair<LogLevel, const char*> cases[] = {
        {LogLevel::Verbose, "|verbose|"}, {LogLevel::Debug, "|debug  |"}, {LogLevel::Info, "|info   |"},
        {LogLevel::Warning, "|warning|"}, {LogLevel::Error, "|error  |"}, {LogLevel::Fatal, "|fatal  |"},
    };
    for (const auto& [level, tag] : cases)
        EXPECT_EQ(Log::formatLine(entryAt(t, "Logging begin", level)),
                  std::string(tag) + " 2024-05-01.13:45:10 gm::Foo::bar[42] Logging begin\n");
    // The continuation mark puts the rest of the text under the level column.
    EXPECT_EQ(Log::formatLine(entryAt(t, "tmpDir: \n|       | /tmp/VUZabc")),
              "|info   | 2024-05-01.13:45:10 gm::Foo::bar[42] tmpDir: \n|       | /tmp/VUZabc\n");
}

TEST(Log, FunctionNamesFromSignatures) {
    // The first '(' does not have to open the parameters: in "std::function<void(int)> gm::g()" it
    // sits inside the return type, and in operator() it belongs to the name. Spaces inside
    // template arguments do not separate the return type from the name either, and a lambda is
    // reported under the function that holds it.
    const std::pair<const char*, const char*> cases[] = {
        {"void gm::Foo::bar(int)", "gm::Foo::bar"},
        {"int main(int, char**)", "main"},
        {"gm::Foo::Foo()", "gm::Foo::Foo"},
        {"static void gm::Foo::baz(const std::string&)", "gm::Foo::baz"},
        {"std::vector<std::pair<int, int> > gm::f(std::map<int, int>) const", "gm::f"},
        {"std::function<void(int)> gm::g()", "gm::g"},
        {"gm::Foo::bar(int)::<lambda()>", "gm::Foo::bar"},
        {"bool gm::Foo::operator<(const gm::Foo&) const", "gm::Foo::operator<"},
        {"void gm::Foo::operator()(int)", "gm::Foo::operator()"},
        {"T gm::get(const platform::JsonTree&) [with T = int]", "gm::get"},
        {"void {anonymous}::helper()", "{anonymous}::helper"},
    };
    for (const auto& [pretty, name] : cases)
        EXPECT_EQ(Log::functionName(pretty), name) << pretty;
}

TEST(Log, MacrosCaptureFunctionLineAndStreamedText) {
    // Entries are read through this scope object, so it has to live until the last check.
    platform::LogCaptureSink::Scope capture;
    int x = 7;
    LW_LOG_W("value " << x << " of " << 2.5);
    // Points at the line directly above, so nothing may be put between the two.
    const int line = __LINE__ - 1;
    LW_LOG_I("second");
    auto entries = capture->entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].level, LogLevel::Warning);
    EXPECT_EQ(entries[0].text, "value 7 of 2.5");
    EXPECT_EQ(entries[0].line, line);
    // GoogleTest builds this class name from the names of the suite and the test. Renaming the
    // test means changing it here and in the pattern below.
    EXPECT_EQ(entries[0].function, "Log_MacrosCaptureFunctionLineAndStreamedText_Test::TestBody");
    // The time is the real one and cannot be compared as fixed text. The pattern must cover the
    // whole line including its line end.
    EXPECT_TRUE(std::regex_match(capture->lines()[0],
                                 std::regex(R"(\|warning\| \d{4}-\d\d-\d\d\.\d\d:\d\d:\d\d )"
                                            R"(Log_MacrosCaptureFunctionLineAndStreamedText_Test::TestBody\[\d+\] )"
                                            R"(value 7 of 2\.5\n)")));
    EXPECT_TRUE(capture->contains("second"));
    EXPECT_EQ(capture->count("e"), 2u);
}

TEST(Log, MinimumLevelDropsLowerEntriesWithoutBuildingThem) {
    platform::LogCaptureSink::Scope capture;
    Log::setMinimumLevel(LogLevel::Info);
    int built = 0;
    // Counts how often a log statement evaluates its text. The debug statement is below the
    // minimum and must skip that work, which leaves the count at 1.
    auto text = [&] { ++built; return "x"; };
    LW_LOG_D(text());
    LW_LOG_E(text());
    // Reset before the checks, because a failing ASSERT leaves the test at once and the raised
    // minimum would stay in force for later tests.
    Log::setMinimumLevel(LogLevel::Verbose);
    EXPECT_EQ(built, 1);
    ASSERT_EQ(capture->entries().size(), 1u);
    EXPECT_EQ(capture->entries()[0].level, LogLevel::Error);
}

TEST(Log, FailureTextNamesTheExceptionType) {
    try {
        platform::JsonTree().getChild("r");
    } catch (const std::exception& e) {
        // The type named is that of the object thrown, although the handler holds it as a plain
        // std::exception.
        EXPECT_EQ(platform::failureText("Failed to load project.", e),
                  std::string("Failed to load project., exception type: platform::JsonTree::ExcChildNotFound, what: ") +
                      e.what());
    }
    try {
        throw std::runtime_error("disk full");
    } catch (...) {
        // This variant gets no exception passed and takes the one being handled, so it has to be
        // called inside a catch block.
        EXPECT_EQ(platform::currentFailureText("Failed to save."),
                  "Failed to save., exception type: std::runtime_error, what: disk full");
    }
    try {
        throw 5;
    } catch (...) {
        // An int has no what(), so the type is still named and the text after "what: " stays
        // empty.
        EXPECT_EQ(platform::currentFailureText("Oops"), "Oops, exception type: int, what: ");
    }
    platform::LogCaptureSink::Scope capture;
    try {
        throw std::invalid_argument("Period must be >= 24.");
    } catch (const std::exception& e) {
        LW_LOG_EXC("Bad period", e);
    }
    EXPECT_TRUE(capture->contains("Bad period, exception type: std::invalid_argument, what: Period must be >= 24."));
}

TEST(LogFileSink, NamesFilesByOpeningTimeAndRotatesAtNewDay) {
    lwtest::TempDir dir;
    const fs::path folder = dir / "Lumaweave3" / "logs"; // does not exist yet
    {
        platform::LogFileSink sink(folder);
        // No file is open before the first write, since its name comes from the time of the first
        // entry.
        EXPECT_TRUE(sink.currentPath().empty());
        auto first = entryAt(localTime(2024, 5, 1, 23, 59, 58), "Logging begin");
        sink.write(first, Log::formatLine(first));
        // A second later, but on the same date, so the line goes into the file already open.
        auto second = entryAt(localTime(2024, 5, 1, 23, 59, 59), "files: \n|       | /a", LogLevel::Warning);
        sink.write(second, Log::formatLine(second));
        EXPECT_EQ(sink.currentPath(), folder / "Lumaweave.2024.05.01-23.59-58.log");
        // The date of the entry decides, not the time passed: two seconds after the last entry a
        // new file begins, named after this entry.
        auto nextDay = entryAt(localTime(2024, 5, 2, 0, 0, 1), "after midnight", LogLevel::Error);
        sink.write(nextDay, Log::formatLine(nextDay));
        EXPECT_EQ(sink.currentPath(), folder / "Lumaweave.2024.05.02-00.00-01.log");
    }
    EXPECT_EQ(lwtest::readFile(folder / "Lumaweave.2024.05.01-23.59-58.log"),
              "|info   | 2024-05-01.23:59:58 gm::Foo::bar[42] Logging begin\n"
              "|warning| 2024-05-01.23:59:59 gm::Foo::bar[42] files: \n"
              "|       | /a\n");
    EXPECT_EQ(lwtest::readFile(folder / "Lumaweave.2024.05.02-00.00-01.log"),
              "|error  | 2024-05-02.00:00:01 gm::Foo::bar[42] after midnight\n");

    // A second run within the same second appends to the same file.
    platform::LogFileSink again(folder);
    // This entry has the same time as the one that opened the second file, so the name comes out
    // equal and the existing content must survive.
    auto line = entryAt(localTime(2024, 5, 2, 0, 0, 1), "second run");
    again.write(line, Log::formatLine(line));
    // The sink is still open here, so a line has to be in the file by the time write returns.
    EXPECT_EQ(lwtest::readFile(folder / "Lumaweave.2024.05.02-00.00-01.log"),
              "|error  | 2024-05-02.00:00:01 gm::Foo::bar[42] after midnight\n"
              "|info   | 2024-05-02.00:00:01 gm::Foo::bar[42] second run\n");
}

TEST(LogFileSink, UnwritableFolderLosesLinesButRecoversLater) {
    lwtest::TempDir dir;
    const fs::path blocker = dir / "logs";
    // A plain file in the folder's place makes creating the folder fail even for a user whose
    // rights would override a read-only folder.
    lwtest::writeFile(blocker, "a file where the folder should be");
    platform::LogFileSink sink(blocker);
    auto e = entryAt(localTime(2024, 5, 1, 10, 0, 0), "lost");
    sink.write(e, Log::formatLine(e));
    // The failed write throws nothing and leaves no path behind, so the next write starts afresh.
    EXPECT_TRUE(sink.currentPath().empty());
    fs::remove(blocker);
    // The file is named after this entry at 10:00:05, not after the lost one at 10:00:00.
    auto later = entryAt(localTime(2024, 5, 1, 10, 0, 5), "kept");
    sink.write(later, Log::formatLine(later));
    EXPECT_EQ(lwtest::readFile(blocker / "Lumaweave.2024.05.01-10.00-05.log"),
              "|info   | 2024-05-01.10:00:05 gm::Foo::bar[42] kept\n");
}

TEST(LogFileSink, TwoThreadsLoggingAtOnceWriteWholeLines) {
    QuietConsole quiet;
    lwtest::TempDir dir;
    auto sink = std::make_shared<platform::LogFileSink>(dir / "logs");
    Log::addSink(sink);
    const int perThread = 400;
    auto body = [&](char tag) {
        // The filler repeats the thread's letter 200 times, so a line pieced together from both
        // threads would not match the pattern below.
        for (int i = 0; i < perThread; ++i)
            LW_LOG_I("[thread: " << tag << "] entry " << i << ' ' << std::string(200, tag));
    };
    std::thread a(body, 'a'), b(body, 'b');
    a.join();
    b.join();
    // Taken out of Log before the file is read. The shared pointer held here keeps the sink alive
    // for currentPath.
    Log::removeSink(sink);

    const fs::path path = sink->currentPath();
    EXPECT_TRUE(std::regex_match(path.filename().string(),
                                 std::regex(R"(Lumaweave\.\d{4}\.\d\d\.\d\d-\d\d\.\d\d-\d\d\.log)")));
    const std::regex lineForm(R"(\|info   \| \d{4}-\d\d-\d\d\.\d\d:\d\d:\d\d \S+\[\d+\] \[thread: ([ab])\] entry (\d+) ([ab]{200}))");
    // Holds the next entry number due from thread a and thread b. The threads may interleave
    // freely, but each must count up from 0 without a gap, and ending at perThread shows that no
    // line was lost.
    int next[2] = {0, 0};
    for (const std::string& line : splitLines(lwtest::readFile(path))) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, lineForm)) << line;
        const char tag = m[1].str()[0];
        EXPECT_EQ(m[3].str(), std::string(200, tag));
        // Each thread's lines keep their order.
        EXPECT_EQ(std::stoi(m[2].str()), next[tag - 'a']++);
    }
    EXPECT_EQ(next[0], perThread);
    EXPECT_EQ(next[1], perThread);
}

TEST(LogFileSink, AFileStaysWithinItsLimitKeepingTheStartAndTheNewestLines) {
    lwtest::TempDir dir;
    const std::uintmax_t limit = 8192;
    const fs::path folder = dir / "logs";
    const auto time = localTime(2024, 5, 1, 10, 0, 0);
    // A file of that name from an earlier run, already past the limit: it is cut too.
    fs::create_directories(folder);
    const fs::path path = folder / "Lumaweave.2024.05.01-10.00-00.log";
    // These 300 lines come to 17590 bytes, more than twice the limit.
    std::string earlier;
    for (int i = 0; i < 300; ++i)
        earlier += Log::formatLine(entryAt(time, "earlier " + std::to_string(i)));
    lwtest::writeFile(path, earlier);

    // The entries below have the time 10:00:00, so this pattern gives the name of the file written
    // above and the sink continues it.
    platform::LogFileSink sink(folder, "Lumaweave.%Y.%m.%d-%H.%M-%S.log", limit);
    EXPECT_EQ(sink.maxFileBytes(), limit);
    const int count = 2000;
    for (int i = 0; i < count; ++i) {
        // The filler runs from 0 to 89 characters, so lines differ in length and a cut does not
        // keep falling on the same spot.
        auto e = entryAt(time, "line " + std::to_string(i) + ' ' + std::string(size_t(i % 90), 'x'));
        sink.write(e, Log::formatLine(e));
        // Checked after each write, as the limit must hold at every moment. The first write
        // already has to shrink the earlier file.
        ASSERT_LE(fs::file_size(path), limit) << "after line " << i;
    }
    // The 2000 lines add up to about 203,000 bytes, some 24 times the limit, so the file must be
    // cut again and again.
    EXPECT_GE(sink.trimCount(), 10);

    const std::vector<std::string> lines = splitLines(lwtest::readFile(path));
    ASSERT_GT(lines.size(), 3u);
    EXPECT_EQ(lines.front(), "|info   | 2024-05-01.10:00:00 gm::Foo::bar[42] earlier 0") << "the start of the file stays";
    // splitLines took the line end off, so it is put back for the comparison. The last line has
    // 1999 % 90 = 19 filler characters.
    EXPECT_EQ(lines.back() + "\n", Log::formatLine(entryAt(time, "line 1999 " + std::string(1999 % 90, 'x'))));
    // One note where lines were left out, then the newest lines in their order without a gap.
    size_t notes = 0, noteAt = 0;
    for (size_t n = 0; n < lines.size(); ++n) {
        if (lines[n].find("The log file reached its limit of 8192 bytes: ") != std::string::npos &&
            lines[n].find(" bytes of older lines were left out here") != std::string::npos) {
            EXPECT_EQ(lines[n].rfind("|warning| ", 0), 0u) << lines[n];
            ++notes;
            noteAt = n;
        }
    }
    // After ten or more cuts a single note remains, so a later cut must not leave the note of an
    // earlier one standing.
    ASSERT_EQ(notes, 1u);
    // -1 means no line has been read yet. The first line after the note may have any number, and
    // from there each must be one higher, up to 1999. The pattern also rules out "earlier" lines
    // after the note.
    int expected = -1;
    for (size_t n = noteAt + 1; n < lines.size(); ++n) {
        const std::regex form(R"(\|info   \| \S+ gm::Foo::bar\[42\] line (\d+) x*)");
        std::smatch m;
        ASSERT_TRUE(std::regex_match(lines[n], m, form)) << lines[n];
        const int i = std::stoi(m[1].str());
        if (expected >= 0) {
            EXPECT_EQ(i, expected);
        }
        expected = i + 1;
    }
    EXPECT_EQ(expected, count);
    // Lines near the end average about 102 bytes, so 40 of them fill roughly 4096 bytes, half the
    // limit.
    EXPECT_GT(lines.size() - noteAt, 40u) << "about half the file holds the newest lines";
}

TEST(LogFileSink, ALineLongerThanAnEighthOfTheLimitIsCut) {
    lwtest::TempDir dir;
    platform::LogFileSink sink(dir / "logs", "Lumaweave.%Y.%m.%d-%H.%M-%S.log", 8192);
    auto e = entryAt(localTime(2024, 5, 1, 10, 0, 0), std::string(5000, 'y'));
    sink.write(e, Log::formatLine(e));
    const std::string text = lwtest::readFile(sink.currentPath());
    // An eighth of 8192 is 1024, and that includes the closing "...\n". The 47 bytes before the
    // text stay, which leaves room for 973 of the 5000 letters.
    EXPECT_EQ(text.size(), 1024u);
    EXPECT_EQ(text.substr(text.size() - 4), "...\n");
    EXPECT_EQ(text.rfind("|info   | 2024-05-01.10:00:00 gm::Foo::bar[42] yyyy", 0), 0u);
}
