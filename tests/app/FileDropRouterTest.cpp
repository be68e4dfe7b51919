// Dropped and command-line paths sorted by kind, on real files, with the status texts they
// leave for the message overlay.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/FileDropRouter.h"
#include "core/StatusMessages.h"
#include "support/TestSupport.h"

using namespace gm;
namespace fs = std::filesystem;

namespace {

// Copies the texts in list order and empties the shared list, so one call both reads and resets
// it. The tests call it before a route to drop what earlier work left, and after it to get only
// that route's messages.
std::vector<std::string> takeMessages() {
    std::lock_guard<std::mutex> lock(statusMessagesMutex);
    std::vector<std::string> texts;
    for (const StatusMessage& m : statusMessages) {
        texts.push_back(m.text);
        // Non-fatal on purpose: a message with the flag set is named by its text, and the loop
        // still goes on to collect the rest and clear the list.
        EXPECT_FALSE(m.replacePending) << m.text;
    }
    statusMessages.clear();
    return texts;
}

// What reached each target, as "kind:file name".
struct Recorder {
    std::vector<std::string> calls;
    bool musicLoading = false;

    // The callbacks capture this Recorder by address, so it has to outlive the router built from
    // them. With withFirmware false, importFirmware stays unset, which is how a kind without an
    // owner is made.
    FileDropRouter::Targets targets(bool withFirmware = true) {
        FileDropRouter::Targets t;
        auto note = [this](const char* kind) {
            // Only the file name is kept, because the temporary folder's path differs from run to
            // run: dir / "b.png" is noted as "image:b.png". The kind is held as a bare pointer,
            // which is fine for the string literals passed here.
            return [this, kind](const fs::path& p) { calls.push_back(std::string(kind) + ":" + p.filename().string()); };
        };
        t.openDirectory = note("folder");
        t.openProject = note("project");
        // The library refuses pictures named bad.
        t.importImage = [this](const fs::path& p) {
            // Noted before the answer is given, so a refused picture still shows up in calls:
            // bad.png has the stem "bad", is recorded, and then returns false.
            calls.push_back("image:" + p.filename().string());
            return p.stem() != "bad";
        };
        t.isLoadingMusic = [this] { return musicLoading; };
        t.loadMusic = note("music");
        if (withFirmware) t.importFirmware = note("firmware");
        return t;
    }
};

// One row of a table. Both calls and messages are compared whole and in order, so an extra call or
// text fails the row just as a missing one does.
struct DropCase {
    const char* name;
    std::vector<std::string> files; // under the temporary folder; "" stays an empty path
    bool musicLoading;
    std::vector<std::string> calls;
    std::vector<std::string> messages;
};

} // namespace

TEST(FileDropRouter, SortsEachPathByKindAndCountsWhatWasImportedAndSkipped) {
    lwtest::TempDir dir;
    // A real folder is needed here: by its name alone, "pictures" looks the same as README, a file
    // without extension.
    fs::create_directories(dir / "pictures");
    // The files exist with one byte each. gone.gmp is left out of this list because the last row
    // needs a path with nothing behind it.
    for (const char* name : {"a.gmp", "old.kpp", "b.png", "c.txt", "README", "SHOW.GMP", "song.mp3", "tune.wav",
                             "fw.gfw", "d.JPG", "FW.GFW", "bad.png"})
        lwtest::writeFile(dir / name, "x");

    // In the first row two files reach no target but the text counts one: c.txt is skipped, while
    // README, having no extension, is passed over uncounted, as the row with only "" and README
    // confirms. In the second row the folder wins although b.png comes before it, and the files
    // beside it are neither routed nor counted.
    const DropCase cases[] = {
        {"a project, a picture, a text and a file without extension",
         {"a.gmp", "b.png", "c.txt", "README"}, false,
         {"project:a.gmp", "image:b.png"}, {"1 images imported", "1 files were skipped"}},
        {"a folder among files opens only the folder", {"b.png", "pictures", "a.gmp"}, false,
         {"folder:pictures"}, {}},
        // A project's and a firmware package's extensions are exact; a picture's any case.
        {"extensions in capitals", {"SHOW.GMP", "old.kpp", "FW.GFW"}, false, {"project:old.kpp"},
         {"2 files were skipped"}},
        {"one music file while none is loading, firmware, pictures in any case",
         {"song.mp3", "fw.gfw", "d.JPG", "b.png"}, false,
         {"music:song.mp3", "firmware:fw.gfw", "image:d.JPG", "image:b.png"}, {"2 images imported"}},
        {"music while another loads is skipped", {"tune.wav"}, true, {}, {"1 files were skipped"}},
        {"a picture the library refuses is skipped, not imported", {"bad.png", "b.png"}, false,
         {"image:bad.png", "image:b.png"}, {"1 images imported", "1 files were skipped"}},
        {"empty paths and missing names", {"", "README"}, false, {}, {}},
        {"a file that does not exist is routed by its name", {"gone.gmp"}, false, {"project:gone.gmp"}, {}},
    };
    for (const DropCase& c : cases) {
        SCOPED_TRACE(c.name);
        takeMessages();
        Recorder recorder;
        recorder.musicLoading = c.musicLoading;
        std::vector<fs::path> paths;
        // An empty name must stay an empty path: dir / "" would name the temporary folder itself,
        // and the row would then test a folder drop.
        for (const std::string& f : c.files)
            paths.push_back(f.empty() ? fs::path() : dir / f);
        FileDropRouter(recorder.targets()).route(paths);
        EXPECT_EQ(recorder.calls, c.calls);
        EXPECT_EQ(takeMessages(), c.messages);
    }
}

// The returned count and the text left for the overlay are checked together, so the two cannot
// drift apart without a failure here.
TEST(FileDropRouter, AKindWithoutItsOwnerCountsAsSkipped) {
    lwtest::TempDir dir;
    lwtest::writeFile(dir / "fw.gfw", "x");
    takeMessages();
    Recorder recorder;
    FileDropRouter::Result result = FileDropRouter(recorder.targets(false)).route({dir / "fw.gfw"});
    EXPECT_EQ(result.skipped, 1);
    EXPECT_TRUE(recorder.calls.empty());
    EXPECT_EQ(takeMessages(), std::vector<std::string>{"1 files were skipped"});
}

// Without an image library the folder and picture kinds have no owner: each drop says what was
// not taken, in the one form both use. A folder named like a project is still a folder.
TEST(FileDropRouter, WithoutALibraryFoldersAndPicturesAreReportedAsNotTaken) {
    lwtest::TempDir dir;
    fs::create_directories(dir / "x.gmp");
    for (const char* name : {"a.gmp", "b.png", "c.JPG", "d.txt"})
        lwtest::writeFile(dir / name, "x");
    // In the second row the folder still decides the whole drop although it cannot be opened:
    // a.gmp is not routed and b.png gets no text. In the third, b.png and c.JPG make the "2" in
    // front of the pictures' text, and d.txt alone makes the skipped count, so untaken pictures
    // are not counted twice.
    const DropCase cases[] = {
        {"a folder named like a project", {"x.gmp"}, false, {}, {FileDropRouter::folderNotOpenedText}},
        {"a folder among files", {"a.gmp", "x.gmp", "b.png"}, false, {}, {FileDropRouter::folderNotOpenedText}},
        {"pictures with a project and a text", {"b.png", "a.gmp", "c.JPG", "d.txt"}, false, {"project:a.gmp"},
         {std::string("2") + FileDropRouter::imagesNotImportedText, "1 files were skipped"}},
    };
    for (const DropCase& c : cases) {
        SCOPED_TRACE(c.name);
        takeMessages();
        Recorder recorder;
        FileDropRouter::Targets targets = recorder.targets();
        // Cleared on a copy of the targets; the recorder still notes projects, music and firmware.
        targets.openDirectory = nullptr;
        targets.importImage = nullptr;
        std::vector<fs::path> paths;
        for (const std::string& f : c.files)
            paths.push_back(dir / f);
        FileDropRouter(targets).route(paths);
        EXPECT_EQ(recorder.calls, c.calls);
        EXPECT_EQ(takeMessages(), c.messages);
    }
    // The rows above compare with these same constants and would pass whatever they said, so the
    // wording is pinned here. The second text starts with a space because the count is put
    // directly before it.
    EXPECT_EQ(std::string(FileDropRouter::folderNotOpenedText), "Folders are not opened: there is no image library yet");
    EXPECT_EQ(std::string(FileDropRouter::imagesNotImportedText), " images not imported: there is no image library yet");
}
