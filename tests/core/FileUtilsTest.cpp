/*
 * Tests the path helpers: telling file kinds by extension, numbering copies of a file, sorting
 * paths and logging a folder's contents. The kind checks and the copy-number functions work on the
 * text of a path, whereas makeUniqueName also depends on which files exist, so its tests build
 * temporary folders. The logging tests capture the log and compare whole entries, which fixes the
 * exact layout of the text.
 */
#include "core/FileUtils.h"
#include "core/MediaExtensions.h"
#include "platform/ImageIo.h"
#include "platform/LogCaptureSink.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/TestSupport.h"

using namespace gm;
namespace fs = std::filesystem;

namespace {

bool listed(const std::vector<std::string>& list, const std::string& ext)
{
    return std::find(list.begin(), list.end(), ext) != list.end();
}

} // namespace

TEST(FileUtils, IsImageFileLooksAtTheExtensionInAnyCase)
{
    // The list of readable formats comes from the platform layer. Only png and jpg are required
    // here; the jpeg case below takes its expected value from the list, so it holds whether or not
    // that spelling is included.
    const auto& readable = platform::readableImageExtensions();
    ASSERT_TRUE(listed(readable, "png"));
    ASSERT_TRUE(listed(readable, "jpg"));

    struct Case { fs::path path; bool expected; };
    const Case cases[] = {
        {"Photo.JPG", true},
        {"dir/pic.png", true},
        {"dir/pic.Png", true},
        {"missing/on/disk.jpeg", listed(readable, "jpeg")},
        {"jpg", false},       // no dot
        {".png", false},      // a hidden file, not an extension
        {"", false},
        {"dir/", false},      // no file name
        {"song.mp3", false},
        {"pic.png.txt", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(utils::isImageFile(c.path), c.expected) << c.path;
}

TEST(FileUtils, IsAudioFileUsesTheMediaLibraryFormats)
{
    const auto& media = getSupportedExtensions();
    for (const char* ext : {"mp3", "wav", "flac", "ogg", "m4a", "aiff"})
        EXPECT_TRUE(listed(media, ext)) << ext;
    // The order is part of what the list promises, and the next check compares addresses: each
    // call must return a reference to the same object, not a fresh list.
    EXPECT_TRUE(std::is_sorted(media.begin(), media.end()));
    EXPECT_EQ(&media, &getSupportedExtensions());  // built once

    struct Case { fs::path path; bool expected; };
    const Case cases[] = {
        {"music/Song.MP3", true}, {"a.wav", true}, {"a.flac", true}, {"show.gmp", false},
        {"mp3", false}, {".mp3", false}, {"", false}, {"firmware.gfw", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(utils::isAudioFile(c.path), c.expected) << c.path;
}

// The wanted extension is given without its dot, and letter case counts, unlike in isImageFile and
// isAudioFile. Only the part after the last dot matters, so fw.tar.gfw has the extension gfw. A
// name without a dot matches nothing, not even an empty extension.
TEST(FileUtils, HasExtensionComparesBytes)
{
    EXPECT_TRUE(utils::hasExtension("show.gmp", "gmp"));
    EXPECT_FALSE(utils::hasExtension("show.gmp", ".gmp"));
    EXPECT_FALSE(utils::hasExtension("SHOW.GMP", "gmp"));
    EXPECT_TRUE(utils::hasExtension("dir.x/fw.tar.gfw", "gfw"));
    EXPECT_FALSE(utils::hasExtension("gmp", "gmp"));
    EXPECT_FALSE(utils::hasExtension("noext", ""));
}

// A copy number is the ending blank, minus, blank and exactly two digits. "Song - 123" fails
// because its last five characters are "- 123", and "- 07" fails because the leading blank is
// missing. The text before the ending may be empty, as in " - 42". Without a number the result is
// -1, which keeps it apart from the valid number 0.
TEST(FileUtils, CopyNumberIsTwoDigitsAfterBlankMinusBlank)
{
    struct Case { std::string name; int expected; };
    const Case cases[] = {
        {"Song - 07", 7}, {"Song - 00", 0}, {" - 42", 42}, {"Song-07", -1}, {"Song - 7", -1},
        {"Song - 123", -1}, {"x - 5", -1}, {"a - 1a", -1}, {"a -  07", -1}, {"- 07", -1}, {"", -1},
        {"a - 99", 99},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utils::getCopyNumber(c.name), c.expected) << '"' << c.name << '"';
        EXPECT_EQ(utils::hasCopyNumber(c.name), c.expected >= 0) << '"' << c.name << '"';
    }
}

// The number sits in the stem, before the extension, and keeps its two digits: 09 becomes 10.
// Since 99 has no two-digit successor, the whole stem then serves as a new base and gets its own "
// - 01".
TEST(FileUtils, NextCopyPathCountsUpAndStartsOverAfter99)
{
    struct Case { fs::path path; fs::path expected; };
    const Case cases[] = {
        {"a.png", "a - 01.png"},
        {"a - 99.png", "a - 99 - 01.png"},
        {"a - 01.png", "a - 02.png"},
        {"a - 09.png", "a - 10.png"},
        {"dir/a - 98.png", "dir/a - 99.png"},
        {"dir/a - 99.png", "dir/a - 99 - 01.png"},
        {"dir/noext", "dir/noext - 01"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(utils::nextCopyPath(c.path), c.expected) << c.path;
}

TEST(FileUtils, MakeUniqueNameSkipsNamesTaken)
{
    lwtest::TempDir dir;
    auto touch = [&](const std::string& name) { lwtest::writeFile(dir / name, "x"); };

    touch("a.png");
    EXPECT_EQ(utils::makeUniqueName(dir / "a.png"), dir / "a - 01.png");

    touch("a - 01.png");
    touch("a - 02.png");
    EXPECT_EQ(utils::makeUniqueName(dir / "a.png"), dir / "a - 03.png");

    // A numbered name does not count on from its own number: "b - 05" gives the lowest free number
    // of the b series, here 01.
    touch("b - 05.png");
    EXPECT_EQ(utils::makeUniqueName(dir / "b - 05.png"), dir / "b - 01.png");
    touch("b - 01.png");
    EXPECT_EQ(utils::makeUniqueName(dir / "b - 05.png"), dir / "b - 02.png");
    for (const char* n : {"b - 02.png", "b - 03.png", "b - 04.png"})
        touch(n);
    // The name passed in is never returned.
    EXPECT_EQ(utils::makeUniqueName(dir / "b - 05.png"), dir / "b - 06.png");

    // Here the name passed in already has a numbered copy of its own, and the result continues
    // that series with 02 instead of falling back to "c - 01".
    touch("c - 07.png");
    touch("c - 07 - 01.png");
    EXPECT_EQ(utils::makeUniqueName(dir / "c - 07.png"), dir / "c - 07 - 02.png");
}

TEST(FileUtils, MakeUniqueNameGoesOnPast99)
{
    lwtest::TempDir dir;
    lwtest::writeFile(dir / "d.png", "x");
    // Takes all the two-digit numbers, 01 to 99, with a leading zero below ten as the copy names
    // have it.
    for (int i = 1; i <= 99; ++i)
        lwtest::writeFile(dir / ("d - " + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".png"), "x");
    const fs::path name = utils::makeUniqueName(dir / "d.png");
    // The exact name is left open. What counts is that it is free, stays in the same folder and
    // keeps its extension.
    EXPECT_FALSE(fs::exists(name));
    EXPECT_EQ(name.parent_path(), dir.path());
    EXPECT_EQ(name.extension(), ".png");
}

TEST(FileUtils, SortPathsByFileNameIgnoringLetterCase)
{
    std::vector<fs::path> paths = {"z/b.log", "A.log", "y/a2.log", "C.LOG"};
    utils::sortPaths(paths);
    // Folders play no part in the order: z/b.log sorts under b. "A.log" precedes "a2.log" because
    // '.' (0x2e) is less than '2' (0x32) once letter case is ignored.
    EXPECT_EQ(paths, (std::vector<fs::path>{"A.log", "y/a2.log", "z/b.log", "C.LOG"}));

    // The date fields run from year to second with leading zeros, so sorting by name also sorts by
    // time.
    std::vector<fs::path> autosaves = {"Autosave-2024.01.10-10.00-00-x.gmp", "Autosave-2024.01.02-23.59-59-x.gmp",
                                       "Autosave-2023.12.31-00.00-00-x.gmp"};
    utils::sortPaths(autosaves);
    EXPECT_EQ(autosaves, (std::vector<fs::path>{"Autosave-2023.12.31-00.00-00-x.gmp",
                                                "Autosave-2024.01.02-23.59-59-x.gmp",
                                                "Autosave-2024.01.10-10.00-00-x.gmp"}));

    // The shorter of a common prefix first; bytes above 0x7f after ASCII; '_' (0x5f) after
    // the upper-cased letters.
    std::vector<fs::path> mixed = {"ab\xc3\xa9", "abc", "ab", "ab_", "abZ"};
    // Names must be folded to upper case: 'C' (0x43) is below '_' (0x5f), but 'c' (0x63) would be
    // above it and put "ab_" before "abc". Bytes must compare as unsigned, or 0xc3 could count as
    // negative and sort before the ASCII letters.
    utils::sortPaths(mixed);
    EXPECT_EQ(mixed, (std::vector<fs::path>{"ab", "abc", "abZ", "ab_", "ab\xc3\xa9"}));
}

TEST(FileUtils, LogDirListWritesFolderThenItsEntries)
{
    // The separator that starts a continuation line within one log entry, so a multi-line entry
    // stays aligned under its level column.
    const std::string mark = " \n|       | ";
    lwtest::TempDir dir;
    lwtest::writeFile(dir / "a.png", "x");
    fs::create_directory(dir / "sub");
    lwtest::writeFile(dir / "sub" / "deep.txt", "x");

    platform::LogCaptureSink::Scope capture;
    utils::logDirList(dir.path());
    const auto entries = capture->entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].level, platform::LogLevel::Info);
    EXPECT_EQ(entries[0].text, ":" + mark + "dir list: " + dir.path().string());
    EXPECT_EQ(entries[1].level, platform::LogLevel::Info);
    // Not recursive; the order is the folder's own.
    const std::string a = (dir / "a.png").string() + mark;
    // Directory iteration has no defined order, so both sequences are accepted. The folder sub is
    // listed itself, but deep.txt inside it must not appear.
    const std::string sub = (dir / "sub").string() + mark;
    EXPECT_TRUE(entries[1].text == "files: " + mark + a + sub || entries[1].text == "files: " + mark + sub + a)
        << entries[1].text;
}

TEST(FileUtils, LogDirListKeepsEachFileNameOnItsLine)
{
    lwtest::TempDir dir;
    // A line break in a file name would otherwise start a new line that looks like a log entry of
    // its own. The expected text has a backslash followed by the letter n in its place.
    lwtest::writeFile(dir / "forged\n|info   | line.png", "x");
    platform::LogCaptureSink::Scope capture;
    utils::logDirList(dir.path());
    ASSERT_EQ(capture->entries().size(), 2u);
    EXPECT_EQ(capture->entries()[1].text,
              "files:  \n|       | " + (dir / "forged\\n|info   | line.png").string() + " \n|       | ");
}

TEST(FileUtils, LogDirListWritesOneEntryForMissingEmptyOrPlainFile)
{
    lwtest::TempDir dir;
    fs::create_directory(dir / "empty");
    lwtest::writeFile(dir / "file.txt", "x");
    for (const fs::path& p : {dir / "missing", dir / "empty", dir / "file.txt"}) {
        // A new capture for each path, so the count of one entry covers that path alone.
        platform::LogCaptureSink::Scope capture;
        utils::logDirList(p);
        ASSERT_EQ(capture->entries().size(), 1u) << p;
        EXPECT_EQ(capture->entries()[0].text, ": \n|       | dir list: " + p.string());
    }
}
