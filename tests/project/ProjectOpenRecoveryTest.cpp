// Opening archives with damaged pictures or a damaged document: what opens, what is refused,
// and that a failed open leaves the show as it was.
#include <cstdio>
#include <fstream>

#include "effects/ImgElement.h"
#include "model/TrackFilter.h"
#include "platform/LogCaptureSink.h"
#include "ProjectTreeTestSupport.h"

using namespace gm;
using namespace projtest;

namespace {

using Entry = ArchiveEntry;

// Builds whole projects from text pieces: imageElement() texts go into group(), groups and picture
// records into document(), and makeArchive() packs the result with the bytes of the pictures. A
// test then opens the archive in a Session, runs the load to its end, and compares the outcome,
// the status texts and the elements that imageElements() finds.
class ProjectOpenRecoveryTest : public ProjectTreeTestBase {
protected:
    // A zip archive made by python's zipfile; entries stored unless asked, so that a damaged one
    // is found by its checksum.
    fs::path makeArchive(const std::string& name, const std::string& document, const std::vector<Entry>& entries) {
        // The archive is named after the test case, and so is the working path in scratch, so
        // several archives made by one test keep apart as long as their names differ.
        const fs::path archive = outside / name;
        writeArchiveWithEntries(archive, scratch.path() / name, document, entries);
        return archive;
    }

    // Writes the picture to a file and reads it back, as an entry takes bytes. The tests tell
    // pictures apart by their width, so give each one its own and avoid the placeholder's.
    std::string pictureBytes(int width, uint8_t red) {
        const fs::path file = scratch.path() / ("picture" + std::to_string(pictureCount++) + ".png");
        writePicture(file, width, red);
        return lwtest::readFile(file);
    }

    // The length is passed explicitly because the bytes begin with a zero: built from the bare
    // literal, the string would end there and be empty.
    static std::string tgaHeaderOnly() {
        // 16384 x 8192 pixels claimed, no pixel data.
        return std::string("\0\0\x02\0\0\0\0\0\0\0\0\0\x00\x40\x00\x20\x18\0", 18);
    }

    // An element lasts 100 from its start, so imageElement(1, 200) ends at 300 and starts 200
    // apart never overlap. The id has to be that of a record in the document's image list.
    static std::string imageElement(int id, int start) {
        return R"({"type": 1, "startTime": )" + std::to_string(start) + R"(, "endTime": )" +
               std::to_string(start + 100) + R"(, "id": )" + std::to_string(id) +
               R"(, "scale": 1, "spacing": 0, "lockSizing": false})";
    }

    // `rest` is the tail of the document, from the markers on, without the closing brace, which is
    // added here. A test that passes its own has to give markers, filters and solution itself, as
    // it replaces the default entirely.
    static std::string document(const std::string& images, const std::string& groups,
                                const std::string& rest = R"("markers": [{"time": 1200}], "filters": [],
        "solution": {"start": 10, "end": 3000, "repeat": false, "previewPoiRpm": 200})") {
        return R"({"formatVersion": 5, "music": {"filename": "tune.mp3"}, "images": [)" + images +
               R"(], "trackGroups": [)" + groups + "], " + rest + "}";
    }

    // A group with a single lane; `elements` is the comma-separated list that goes into it.
    static std::string group(const std::string& name, const std::string& elements) {
        return R"({"name": ")" + name + R"(", "deviceConfig": {"formatVersion": 3, "type": 136}, "tracks": [{"elements": [)" +
               elements + "]}]}";
    }

    // Goes through groups, lanes and elements in the order of the list, so the indices the tests
    // use follow the order in which they wrote the elements. Other kinds of element are skipped by
    // the cast. The pointers own nothing and hold only while the session's list keeps the
    // elements.
    static std::vector<ImgElement*> imageElements(Session& s) {
        std::vector<ImgElement*> found;
        for (const TrackGroupRef& g : s.list->getGroups(true))
            for (const TrackRef& lane : g->getTracks())
                for (const AbstractElementRef& element : lane->getElements())
                    if (auto* image = dynamic_cast<ImgElement*>(element.get()))
                        found.push_back(image);
        return found;
    }

    lwtest::TempDir scratch;
    // Numbers the picture files, so a second pictureBytes() call in one test does not write over
    // the first one's file.
    int pictureCount = 0;
};

} // namespace

TEST_F(ProjectOpenRecoveryTest, DamagedAndShortPicturesOpenAsThePlaceholderAndTheRestOpens) {
    // The third member set to true makes an entry damaged; the others are stored intact.
    std::vector<Entry> entries{{"images/good.png", pictureBytes(6, 200)},
                               {"images/bad.png", pictureBytes(9, 100), true},
                               {"tune.mp3", "music"}};
    std::string images = R"({"name": "good.png", "id": 1}, {"name": "bad.png", "id": 2})";
    // Six headers of 16384 x 8192 pixels in 108 bytes: each would take 400 MB decoded.
    for (int i = 0; i < 6; ++i) {
        // The six get the ids 10 to 15, clear of 1 and 2 used above.
        entries.push_back({"images/h" + std::to_string(i) + ".tga", tgaHeaderOnly()});
        images += R"(, {"name": "h)" + std::to_string(i) + R"(.tga", "id": )" + std::to_string(10 + i) + "}";
    }
    // A colour element comes first, to show that a lane keeps its other elements too: four
    // elements in all, three of them with pictures. Of the six header-only pictures just id 10 is
    // used by an element, yet all six have to be reported.
    const std::string elements =
        R"({"type": 2, "startTime": 0, "endTime": 10, "color": {"r": 1, "g": 0, "b": 0}}, )" + imageElement(1, 100) +
        ", " + imageElement(2, 300) + ", " + imageElement(10, 500);
    const fs::path archive = makeArchive("pics.gmp", document(images, group("Poi", elements)), entries);

    Session s(appData);
    // In place before the open, so that nothing logged during the load is missed.
    platform::LogCaptureSink::Scope capture;
    ASSERT_TRUE(s.tree->openProject(archive));
    ASSERT_TRUE(s.finishLoad());
    ASSERT_EQ(s.results.size(), 1u);
    EXPECT_EQ(s.results[0].outcome, ProjectTree::LoadResult::completed) << s.results[0].error;

    // The damaged entry is told twice: the log names the archive and the entry, while the status
    // text below names just the picture.
    EXPECT_TRUE(capture->contains("Picture left out of pics.gmp: the entry images/bad.png is damaged"));
    std::vector<std::string> expected{"Picture could not be read: bad.png"};
    for (int i = 0; i < 6; ++i)
        expected.push_back("Picture could not be read: h" + std::to_string(i) + ".tga");
    // Comparing the whole list also fixes the order, that of the picture records, and rules out
    // further messages, such as one for good.png.
    EXPECT_EQ(statusTexts(), expected);
    for (const std::string& text : expected)
        EXPECT_TRUE(capture->contains(text)) << text;

    // Everything else of the project is there; the elements of the refused pictures show the
    // placeholder.
    ASSERT_EQ(s.list->getGroupsSize(true), 1u);
    EXPECT_EQ(s.list->getGroups(true)[0]->getTrack(0)->getElements().size(), 4u);
    EXPECT_EQ(markers.size(), 1u);
    EXPECT_EQ(endMark, 3000);
    EXPECT_EQ(s.music->loaded, std::vector<fs::path>{tempDir / "tune.mp3"});
    const platform::Surface8u placeholder = platform::loadImage(platform::assetDir() / "nope.png");
    const std::vector<ImgElement*> shown = imageElements(s);
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0]->getImage()->getWidth(), 6);
    EXPECT_EQ(*shown[1]->getImage(), placeholder);
    EXPECT_EQ(*shown[2]->getImage(), placeholder);
    // A refused picture keeps its name under its id, although its element shows the placeholder.
    EXPECT_EQ(s.list->getImages().getName(shown[1]->getImageId()), "bad.png");
}

TEST_F(ProjectOpenRecoveryTest, PicturesPastTheProjectsPixelBudgetAreLeftOutByName) {
    const fs::path archive = makeArchive(
        "budget.gmp",
        document(R"({"name": "first.png", "id": 1}, {"name": "second.png", "id": 2})",
                 group("Poi", imageElement(1, 0) + ", " + imageElement(2, 200))),
        {{"images/first.png", pictureBytes(6, 10)}, {"images/second.png", pictureBytes(10, 20)}});
    Session s(appData);
    // Set before the open, since the load counts against it. The budget is 18 + 20 = 38 pixels:
    // the first picture, 6 x 3, takes 18 and leaves 20, too few for the second, which at the same
    // height needs 30.
    s.list->getImages().setPixelBudget(6 * 3 + 20);
    ASSERT_TRUE(s.tree->openProject(archive));
    ASSERT_TRUE(s.finishLoad());
    ASSERT_EQ(s.results.size(), 1u);
    EXPECT_EQ(s.results[0].outcome, ProjectTree::LoadResult::completed) << s.results[0].error;
    EXPECT_EQ(statusTexts(),
              std::vector<std::string>{"Picture left out, the project's pictures would pass 38 pixels: second.png"});
    const std::vector<ImgElement*> shown = imageElements(s);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0]->getImage()->getWidth(), 6);
    EXPECT_EQ(*shown[1]->getImage(), platform::loadImage(platform::assetDir() / "nope.png"));
}

TEST_F(ProjectOpenRecoveryTest, ThousandsOfPictureRecordsOpenAndTheStatusStaysShort) {
    std::string images;
    for (int i = 0; i < 8000; ++i)
        images += std::string(i ? ", " : "") + R"({"name": "p)" + std::to_string(i) + R"(.png", "id": )" +
                  std::to_string(i) + "}";
    // No picture is in the archive, so every record fails. The one element uses the last id, so
    // the records have to be kept right to the end of the list.
    const fs::path archive = makeArchive("many.gmp", document(images, group("Poi", imageElement(7999, 0))), {});
    Session s(appData);
    ASSERT_TRUE(s.tree->openProject(archive));
    ASSERT_TRUE(s.runUntil([&] { return !s.tree->isLoadRunning(); }));
    ASSERT_EQ(s.results.size(), 1u);
    EXPECT_EQ(s.results[0].outcome, ProjectTree::LoadResult::completed) << s.results[0].error;
    std::vector<BufferedImage> stored;
    s.list->getImages().getImages(stored);
    ASSERT_EQ(stored.size(), 8000u);
    EXPECT_EQ(stored.back().id, 7999);
    const std::vector<std::string> texts = statusTexts();
    // Ten pictures are named and one line sums up the rest: 8000 - 10 = 7990.
    ASSERT_EQ(texts.size(), 11u);
    EXPECT_EQ(texts[0], "Picture could not be read: p0.png");
    EXPECT_EQ(texts[10], "7990 more pictures could not be read");
    ASSERT_EQ(imageElements(s).size(), 1u);
    EXPECT_EQ(s.list->getImages().getName(imageElements(s)[0]->getImageId()), "p7999.png");
}

TEST_F(ProjectOpenRecoveryTest, AFailedOpenLeavesTheShowAsItWas) {
    const std::string good = R"({"name": "p.png", "id": 1})";
    const std::string twoGroups = group("One", imageElement(1, 0)) + ", " + group("Two", imageElement(1, 200));
    struct Case {
        std::string name;
        std::string document;
        std::string error;
    };
    // Each document is sound up to some point and lacks one member after it: the third group after
    // two good ones, the second marker after a good one. A load that applied parts as it read them
    // would leave traces. The last text is looked for within the error message.
    const std::vector<Case> cases{
        {"no-tracks", document(good, twoGroups + R"(, {"name": "Three", "deviceConfig": {"type": 136}})"), "tracks"},
        {"view-without-name",
         document(good, twoGroups, R"("markers": [], "filters": [{"groups": [{"id": 0}]}],
                  "solution": {"start": 10, "end": 3000, "repeat": false})"),
         "name"},
        {"marker-without-time",
         document(good, twoGroups, R"("markers": [{"time": 5}, {"at": 6}], "filters": [],
                  "solution": {"start": 10, "end": 3000, "repeat": false, "previewPoiRpm": 200,
                               "userCustomDevice": {"formatVersion": 3, "type": 3}})"),
         "time"},
        {"solution-without-start",
         document(good, twoGroups, R"("markers": [], "filters": [], "solution": {"end": 3000, "repeat": false})"),
         "start"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path archive = makeArchive(c.name + ".gmp", c.document,
                                             {{"images/p.png", pictureBytes(5, 50)}, {"tune.mp3", "music"}});
        Session s(appData);
        // A show that was not cleared before the open.
        s.addGroup("Mine", 2);
        writePicture(scratch.path() / "own" / "own.png", 4, 90);
        s.list->getImages().loadImg(scratch.path() / "own" / "own.png");
        TrackFilter view;
        view.name = "Mine only";
        view.groups = {s.list->getGroups(true)[0]};
        view.indices = {0};
        s.list->editFilters().push_back(view);
        // The filter is set by pointer, so it has to point at the stored copy and not at the local
        // `view`, and is taken after push_back, which may move the elements.
        s.list->setFilter(&s.list->editFilters().back());
        // The values differ from those in the documents, so one that leaks through is noticed:
        // start 5 against 10, end 4000 against 3000, repeat true against false, and 77 against 200
        // for the preview.
        markers.push_back({700, 700, false, true});
        startMark = 5;
        endMark = 4000;
        repeatShow = true;
        s.preview->previewPoiRpm = 77.0f;
        const std::string before = s.showText();
        // The custom device is reached through a static call and not through the session, so it is
        // compared on its own. The marker case carries a custom device that must not get in.
        platform::JsonTree customBefore = platform::JsonTree::makeObject("custom");
        DeviceConfig::getZo2CustomConfig().toJson(customBefore);
        std::vector<BufferedImage> imagesBefore;
        s.list->getImages().getImages(imagesBefore);
        // Clears what the preparation may have reported, so the single text expected below comes
        // from the open.
        clearStatusMessages();

        ASSERT_TRUE(s.tree->openProject(archive));
        ASSERT_TRUE(s.finishLoad());
        ASSERT_EQ(s.results.size(), 1u);
        EXPECT_EQ(s.results[0].outcome, ProjectTree::LoadResult::failed);
        EXPECT_NE(s.results[0].error.find(c.error), std::string::npos) << s.results[0].error;
        const std::vector<std::string> texts = statusTexts();
        ASSERT_EQ(texts.size(), 1u);
        // With position 0, rfind matches only at the very start, which makes this a test for the
        // prefix.
        EXPECT_EQ(texts[0].rfind("Failed to load project: ", 0), 0u) << texts[0];

        EXPECT_EQ(s.showText(), before);
        std::vector<BufferedImage> imagesAfter;
        s.list->getImages().getImages(imagesAfter);
        ASSERT_EQ(imagesAfter.size(), imagesBefore.size());
        // The same surface, not an equal one: the pictures were neither dropped nor loaded again.
        EXPECT_EQ(imagesAfter[0].surface.get(), imagesBefore[0].surface.get());
        ASSERT_NE(s.list->getFilter(), nullptr);
        EXPECT_EQ(s.list->getFilter()->name, "Mine only");
        EXPECT_EQ(s.list->getGroupsSize(true), 1u);
        // The archive does hold the music, but a failed open must not pass it on.
        EXPECT_TRUE(s.music->loaded.empty());
        EXPECT_TRUE(repeatShow);
        EXPECT_EQ(s.preview->previewPoiRpm, 77.0f);
        platform::JsonTree customAfter = platform::JsonTree::makeObject("custom");
        DeviceConfig::getZo2CustomConfig().toJson(customAfter);
        EXPECT_EQ(customAfter.serialize(), customBefore.serialize());
        // The markers belong to the fixture and outlive the session, so the next case would start
        // with one more. The marks and the repeat flag are assigned afresh each time and need no
        // reset.
        markers.clear();
    }
}

// Documents of format 2 and older stored image scales before the picture's rows were applied; a
// picture left out has only the placeholder's rows, so its elements keep the stored scale, and
// the next save writes that.
TEST_F(ProjectOpenRecoveryTest, OlderDocumentsKeepTheStoredScaleOfPicturesLeftOut) {
    const std::string record = R"({"type": 1, "startTime": %START%, "endTime": %END%, "id": %ID%, "scale": 2,
        "spacing": 0, "adjRepeatV": 3, "lockSizing": %LOCK%})";
    // Fills in the record's marks. Each occurs once, so replacing the first match is enough; a key
    // missing from the record would make replace() throw.
    auto element = [&](int id, int start, bool lock) {
        std::string text = record;
        for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
                 {"%START%", std::to_string(start)},
                 {"%END%", std::to_string(start + 100)},
                 {"%ID%", std::to_string(id)},
                 {"%LOCK%", lock ? "true" : "false"}})
            text.replace(text.find(key), key.size(), value);
        return text;
    };
    // In this older format the lanes stand at the top level and carry the device type themselves;
    // the saved document read back below has them inside track groups.
    const std::string documentText =
        R"({"formatVersion": 2, "music": {}, "images": [{"name": "gone.png", "id": 1}, {"name": "good.png", "id": 2}],
            "tracks": [{"name": "Poi", "formatVersion": 3, "type": 136, "elements": [)" +
        element(1, 0, true) + ", " + element(1, 200, false) + ", " + element(2, 400, true) +
        R"(]}], "markers": [], "filters": [], "solution": {"start": 0, "end": 3000, "repeat": false}})";
    const fs::path archive = makeArchive("old.gmp", documentText,
                                         {{"images/gone.png", pictureBytes(9, 100), true},
                                          {"images/good.png", pictureBytes(6, 200)}});
    Session s(appData);
    ASSERT_TRUE(s.tree->openProject(archive));
    ASSERT_TRUE(s.finishLoad());
    ASSERT_EQ(s.results.size(), 1u);
    EXPECT_EQ(s.results[0].outcome, ProjectTree::LoadResult::completed) << s.results[0].error;
    const std::vector<ImgElement*> shown = imageElements(s);
    ASSERT_EQ(shown.size(), 3u);
    ASSERT_TRUE(s.list->getImages().isPlaceholder(shown[0]->getImageId()));
    ASSERT_FALSE(s.list->getImages().isPlaceholder(shown[2]->getImageId()));

    s.tree->saveProject(outside / "saved.gmp");
    // The saved archive is read only once the save has ended.
    ASSERT_TRUE(s.finishSaves());
    // Locked: the stored scale; free: times the repeats, which need no picture. The picture
    // that was read has its rows applied.
    const std::string scales = python("import json, zipfile\n"
                                      "d = json.loads(zipfile.ZipFile(\"" + (outside / "saved.gmp").string() +
                                      "\").read(\"project.gm3\"))\n"
                                      "for e in d[\"trackGroups\"][0][\"tracks\"][0][\"elements\"]:\n"
                                      "    print(\"%g\" % e[\"scale\"])\n");
    const DeviceSegment& segment = s.list->getGroups(true)[0]->getTrack(0)->getDeviceSegment();
    // With a factor of exactly 1 the next check would pass even if the rows had never been
    // applied.
    EXPECT_NE(shown[2]->getVerticalScale(segment), 1.0);
    EXPECT_DOUBLE_EQ(shown[2]->getScale(), 2.0 * shown[2]->getVerticalScale(segment));
    char converted[32];
    // Formatted with %g as in the script, so both sides round alike and can be compared as text.
    std::snprintf(converted, sizeof converted, "%g", shown[2]->getScale());
    // All three were stored with scale 2 and 3 repeats. Without its picture the locked one stays
    // at 2 and the free one becomes 2 x 3 = 6; the third is 2 times its vertical scale.
    EXPECT_EQ(scales, std::string("2\n6\n") + converted + "\n");
}
