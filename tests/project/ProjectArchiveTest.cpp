/*
 * Tests saving a project as a zip archive and unpacking it again, using real files in temporary
 * folders. A typical round trip takes a snapshot from a session's document, turns it into JSON,
 * writes both to an archive, extracts that into a second session's folder and reads the document
 * back. Python's zipfile module builds the odd or damaged archives and inspects written ones, so
 * the archive code isn't judged by its own reader alone. Sessions share the global tempDir and so
 * must not overlap. Picture widths serve as identity marks that survive the trip.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/Globals.h"
#include "core/StatusMessages.h"
#include "formats/ZipArchiveReader.h"
#include "effects/ImgElement.h"
#include "effects/ZoSolidElement.h"
#include "model/PreviewSettings.h"
#include "model/TrackList.h"
#include "platform/ImageIo.h"
#include "platform/JsonTree.h"
#include "platform/LogCaptureSink.h"
#include "project/ProjectArchive.h"
#include "project/ProjectDocument.h"
#include "ProjectTreeTestSupport.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using platform::JsonTree;
using namespace gm;

namespace {

// Points the global tempDir at its own folder while it lives and clears it at the end. If two
// sessions overlapped, the later one would take over the path and the end of either would empty it
// for both.
struct DocumentSession {
    DocumentSession() {
        tempDir = temp.path();
        list->setup(&area, &view);
    }
    ~DocumentSession() { tempDir.clear(); }

    lwtest::TempDir temp;
    // Members are built from top to bottom and destroyed in reverse. So area and view outlast this
    // struct's hold on list, which is given their addresses, and list exists before document,
    // which is built from it.
    Rectf area{0, 0, 800, 400};
    Rectf view{0, 0, 800, 400};
    std::shared_ptr<TrackList> list = std::make_shared<TrackList>();
    ProjectDocument document{list, std::make_shared<PreviewSettings>(), std::make_shared<LoadControl>()};
};

// The width is how a test recognises a picture after a round trip, so pictures that could be mixed
// up need different widths. The parent folder is made first, so callers may name subfolders that
// don't exist yet.
void writeStripPicture(const fs::path& path, int width) {
    fs::create_directories(path.parent_path());
    platform::Surface8u surface(width, 2, false);
    surface.setPixel(0, 0, 255, 0, 0);
    platform::saveImage(surface, path);
}

// Paths are relative to the folder and use forward slashes on every platform. Empty folders don't
// show up in the result, so a test that cares about one has to look for it separately.
std::vector<std::string> regularFiles(const fs::path& folder) {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            found.push_back(fs::relative(entry.path(), folder).generic_string());
    // Directory iteration has no fixed order; sorting lets tests compare against a literal list,
    // which must itself be sorted: "images/a.png" comes before "project.gm3".
    std::sort(found.begin(), found.end());
    return found;
}

class ProjectArchiveTest : public ::testing::Test {
protected:
    // The state is reset on both sides of a test, so it neither inherits anything from an earlier
    // test nor leaves anything to a later one.
    void SetUp() override { resetProjectState(); }
    void TearDown() override { resetProjectState(); }
};

} // namespace

TEST_F(ProjectArchiveTest, ArchiveHoldsDocumentMusicAndUniquelyNamedPictures) {
    lwtest::TempDir outside;
    const fs::path archive = outside / "show.gmp";
    std::string text;
    {
        // The block ends this session before the one that reopens the archive begins. Otherwise
        // its destructor would clear the tempDir which the second session had set.
        DocumentSession save;
        writeStripPicture(outside / "a" / "pic.png", 3);
        writeStripPicture(outside / "b" / "pic.png", 5);
        save.list->getImages().loadImg(outside / "a" / "pic.png");
        save.list->getImages().loadImg(outside / "b" / "pic.png");
        // The store renames the second copy; give the snapshot two equal names as a merge of
        // stores could.
        ProjectData data = save.document.getProjectData();
        ASSERT_EQ(data.images.size(), 2u);
        data.images[1].name = (outside / "b" / "pic.png").string();
        lwtest::writeFile(outside / "song.mp3", "not really music");
        data.musicPath = outside / "song.mp3";
        data.musicName = "song.mp3";
        TrackGroupRef group = save.list->addGroup(DeviceConfig(136), "Poi");
        // The image element shows the second picture, whose file shares the first one's name.
        auto image = std::make_shared<ImgElement>(data.images[1].id, false, &save.list->getImages(), 1.5f, 0.0f);
        image->setTimes(0, 2000);
        group->getTrack(0)->editElements().push_back(image);
        // The snapshot was taken before the group existed. Only the groups are refreshed, because
        // taking a whole new snapshot would lose the changed picture name and the music set above.
        data.groups = save.document.getProjectData().groups;
        const JsonTree doc = save.document.projectToJson(data);
        // Kept so that the entry in the archive can be compared with it byte for byte.
        text = doc.serialize();
        ASSERT_TRUE(ProjectArchive::write(archive, data, doc));
    }
    // testzip() returns None when every entry matches its checksum. The document is printed last
    // and without a line end of its own, so nothing is added to the text being compared.
    const std::string listing = python(
        "import zipfile,sys; z=zipfile.ZipFile(\"" + archive.string() + "\"); "
        "print(\"|\".join(z.namelist())); print(z.testzip()); print(z.read(\"song.mp3\").decode()); "
        "print(z.read(\"project.gm3\").decode(), end=\"\")");
    // Pins the order of the entries as well: document, music, pictures. The second pic.png gets "
    // - 01" before its extension, since both would otherwise be images/pic.png.
    EXPECT_EQ(listing, "project.gm3|song.mp3|images/pic.png|images/pic - 01.png\nNone\nnot really music\n" + text);

    // Opened again: the two pictures stay two different pictures.
    DocumentSession open;
    // tempDir now belongs to the second session. Extraction and readOpen must be given the same
    // folder, as the document's pictures and music are looked up there.
    ASSERT_TRUE(ProjectArchive::extract(archive, tempDir));
    std::vector<fs::path> music;
    // Only records the path it is asked to load, so the fake music never has to be decoded.
    open.document.musicLoader = [&](const fs::path& p) { music.push_back(p); };
    ASSERT_TRUE(open.document.readOpen(JsonTree::parse(lwtest::readFile(tempDir / "project.gm3")), tempDir));
    std::vector<BufferedImage> images;
    open.list->getImages().getImages(images);
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[0].surface->getWidth(), 3);
    EXPECT_EQ(images[1].surface->getWidth(), 5);
    EXPECT_EQ(music, std::vector<fs::path>{tempDir / "song.mp3"});
    EXPECT_EQ(lwtest::readFile(tempDir / "song.mp3"), "not really music");
    ASSERT_EQ(open.list->getGroupsSize(true), 1u);
    const auto& lane = open.list->getGroups(true)[0]->getTrack(0)->getElements();
    ASSERT_EQ(lane.size(), 1u);
    // The cast is unchecked. It holds because the size check above leaves just one element, and
    // the one saved was an ImgElement.
    const auto& img = static_cast<const ImgElement&>(*lane[0]);
    // Width 5 belongs to the second picture. A 3 here would mean that the element had been tied to
    // the first picture of the same name.
    EXPECT_EQ(img.getImage()->getWidth(), 5);
    EXPECT_EQ(img.getScale(), 1.5);
    EXPECT_EQ(img.getEndTime(), 2000);
}

TEST_F(ProjectArchiveTest, MissingPictureFileIsWrittenBackFromItsPixels) {
    lwtest::TempDir outside;
    DocumentSession save;
    writeStripPicture(outside / "pic.png", 4);
    save.list->getImages().loadImg(outside / "pic.png");
    ProjectData data = save.document.getProjectData();
    ASSERT_EQ(data.images.size(), 1u);
    // Only the file goes; the pixels stay in the snapshot's surface. The path is the one the
    // snapshot gives, which need not be the one passed to loadImg.
    fs::remove(data.images[0].name);
    ASSERT_TRUE(ProjectArchive::write(outside / "show.gmp", data, save.document.projectToJson(data)));
    // Saving puts the picture file itself back, besides adding it to the archive.
    EXPECT_TRUE(fs::exists(data.images[0].name));
    ZipArchiveReader zip;
    ASSERT_TRUE(zip.open((outside / "show.gmp").string()));
    ASSERT_TRUE(zip.selectEntry("images/pic.png"));
    std::ostringstream bytes;
    ASSERT_TRUE(zip.extractTo(bytes));
    // Decoding the entry shows that it holds a real picture with the original width, which its
    // mere presence would not prove.
    EXPECT_EQ(platform::loadImageFromMemory(bytes.str()).getWidth(), 4);
}

TEST_F(ProjectArchiveTest, PicturesOutsideTheTemporaryFolderAreNeverWrittenBack) {
    lwtest::TempDir outside;
    DocumentSession save;
    ProjectData data;
    BufferedImage image;
    // Neither this file nor its folder exists, and the path lies outside the session's tempDir.
    // The surface below does have pixels, so only the location keeps the picture from being
    // written back.
    image.name = (outside / "elsewhere" / "pic.png").string();
    image.surface = std::make_shared<platform::Surface8u>(2, 2, false);
    data.images = {image};
    platform::LogCaptureSink::Scope capture;
    // Nor is the picture archived as an empty entry: the save fails instead.
    EXPECT_FALSE(ProjectArchive::write(outside / "show.gmp", data, save.document.projectToJson(data)));
    // Checks the folder rather than the file, since creating the missing parent would already be a
    // change outside the temporary folder.
    EXPECT_FALSE(fs::exists(outside / "elsewhere"));
    EXPECT_FALSE(fs::exists(outside / "show.gmp"));
    EXPECT_TRUE(capture->contains("can't read " + image.name));
}

TEST_F(ProjectArchiveTest, FailedWriteKeepsThePreviousFile) {
    lwtest::TempDir outside;
    DocumentSession save;
    ProjectData data;
    const JsonTree doc = save.document.projectToJson(data);
    platform::LogCaptureSink::Scope capture;
    std::string error;
    // The parent folder doesn't exist, and the save is expected to fail rather than create it.
    EXPECT_FALSE(ProjectArchive::write(outside / "missing" / "show.gmp", data, doc, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(capture->contains("File not saved"));

    // A target that is a folder cannot be replaced; nothing else changes.
    fs::create_directories(outside / "taken.gmp");
    // The file inside makes the folder non-empty and later shows that its contents were left
    // alone.
    lwtest::writeFile(outside / "taken.gmp" / "keep", "x");
    EXPECT_FALSE(ProjectArchive::write(outside / "taken.gmp", data, doc, &error));
    EXPECT_EQ(lwtest::readFile(outside / "taken.gmp" / "keep"), "x");
    // The archive was whole; only putting it in place failed.
    EXPECT_TRUE(capture->contains("File not saved, exception during copy., exception type: "));
    // The same string was filled by the first failure, so this looks for text that names the
    // second target.
    EXPECT_NE(error.find("cannot replace " + (outside / "taken.gmp").string()), std::string::npos) << error;
    // The whole folder is listed to show that the finished but unplaced archive was cleaned up
    // too, not left beside the target.
    EXPECT_EQ(regularFiles(outside.path()), std::vector<std::string>{"taken.gmp/keep"});
}

TEST_F(ProjectArchiveTest, ExtractionKeepsEveryEntryInsideTheFolder) {
    lwtest::TempDir outside;
    const fs::path archive = outside / "hostile.gmp";
    // Each entry's content is its own name. Backslashes are halved twice, once by C++ and once by
    // Python, so four in this source are one in the entry name.
    python("import zipfile; z=zipfile.ZipFile(\"" + archive.string() + "\", \"w\"); "
           "[z.writestr(n, n) for n in [\"project.gm3\", \"../evil.txt\", \"/abs.txt\", \"images/../../x.png\", "
           "\"sub/dir/y.txt\", \"images/ok.png\", \"images/..\", \"..\\\\..\\\\win.txt\"]]; z.close()");
    const fs::path folder = outside / "load";
    platform::LogCaptureSink::Scope capture;
    // Unusable entries don't make extraction fail: it skips them, logs them and still returns
    // true.
    ASSERT_TRUE(ProjectArchive::extract(archive, folder));
    std::vector<std::string> found;
    // The search starts one level above the extraction folder, so a file that climbed out through
    // "../" would be found as well.
    for (const auto& entry : fs::recursive_directory_iterator(outside.path()))
        if (entry.is_regular_file())
            found.push_back(fs::relative(entry.path(), outside.path()).generic_string());
    std::sort(found.begin(), found.end());
    // "sub/dir/y.txt" would stay inside the folder, yet it is left out too: apart from plain
    // names, only files directly under images/ are accepted.
    EXPECT_EQ(found, (std::vector<std::string>{"hostile.gmp", "load/images/ok.png", "load/project.gm3"}));
    EXPECT_TRUE(capture->contains("Archive entry left out: ../evil.txt"));
}

TEST_F(ProjectArchiveTest, EntryTargetsTable) {
    // Only paths are compared here, so this folder doesn't have to exist.
    const fs::path f = "/tmp/VUZtest";
    struct Case {
        std::string entry;
        fs::path target;
    };
    // An empty target means the entry is refused. The name with a zero byte is built with an
    // explicit length, since a plain literal would end at "a" and test an ordinary name instead.
    for (const Case& c : std::vector<Case>{{"project.gm3", f / "project.gm3"},
                                           {"images/a.png", f / "images" / "a.png"},
                                           {"song.mp3", f / "song.mp3"},
                                           {"images/sub/a.png", {}},
                                           {"../a", {}},
                                           {"..", {}},
                                           {"images/", {}},
                                           {"images", {}},
                                           {"/abs.txt", {}},
                                           {"a\\b.txt", {}},
                                           {"C:x.txt", {}},
                                           {"images/C:x.png", {}},
                                           {std::string("a\0b", 3), {}},
                                           {"tab\tname", {}},
                                           {".", {}},
                                           {"plain name.txt", f / "plain name.txt"},
                                           {"", {}}}) {
        EXPECT_EQ(ProjectArchive::entryTarget(f, c.entry), c.target) << c.entry;
    }
}

TEST_F(ProjectArchiveTest, DocumentExportAlwaysEndsInGm3) {
    lwtest::TempDir outside;
    DocumentSession session;
    const ProjectData data = session.document.getProjectData();
    struct Case {
        std::string given;
        std::string written;
    };
    std::string files;
    for (const Case& c : std::vector<Case>{{"x.json", "x.gm3"}, {"y.GM3", "y.gm3"}, {"plain", "plain.gm3"},
                                           {"z.gm3", "z.gm3"}}) {
        // The returned path is the one really written: another extension is replaced, a missing
        // one added, and an upper-case .GM3 becomes lower-case.
        EXPECT_EQ(session.document.writeProjectJson(outside / c.given, data), outside / c.written) << c.given;
        // Builds the inside of a Python list, with a comma before every path but the first:
        // "x.gm3", "y.gm3" and so on.
        files += (files.empty() ? "\"" : ", \"") + (outside / c.written).string() + "\"";
    }
    // One interpreter for all four files: starting it is the slow part.
    EXPECT_EQ(python("import json\nfor f in [" + files +
                     "]: d=json.load(open(f)); print(d[\"formatVersion\"], d[\"trackGroups\"], d[\"filters\"])"),
              "5 {} []\n5 {} []\n5 {} []\n5 {} []\n");
    // The name first asked for must not appear next to the corrected one.
    EXPECT_FALSE(fs::exists(outside / "x.json"));
    {
        // Clearing gives the count below a known start. The lock sits in its own block because the
        // next call adds a status message, and a std::mutex must not be locked again by the thread
        // holding it.
        std::lock_guard<std::mutex> lock(statusMessagesMutex);
        statusMessages.clear();
    }
    // An empty path stands for a cancelled export: nothing is written, an empty path comes back,
    // and one message reports it.
    EXPECT_TRUE(session.document.writeProjectJson({}, data).empty());
    std::lock_guard<std::mutex> lock(statusMessagesMutex);
    ASSERT_EQ(statusMessages.size(), 1u);
    EXPECT_EQ(statusMessages[0].text, "Export canceled");
    // The list is global, so the message is removed before other tests can see it.
    statusMessages.clear();
}

TEST_F(ProjectArchiveTest, FailedEntryExtractionLeavesNoFile) {
    lwtest::TempDir outside;
    const fs::path archive = outside / "damaged.gmp";
    // Two stored entries; the second one's bytes no longer match its checksum.
    python("import zipfile; z=zipfile.ZipFile(\"" + archive.string() + "\", \"w\"); "
           "z.writestr(\"good.txt\", \"good entry\"); z.writestr(\"bad.txt\", \"hello world\"); z.close(); "
           "p=\"" + archive.string() + "\"; d=open(p,\"rb\").read().replace(b\"hello world\", b\"hellO world\"); "
           "open(p,\"wb\").write(d)");
    // zipfile stores entries uncompressed by default, so the text could be changed directly in the
    // archive file. The replacement has the same length, which keeps all offsets valid and leaves
    // the checksum as the only mismatch.
    ZipArchiveReader zip;
    ASSERT_TRUE(zip.open(archive.string()));
    struct Case {
        std::string entry;
        fs::path target;
        std::string error;
    };
    // One case for each side that can fail: the data, the target and the lookup. The second also
    // shows that extractEntry doesn't create a missing parent folder.
    const Case cases[] = {
        {"bad.txt", outside / "bad.txt", "the entry bad.txt is damaged"},
        {"good.txt", outside / "missing" / "good.txt", "can't write " + (outside / "missing" / "good.txt").string()},
        {"absent.txt", outside / "absent.txt", "can't read the entry absent.txt"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(ProjectArchive::extractEntry(zip, c.entry, c.target, &error)) << c.entry;
        EXPECT_EQ(error, c.error);
        EXPECT_FALSE(fs::exists(c.target)) << c.entry;
        // A failure must close the entry as well, or the reader would carry a half-read one into
        // the next case.
        EXPECT_FALSE(zip.isEntryOpen()) << c.entry;
    }
    // The reader is still usable after the failures.
    std::string error;
    ASSERT_TRUE(ProjectArchive::extractEntry(zip, "good.txt", outside / "good.txt", &error)) << error;
    EXPECT_EQ(lwtest::readFile(outside / "good.txt"), "good entry");
}

TEST_F(ProjectArchiveTest, ExtractionStopsAtItsBoundsAndLeavesNoPartialFile) {
    lwtest::TempDir outside;
    const fs::path archive = outside / "big.gmp";
    // Three entries of 300 kB of zeros: 1 kB in the archive, 900 kB unpacked.
    python("import zipfile; z=zipfile.ZipFile(\"" + archive.string() + "\", \"w\", zipfile.ZIP_DEFLATED); "
           "[z.writestr(n, bytes(300000)) for n in [\"project.gm3\", \"images/a.png\", \"images/b.png\"]]; z.close()");
    using Control = ProjectArchive::ExtractControl;
    struct Case {
        const char* what;
        std::function<void(Control&)> set;
        std::vector<std::string> left;
        std::string error;
    };
    // Captured by reference in the last case, so it must outlive the table. No other case touches
    // it, so the count starts at 0 there.
    int asked = 0;
    // The bounds are exact: 3 x 300000 = 900000 bytes just fit, while 899999 leave 299999 for the
    // third entry, one too few. With cancelling, the ninth question answers yes and must fall
    // inside the second entry; if the block size changes, the 8 may have to change too.
    const std::vector<Case> cases{
        {"within the total", [](Control& c) { c.bytesLeft = 900000; },
         {"images/a.png", "images/b.png", "project.gm3"}, ""},
        // The third entry would pass the total: refused before it is written.
        {"past the total", [](Control& c) { c.bytesLeft = 899999; }, {"images/a.png", "project.gm3"},
         "the entry images/b.png exceeds the room left for unpacking this archive (1 MB)"},
        // What is free varies; the rest of the text is checked below.
        {"no room on the disk", [](Control& c) { c.keepFree = UINT64_MAX / 2; }, {},
         "not enough free disk space in <folder> to unpack project.gm3: 8796093022209 MB needed "
         "(8796093022208 MB of it kept free), <free> MB free"},
        // Cancelled between two blocks of the second entry: its part is removed.
        {"cancelled", [&](Control& c) { c.cancelRequested = [&] { return ++asked > 8; }; }, {"project.gm3"},
         "cancelled"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        lwtest::TempDir folder;
        Control control;
        // Sets just the one limit under test; the rest of the control keeps its defaults.
        c.set(control);
        std::string error;
        EXPECT_EQ(ProjectArchive::extract(archive, folder.path(), {}, &error, &control), c.error.empty());
        std::string expected = c.error;
        // The folder is new for each case and free space varies, so the table holds placeholders.
        // The 8 and the 6 below are the lengths of "<folder>" and "<free>".
        if (const size_t at = expected.find("<folder>"); at != std::string::npos)
            expected.replace(at, 8, folder.path().string());
        // Free space is rounded down to whole MB, needed space up. Keeping 2^63 - 1 bytes free
        // shows as 2^43 = 8796093022208 MB, and the entry's 300000 bytes on top push it to the
        // next MB, 8796093022209.
        if (const size_t at = expected.find("<free>"); at != std::string::npos)
            expected.replace(at, 6, std::to_string(fs::space(folder.path()).available >> 20));
        EXPECT_EQ(error, expected);
        // Entries finished before the stop remain; only the one in progress is removed. The size
        // check below shows that those left are complete.
        EXPECT_EQ(regularFiles(folder.path()), c.left);
        // The flag lets a caller tell a cancelled extraction from a failed one without comparing
        // error text.
        EXPECT_EQ(control.cancelled, c.error == "cancelled");
        for (const std::string& name : c.left)
            EXPECT_EQ(fs::file_size(folder / name), 300000u) << name;
    }
}

TEST_F(ProjectArchiveTest, ExtractionWithoutAFolderWritesNothing) {
    lwtest::TempDir outside;
    const fs::path archive = outside / "show.gmp";
    python("import zipfile; z=zipfile.ZipFile(\"" + archive.string() + "\", \"w\"); "
           "z.writestr(\"project.gm3\", \"{}\"); z.writestr(\"images/a.png\", \"x\"); z.close()");
    const fs::path work = outside / "work";
    fs::create_directories(work);
    const fs::path before = fs::current_path();
    // Joining an entry name to an empty folder gives a relative path, which would land in the
    // current directory. Making an empty folder current means any such file would be noticed.
    fs::current_path(work);
    std::string error;
    const bool extracted = ProjectArchive::extract(archive, fs::path(), {}, &error);
    // The current directory belongs to the whole process, so it is put back before the checks,
    // with the result already saved.
    fs::current_path(before);
    EXPECT_FALSE(extracted);
    EXPECT_EQ(error, "no folder to extract to");
    EXPECT_TRUE(fs::is_empty(work));
}

TEST_F(ProjectArchiveTest, NamesAreMatchedExactlyAndUnusableOnesLeftOutWithAWarning) {
    lwtest::TempDir outside;
    const fs::path archive = outside / "names.gmp";
    // Another reader shows the lower-case document; so must we. A name no file can have, or
    // one with a line feed, is left out without refusing the rest.
    python("import zipfile; z=zipfile.ZipFile(\"" + archive.string() + "\", \"w\"); "
           "z.writestr(\"PROJECT.GM3\", \"upper\"); z.writestr(\"project.gm3\", \"lower\"); "
           "z.writestr(\"images/\" + \"x\" * 300 + \".png\", \"long\"); "
           "z.writestr(\"images/forged\\nINFO line.png\", \"lf\"); "
           "z.writestr(\"images/\" + \"y\" * 244 + \".png\", \"longest\"); z.close()");
    const fs::path folder = outside / "load";
    platform::LogCaptureSink::Scope capture;
    std::string error;
    ASSERT_TRUE(ProjectArchive::extract(archive, folder, {}, &error)) << error;
    // Both spellings are unpacked as separate files, so this check needs a file system that tells
    // upper case from lower.
    EXPECT_EQ(lwtest::readFile(folder / "project.gm3"), "lower");
    EXPECT_EQ(lwtest::readFile(folder / "PROJECT.GM3"), "upper");
    // The longest name that is accepted: "images/" with 7 bytes, 244 letters and ".png" with 4
    // make 255.
    EXPECT_EQ(lwtest::readFile(folder / "images" / (std::string(244, 'y') + ".png")), "longest");
    EXPECT_EQ(regularFiles(folder).size(), 3u);
    EXPECT_TRUE(capture->contains("Archive entry left out: images/" + std::string(300, 'x') + ".png"));
    // The line feed is logged as a backslash and an n. Written raw, the rest of the name would
    // start a line of its own and look like a separate log message.
    EXPECT_TRUE(capture->contains("Archive entry left out: images/forged\\nINFO line.png"));
    EXPECT_FALSE(capture->contains("\nINFO line"));
}

TEST_F(ProjectArchiveTest, PicturesWithLongNamesSaveAndOpenAgain) {
    lwtest::TempDir outside;
    const fs::path archive = outside / "long.gmp";
    {
        DocumentSession save;
        ProjectData data;
        for (int i = 0; i < 3; ++i) {
            // 250 bytes: fits a file system, not an entry under "images/".
            const fs::path file = outside / std::to_string(i) / (std::string(246, 'n') + ".png");
            writeStripPicture(outside / std::to_string(i) / "short.png", 3 + i);
            fs::rename(outside / std::to_string(i) / "short.png", file);
            // No surface is set, so the pixels can only come from the files. All three names are
            // equal apart from their folder, so shortening them must also keep them distinct.
            BufferedImage image;
            image.name = file.string();
            image.id = i;
            data.images.push_back(image);
        }
        const JsonTree doc = save.document.projectToJson(data);
        ASSERT_TRUE(ProjectArchive::write(archive, data, doc));
    }
    const std::string listing = python("import zipfile; z=zipfile.ZipFile(\"" + archive.string() +
                                       "\"); print(z.testzip()); print(max(len(n.encode()) for n in z.namelist()))");
    // "images/" and the 250-byte name would make 257 bytes. The result is cut to exactly 255,
    // counted in encoded bytes rather than characters.
    EXPECT_EQ(listing, "None\n255\n");
    DocumentSession open;
    std::string error;
    ASSERT_TRUE(ProjectArchive::extract(archive, tempDir, {}, &error)) << error;
    ASSERT_TRUE(open.document.readOpen(JsonTree::parse(lwtest::readFile(tempDir / "project.gm3")), tempDir));
    std::vector<BufferedImage> images;
    open.list->getImages().getImages(images);
    ASSERT_EQ(images.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(images[i].surface) << i;
        // The widths 3, 4 and 5 show that each shortened name still leads to its own picture, in
        // the original order.
        EXPECT_EQ(images[i].surface->getWidth(), 3 + i) << i;
    }
}

TEST_F(ProjectArchiveTest, SaveClearsOnlyItsOwnStaleTemporaryFiles) {
    lwtest::TempDir outside;
    // The pattern is a dot, the archive's name, ".tmp-" and exactly six letters or digits.
    const std::vector<std::string> stale{".show.gmp.tmp-Ab3xY9", ".show.gmp.tmp-000000"};
    // Each name misses the pattern in one way: five characters, seven, an underscore, another
    // archive, no leading dot, something after the end. The last one is wholly unrelated.
    const std::vector<std::string> kept{".show.gmp.tmp-Ab3xY", ".show.gmp.tmp-Ab3xY9z", ".show.gmp.tmp-Ab3_Y9",
                                        ".other.gmp.tmp-Ab3xY9", "show.gmp.tmp-Ab3xY9", ".show.gmp.tmp-Ab3xY9.bak",
                                        "notes.txt"};
    for (const std::string& name : stale)
        lwtest::writeFile(outside / name, "left by a killed save");
    for (const std::string& name : kept)
        lwtest::writeFile(outside / name, "someone else's");
    // A folder of the pattern is no file of ours.
    fs::create_directories(outside / ".show.gmp.tmp-Dir123");
    DocumentSession save;
    ProjectData data;
    ASSERT_TRUE(ProjectArchive::write(outside / "show.gmp", data, save.document.projectToJson(data)));
    std::vector<std::string> expected = kept;
    expected.push_back("show.gmp");
    std::sort(expected.begin(), expected.end());
    // This also shows that the save's own temporary file is gone.
    EXPECT_EQ(regularFiles(outside.path()), expected);
    // "Dir123" is six letters and digits, so the name does match; being a folder is all that
    // spares it.
    EXPECT_TRUE(fs::is_directory(outside / ".show.gmp.tmp-Dir123"));
}

// Music goes into the archive as it is, whatever its kind: deflating audio gains little and
// costs seconds per minute of music. The document and the pictures are still deflated. The
// progress counts the bytes of the files as they are written.
TEST_F(ProjectArchiveTest, MusicIsStoredAsItIsAndTheProgressCountsTheFiles) {
    for (const std::string name : {"song.mp3", "song.wav", "song.flac"}) {
        SCOPED_TRACE(name);
        lwtest::TempDir outside;
        const fs::path archive = outside / "show.gmp";
        DocumentSession save;
        writeStripPicture(outside / "pic.png", 3);
        save.list->getImages().loadImg(outside / "pic.png");
        ProjectData data = save.document.getProjectData();
        // Zeros, which deflate would shrink to almost nothing.
        lwtest::writeFile(outside / name, std::string(300000, '\0'));
        data.musicPath = outside / name;
        data.musicName = name;
        ProjectArchive::WriteProgress progress;
        std::string error;
        // This form of write takes a function that feeds the document to a sink piece by piece,
        // instead of a finished JSON tree.
        ASSERT_TRUE(ProjectArchive::write(
            archive, data, [](const std::function<bool(const std::string&)>& sink) { return sink("{}"); }, &error,
            &progress))
            << error;
        // Only the music and the picture count. The two bytes of the document are in neither
        // number, so the total can be known from file sizes alone.
        const std::uint64_t files = 300000 + fs::file_size(outside / "pic.png");
        EXPECT_EQ(progress.bytesTotal.load(), files);
        EXPECT_EQ(progress.bytesDone.load(), files);
        const std::string methods = python("import zipfile; z=zipfile.ZipFile(\"" + archive.string() + "\"); "
                                           "print(z.testzip()); "
                                           "print(\" \".join(\"%s:%d\" % (i.filename, i.compress_type) "
                                           "for i in z.infolist()))");
        // Zip method 8 is deflate and 0 is stored, so only the music is kept uncompressed.
        EXPECT_EQ(methods, "None\nproject.gm3:8 " + name + ":0 images/pic.png:8\n");
    }
}
