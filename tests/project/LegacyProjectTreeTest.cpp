/*
 * Runs older .kpp project files through gm::LegacyProjectTree and checks what arrives in the show:
 * the track group with its picture elements, the pictures in the store, the music request and the
 * start and end marks. Each test writes a project folder and a JSON document, calls openProject
 * and then inspects the list, the recorded music calls and the log. Failures are expected as log
 * lines and not as exceptions, and how much of the show remains depends on how far the import got.
 * The temporary folder and both marks are globals, which the fixture sets and puts back.
 */
#include "project/LegacyProjectTree.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/Globals.h"
#include "core/Rect.h"
#include "effects/ImgElement.h"
#include "model/DeviceConfig.h"
#include "model/MusicLoader.h"
#include "model/TrackList.h"
#include "platform/ImageIo.h"
#include "platform/LogCaptureSink.h"
#include "platform/Surface.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using platform::Surface8u;

namespace {

// Stands in for the music player, which lives above the project files.
class RecordingMusic : public gm::MusicLoader {
public:
    // Only notes the request and opens nothing, so a test can expect a path to a song that does
    // not exist.
    void loadMusic(const fs::path& path, bool rememberFolder) override { calls.emplace_back(path, rememberFolder); }
    std::vector<std::pair<fs::path, bool>> calls;
};

// The colour changes with column, row and seed, so pictures that were mixed up, flipped or cut
// compare unequal. The sums wrap in a byte: with seed 99 the red value at x = 4 is 99 + 160 = 259,
// stored as 3.
Surface8u picture(int w, int h, uint8_t seed) {
    Surface8u s(w, h, false);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            s.setPixel(x, y, uint8_t(seed + 40 * x), uint8_t(seed * 3 + 50 * y), uint8_t(seed ^ 0x5a), 255);
    return s;
}

// The part that failure lines have in common; the exception's type and message follow it. Tests
// also check that it is absent, to show that an import ran to its end.
const char* const importError = "Error importing project., exception type: ";

// An older poi project folder with its "images" and "music" subfolders, an application
// temporary folder of its own, and a fresh show.
class LegacyImport : public ::testing::Test {
protected:
    // The old folder is saved in the initializer list, before the body redirects the global.
    LegacyImport() : savedTempDir(gm::tempDir) {
        gm::tempDir = appTemp.path();
        fs::create_directories(appTemp.path() / "images");
        gm::startMark = 0;
        gm::endMark = 0;
        // The list receives the addresses of two fixture members. They are declared before it and
        // so are destroyed after the fixture has let go of the list.
        list->setup(&tracksArea, &timelineView);
    }
    // The body runs before the members are destroyed, so the global stops naming the test's
    // temporary folder before that folder goes.
    ~LegacyImport() override {
        gm::tempDir = savedTempDir;
        gm::startMark = 0;
        gm::endMark = 0;
    }

    fs::path folder() const { return project.path(); }

    // With the default name each call replaces the previous document, which lets one test go
    // through many texts in the same folder.
    fs::path writeKpp(const std::string& text, const std::string& name = "show.kpp") {
        const fs::path path = folder() / name;
        lwtest::writeFile(path, text);
        return path;
    }

    // Creates the parent folder when needed, so a project has an "images" folder only once a
    // picture is written into it.
    fs::path writePicture(const fs::path& path, const Surface8u& s) {
        fs::create_directories(path.parent_path());
        platform::saveImage(s, path);
        return path;
    }

    std::vector<gm::BufferedImage> storeEntries() {
        std::vector<gm::BufferedImage> out;
        list->getImages().getImages(out);
        return out;
    }

    // An element of another class becomes a null entry instead of being dropped, so the size still
    // counts everything on the lane.
    std::vector<std::shared_ptr<gm::ImgElement>> firstLaneElements(const gm::TrackGroupRef& group) const {
        std::vector<std::shared_ptr<gm::ImgElement>> out;
        for (const gm::AbstractElementRef& e : group->getFirstTrack()->getElements())
            out.push_back(std::dynamic_pointer_cast<gm::ImgElement>(e));
        return out;
    }

    lwtest::TempDir project, appTemp;
    fs::path savedTempDir;
    gm::Rectf tracksArea{100.0f, 0.0f, 1100.0f, 0.0f};
    gm::Rectf timelineView{100.0f, 0.0f, 1100.0f, 400.0f};
    std::shared_ptr<gm::TrackList> list = std::make_shared<gm::TrackList>();
    std::shared_ptr<RecordingMusic> music = std::make_shared<RecordingMusic>();
    // Declared last, because it is built from the list and the music recorder above.
    gm::LegacyProjectTree reader{list, music};
};

// A complete document around a "compo" object and a "buff" list.
std::string documentWith(const std::string& compo, const std::string& buff = R"(["a.png", "b.png"])",
                         const std::string& rest = R"("timeActive": 5000, "timeActiveStart": 0)") {
    // The arguments are inserted as raw JSON, which lets tests pass values of the wrong type. The
    // comma before the last part is fixed, so that part must hold at least one member.
    return R"({"soundLoaded": false, "buff": )" + buff + R"(, "devType": 136, "compo": )" + compo + ", " + rest +
           "}";
}

} // namespace

TEST(LegacyProjectTreeSetup, LogsItsSetup) {
    platform::LogCaptureSink::Scope capture;
    // The reader is made after the capture begins, because the line expected below is logged by
    // its constructor.
    gm::LegacyProjectTree reader(std::make_shared<gm::TrackList>(), std::make_shared<RecordingMusic>());
    EXPECT_TRUE(capture->contains("legacy project tree setup "));
}

TEST_F(LegacyImport, ImportsAnOlderPoiProjectAsOneGroup) {
    // The pictures differ in size as well as colour, so an element attached to the wrong one
    // cannot pass the comparison below.
    const Surface8u red = picture(6, 3, 10), blue = picture(5, 4, 99);
    writePicture(folder() / "images" / "a.png", red);
    writePicture(folder() / "images" / "b.png", blue);
    fs::create_directories(folder() / "music");
    const fs::path song = folder() / "music" / "song.wav";
    // Makes a short real sound file with the sox tool, which must be installed. The test stops
    // here if the command fails.
    ASSERT_EQ(lwtest::runCommand("sox -n -r 22050 -c 1 '" + song.string() + "' synth 0.2 sine 440"), 0);

    // A group already in the show is deselected and stays.
    gm::TrackGroupRef earlier = list->addGroup();
    list->addTrack(false);
    // The earlier group is activated first, so that the check that it is no longer selected
    // afterwards means something.
    earlier->activate();

    // The arrays under "compo" are read side by side, one entry of each per element, and
    // "sourceId" holds positions in "buff". The fractions in times and spacing are there to show
    // truncation: 1000.6 becomes 1000 and 2.9 becomes 2.
    const fs::path kpp = writeKpp(R"({
        "soundLoaded": true, "music": "song.wav",
        "buff": ["a.png", "b.png"],
        "devType": 80,
        "compo": {
            "sourceId": [1, 0, 1],
            "startTime": [0, 1000.6, 2500],
            "endTime": [1000, 2500, 4000.9],
            "scale": [1.0, 2.5, 0.5],
            "spacing": [0, 2.9, 3],
            "lock": [false, true, false]
        },
        "timeActive": 90000.7, "timeActiveStart": 1500.9
    })", "P\xC3\xB6i Show.kpp");

    reader.openProject(kpp, true);

    ASSERT_EQ(list->getGroupsSize(), 2u);
    EXPECT_FALSE(earlier->isSelected());
    const gm::TrackGroupRef group = list->getGroups().back();
    // The group is named after the file without its extension. The two UTF-8 bytes C3 B6 form one
    // letter and are replaced by a single underscore.
    EXPECT_EQ(group->getName(), "P_i Show");
    EXPECT_EQ(group->getDeviceConfig(), gm::DeviceConfig::getBuiltInConfig(80));
    EXPECT_EQ(group->getTrackCount(), 1);
    EXPECT_TRUE(group->isActive());
    EXPECT_TRUE(group->isSelected());

    const auto elements = firstLaneElements(group);
    ASSERT_EQ(elements.size(), 3u);
    const int times[3][2] = {{0, 1000}, {1000, 2500}, {2500, 4000}};
    const double scales[3] = {1.0, 2.5, 0.5};
    const double spacings[3] = {0, 2, 3};
    const bool locks[3] = {false, true, false};
    const Surface8u* pictures[3] = {&blue, &red, &blue};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE("element " + std::to_string(i));
        ASSERT_TRUE(elements[i]);
        EXPECT_EQ(elements[i]->getStartTime(), times[i][0]);
        EXPECT_EQ(elements[i]->getEndTime(), times[i][1]);
        EXPECT_DOUBLE_EQ(elements[i]->getScale(), scales[i]);
        EXPECT_DOUBLE_EQ(elements[i]->getSpacing(), spacings[i]);
        EXPECT_EQ(elements[i]->getLockSizing(), locks[i]);
        EXPECT_EQ(*list->getImages().getSurface(elements[i]->getImageId()), *pictures[i]);
    }
    // Both elements refer to position 1, so they must share one stored picture and not load it
    // twice.
    EXPECT_EQ(elements[0]->getImageId(), elements[2]->getImageId());

    // The pictures are copied into the application's folder and outlive the project folder.
    ASSERT_EQ(storeEntries().size(), 2u);
    for (const gm::BufferedImage& image : storeEntries())
        EXPECT_EQ(fs::path(image.name).parent_path(), appTemp.path() / "images");
    // With the originals removed, the load below can only succeed from the copy.
    fs::remove_all(folder() / "images");
    EXPECT_EQ(platform::loadImage(appTemp.path() / "images" / "a.png"), red);

    ASSERT_EQ(music->calls.size(), 1u);
    // The document gives just "song.wav"; the reader has to look for it in the project's "music"
    // folder.
    EXPECT_EQ(music->calls[0].first, song);
    EXPECT_FALSE(music->calls[0].second);
    // "timeActive" is the end of the range and "timeActiveStart" its beginning, both cut to whole
    // numbers.
    EXPECT_EQ(gm::endMark, 90000);
    EXPECT_EQ(gm::startMark, 1500);
}

TEST_F(LegacyImport, OptionalPartsMayBeMissing) {
    writePicture(folder() / "images" / "b.png", picture(3, 3, 7));
    // No music member, no "lock", a picture file that is gone and a device type nobody knows.
    const fs::path kpp = writeKpp(R"({"soundLoaded": false, "buff": ["gone.png", "b.png"], "devType": 4242,
        "compo": {"sourceId": [0], "startTime": [10], "endTime": [20], "scale": [1], "spacing": [0]},
        "timeActive": 100, "timeActiveStart": 0})");
    // Higher than the document's 100, so the import must leave it alone.
    gm::endMark = 300;

    reader.openProject(kpp, true);

    EXPECT_TRUE(music->calls.empty());
    ASSERT_EQ(list->getGroupsSize(), 1u);
    const gm::TrackGroupRef group = list->getGroups().front();
    // The unknown device type 4242 falls back to the default configuration instead of failing the
    // import.
    EXPECT_EQ(group->getDeviceConfig(), gm::DeviceConfig::getBuiltInConfig(gm::DeviceConfig::TYPE_DEFAULT));
    const auto elements = firstLaneElements(group);
    ASSERT_EQ(elements.size(), 1u);
    EXPECT_FALSE(elements[0]->getLockSizing());
    // The missing picture moves b.png up to position 0.
    EXPECT_EQ(list->getImages().getName(elements[0]->getImageId()), "b.png");
    // The missing file leaves no entry behind, not even a placeholder.
    EXPECT_EQ(storeEntries().size(), 1u);
    EXPECT_EQ(gm::endMark, 300) << "the end mark only grows";
}

TEST_F(LegacyImport, ElementsGoOnTheFirstLaneOfAMultiSegmentDevice) {
    writePicture(folder() / "images" / "a.png", picture(2, 2, 1));
    const std::string compo =
        R"({"sourceId": [0, 0], "startTime": [0, 500], "endTime": [500, 900], "scale": [1, 1], "spacing": [0, 0]})";
    std::string text = documentWith(compo, R"(["a.png"])");
    // The 14 characters are exactly the text "devType": 136 with its quotes. If documentWith wrote
    // it differently, find would return npos and replace would throw, so the mismatch could not go
    // unnoticed.
    text.replace(text.find("\"devType\": 136"), 14, "\"devType\": 2");
    reader.openProject(writeKpp(text), true);
    ASSERT_EQ(list->getGroupsSize(), 1u);
    const gm::TrackGroupRef group = list->getGroups().front();
    ASSERT_EQ(group->getTrackCount(), 2);
    EXPECT_EQ(group->getFirstTrack()->getElementCount(), 2u);
    // The second lane exists because of the device, but nothing from the document is put there.
    EXPECT_EQ(group->getTrack(1)->getElementCount(), 0u);
}

TEST_F(LegacyImport, NamesInTheDocumentNeverLeaveTheProjectFolders) {
    // Pictures of the hostile names exist outside the images folder and must not be read.
    const Surface8u inside = picture(4, 4, 3), outside = picture(4, 4, 200);
    writePicture(folder() / "x.png", outside);
    lwtest::TempDir elsewhere;
    const fs::path absolute = writePicture(elsewhere.path() / "y.png", outside);
    writePicture(folder() / "images" / "x.png", inside);
    writePicture(folder() / "images" / "w.png", inside);

    // Only the last part of each name is used, and it is looked up in the images folder. The
    // backslash is doubled for JSON and counts as a separator too. The names "..", "sub/../..",
    // the empty one and "images/" have no file name left and load nothing.
    const std::string buff = R"(["../x.png", ")" + absolute.string() + R"(", "..", "sub/../..", "..\\w.png", "", "images/"])";
    const std::string compo = R"({"sourceId": [0, 1, 2], "startTime": [0, 10, 20], "endTime": [10, 20, 30],
        "scale": [1, 1, 1], "spacing": [0, 0, 0]})";
    const fs::path kpp = writeKpp(R"({"soundLoaded": true, "music": "../../secret.mp3", "buff": )" + buff +
                                  R"(, "devType": 136, "compo": )" + compo +
                                  R"(, "timeActive": 30, "timeActiveStart": 0})");

    reader.openProject(kpp, true);

    ASSERT_EQ(music->calls.size(), 1u);
    // The leading folders are dropped and the rest is placed under "music". The path is passed on
    // although no such file exists.
    EXPECT_EQ(music->calls[0].first, folder() / "music" / "secret.mp3");

    // "../x.png" reads images/x.png, "..\w.png" images/w.png; the absolute y.png is not in images.
    const std::vector<gm::BufferedImage> images = storeEntries();
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(fs::path(images[0].name).filename(), "x.png");
    EXPECT_EQ(fs::path(images[1].name).filename(), "w.png");
    for (const gm::BufferedImage& image : images)
        EXPECT_EQ(*image.surface, inside);
    ASSERT_EQ(list->getGroupsSize(), 1u);
    const auto elements = firstLaneElements(list->getGroups().front());
    ASSERT_EQ(elements.size(), 2u) << "position 2 has no picture";
    EXPECT_EQ(elements[0]->getImageId(), images[0].id);
    EXPECT_EQ(elements[1]->getImageId(), images[1].id);
    // Lists the temporary folder itself, where a copy made under a name still containing ".."
    // could have ended up.
    for (const auto& entry : fs::directory_iterator(appTemp.path()))
        EXPECT_EQ(entry.path().filename(), "images") << "nothing written beside the images folder";
}

TEST_F(LegacyImport, UnusableMusicNameLoadsNoMusic) {
    platform::LogCaptureSink::Scope capture;
    const std::string compo = R"({"sourceId": [], "startTime": [], "endTime": [], "scale": [], "spacing": []})";
    // The last part of "sub/.." is "..", which is no file name. This costs only the music: the
    // import goes on, adds its group and logs no import error.
    reader.openProject(writeKpp(R"({"soundLoaded": true, "music": "sub/..", "buff": [], "devType": 136,
        "compo": )" + compo + R"(, "timeActive": 0, "timeActiveStart": 0})"),
                       true);
    EXPECT_TRUE(music->calls.empty());
    EXPECT_TRUE(capture->contains("no music loaded"));
    EXPECT_EQ(list->getGroupsSize(), 1u);
    EXPECT_FALSE(capture->contains(importError));
}

TEST_F(LegacyImport, PicturePositionsOutsideTheLoadedListAreSkipped) {
    writePicture(folder() / "images" / "a.png", picture(2, 2, 1));
    writePicture(folder() / "images" / "b.png", picture(2, 2, 2));
    platform::LogCaptureSink::Scope capture;
    // Only positions 0 and 1 exist: -1, 2 and a number beyond int's range are skipped.
    const std::string compo = R"({"sourceId": [-1, 1, 2, 1e20, 0],
        "startTime": [0, 100, 200, 300, 400], "endTime": [100, 200, 300, 400, 500],
        "scale": [1, 1, 1, 1, 1], "spacing": [0, 0, 0, 0, 0]})";
    reader.openProject(writeKpp(documentWith(compo)), true);

    ASSERT_EQ(list->getGroupsSize(), 1u);
    // Entries 1 and 4 of the five remain, in document order, with the values from their own
    // columns. A skipped entry must not shift the arrays against each other.
    const auto elements = firstLaneElements(list->getGroups().front());
    ASSERT_EQ(elements.size(), 2u);
    EXPECT_EQ(elements[0]->getStartTime(), 100);
    EXPECT_EQ(list->getImages().getName(elements[0]->getImageId()), "b.png");
    EXPECT_EQ(elements[1]->getStartTime(), 400);
    EXPECT_EQ(list->getImages().getName(elements[1]->getImageId()), "a.png");
    // The number in the message is the entry's index in the document, not its place on the lane.
    EXPECT_TRUE(capture->contains("Element 0 of the older project skipped: no picture at position -1"));
    EXPECT_TRUE(capture->contains("Element 2 of the older project skipped"));
    EXPECT_TRUE(capture->contains("Element 3 of the older project skipped"));
    EXPECT_FALSE(capture->contains(importError));
    EXPECT_TRUE(list->getGroups().front()->isActive());
}

TEST_F(LegacyImport, ValuesThatDoNotConvertReadAsZeroAndHugeTimesAreHeld) {
    writePicture(folder() / "images" / "a.png", picture(2, 2, 1));
    // Numbers given as text, such as "0" and "1500", still convert, while "abc", "x" and null read
    // as 0. For "lock", "TRUE" counts in capitals and "yes" does not.
    const std::string compo = R"({"sourceId": ["0", 0], "startTime": ["abc", -1e300],
        "endTime": ["1500", 1e300], "scale": [null, 1e300], "spacing": [-2.7, "x"], "lock": ["yes", "TRUE"]})";
    reader.openProject(writeKpp(documentWith(compo, R"(["a.png"])")), true);

    ASSERT_EQ(list->getGroupsSize(), 1u);
    const auto elements = firstLaneElements(list->getGroups().front());
    ASSERT_EQ(elements.size(), 2u);
    EXPECT_EQ(elements[0]->getStartTime(), 0);
    EXPECT_EQ(elements[0]->getEndTime(), 1500);
    EXPECT_DOUBLE_EQ(elements[0]->getScale(), 0.0);
    EXPECT_DOUBLE_EQ(elements[0]->getSpacing(), -2.0) << "truncated toward zero";
    EXPECT_FALSE(elements[0]->getLockSizing());
    // Times out of range are held at the limits of int, while the scale of 1e300 below does not
    // fit a float and reads as 0.
    EXPECT_EQ(elements[1]->getStartTime(), INT_MIN);
    EXPECT_EQ(elements[1]->getEndTime(), INT_MAX);
    EXPECT_DOUBLE_EQ(elements[1]->getScale(), 0.0) << "beyond float's range";
    EXPECT_DOUBLE_EQ(elements[1]->getSpacing(), 0.0);
    EXPECT_TRUE(elements[1]->getLockSizing());
}

TEST_F(LegacyImport, AShortArrayKeepsTheElementsBeforeItAndLeavesTheGroupInactive) {
    writePicture(folder() / "images" / "a.png", picture(2, 2, 1));
    platform::LogCaptureSink::Scope capture;
    gm::startMark = 100;
    gm::endMark = 700;
    // There are three sources but only two end times, so the third element fails after the first
    // two are already on the lane.
    const std::string compo = R"({"sourceId": [0, 0, 0], "startTime": [0, 10, 20], "endTime": [10, 20],
        "scale": [1, 1, 1], "spacing": [0, 0, 0]})";
    reader.openProject(writeKpp(documentWith(compo, R"(["a.png"])")), true);

    ASSERT_EQ(list->getGroupsSize(), 1u);
    const gm::TrackGroupRef group = list->getGroups().front();
    EXPECT_EQ(group->getFirstTrack()->getElementCount(), 2u);
    // Activation and the marks come after the elements, so a failure among these leaves both
    // undone. The group itself is not taken back.
    EXPECT_FALSE(group->isActive());
    EXPECT_EQ(gm::startMark, 100);
    EXPECT_EQ(gm::endMark, 700);
    EXPECT_TRUE(capture->contains(std::string(importError) + "platform::JsonTree::ExcChildNotFound, what: "));
}

TEST_F(LegacyImport, AMissingActiveRangeLeavesTheMarksButKeepsTheGroup) {
    writePicture(folder() / "images" / "a.png", picture(2, 2, 1));
    platform::LogCaptureSink::Scope capture;
    // The document's 90000 is above the end mark of 50, so the mark would grow if it were set
    // before the missing start was noticed. Both values must be read before either mark changes.
    gm::startMark = 40;
    gm::endMark = 50;
    const std::string compo =
        R"({"sourceId": [0], "startTime": [0], "endTime": [10], "scale": [1], "spacing": [0]})";
    // timeActive is there, timeActiveStart is not: neither mark moves.
    reader.openProject(writeKpp(documentWith(compo, R"(["a.png"])", R"("timeActive": 90000)")), true);

    ASSERT_EQ(list->getGroupsSize(), 1u);
    // The group is already active when the range is read, unlike after a failure among the
    // elements.
    EXPECT_TRUE(list->getGroups().front()->isActive());
    EXPECT_EQ(gm::startMark, 40);
    EXPECT_EQ(gm::endMark, 50);
    EXPECT_TRUE(capture->contains(std::string(importError) + "platform::JsonTree::ExcChildNotFound, what: " +
                                  "Failed to find child \"timeActiveStart\""));
}

TEST_F(LegacyImport, RefusesBrokenDocumentsWithAClearMessage) {
    const std::string compo =
        R"({"sourceId": [0], "startTime": [0], "endTime": [10], "scale": [1], "spacing": [0]})";
    struct Case {
        const char* name;
        std::string text;
        const char* what;   // expected in the failure line
        bool groupAdded;    // the failure comes after the group was made
    };
    // The rows follow the order of the import. Problems up to "devType" are found before a group
    // exists, while those inside "compo" come after it was added and leave an empty, inactive
    // group.
    const std::vector<Case> cases = {
        {"not JSON", "{ \"soundLoaded\": fal", "platform::JsonTree::ExcParseError, what: Failed to parse JSON", false},
        {"root is an array", "[1, 2]", "The project file must hold a JSON object.", false},
        {"empty file", "", "platform::JsonTree::ExcParseError", false},
        {"soundLoaded is an object", R"({"soundLoaded": {"a": 1}})", "\"soundLoaded\" must be a single value.", false},
        {"music is a list", R"({"soundLoaded": true, "music": ["a"]})", "\"music\" must be a single value.", false},
        {"buff is text", documentWith(compo, "\"a.png\""), "\"buff\" must be an array.", false},
        {"buff entry is an object", documentWith(compo, R"([{"name": "a.png"}])"),
         "\"buff\" entry 0 must be a single value.", false},
        {"devType missing", R"({"soundLoaded": false, "buff": []})", "Failed to find child \"devType\"", false},
        {"devType is a list", R"({"soundLoaded": false, "buff": [], "devType": [136]})",
         "\"devType\" must be a single value.", false},
        {"compo is a list", documentWith("[1]"), "\"compo\" must be an object.", true},
        {"sourceId is an object", documentWith(R"({"sourceId": {"a": 0}})"), "\"sourceId\" must be an array.", true},
        {"startTime entry is a list",
         documentWith(R"({"sourceId": [0], "startTime": [[0]], "endTime": [10], "scale": [1], "spacing": [0]})"),
         "\"startTime\" entry 0 must be a single value.", true},
        {"lock is a number",
         documentWith(R"({"sourceId": [0], "startTime": [0], "endTime": [10], "scale": [1], "spacing": [0], "lock": 1})"),
         "\"lock\" must be an array.", true},
    };
    writePicture(folder() / "images" / "a.png", picture(2, 2, 1));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The list is emptied and the marks set again for each row, so the group count and the
        // marks reflect this document alone.
        list->reset();
        gm::startMark = 11;
        gm::endMark = 22;
        platform::LogCaptureSink::Scope capture;
        reader.openProject(writeKpp(c.text), true);
        EXPECT_TRUE(capture->contains(importError));
        EXPECT_TRUE(capture->contains(c.what));
        ASSERT_EQ(list->getGroupsSize(), c.groupAdded ? 1u : 0u);
        if (c.groupAdded) {
            EXPECT_FALSE(list->getGroups().front()->isActive());
            // Holds for the wrong "lock" as well, although the other arrays of that row are
            // complete: its type must be checked before the first element is added.
            EXPECT_EQ(list->getGroups().front()->getFirstTrack()->getElementCount(), 0u);
        }
        EXPECT_EQ(gm::startMark, 11);
        EXPECT_EQ(gm::endMark, 22);
    }
}

TEST_F(LegacyImport, AMissingFileIsLoggedAndChangesNothing) {
    platform::LogCaptureSink::Scope capture;
    reader.openProject(folder() / "nowhere.kpp", true);
    // A file that cannot be opened is reported in the same log format as a broken document, and
    // openProject returns normally.
    EXPECT_TRUE(capture->contains(std::string(importError) + "std::runtime_error, what: Can't open "));
    EXPECT_EQ(list->getGroupsSize(), 0u);
    EXPECT_TRUE(music->calls.empty());
}

TEST_F(LegacyImport, PicturesOfTheCurrentProjectWithTheSameNameStayAsTheyWere) {
    // The current show already holds its own a.png.
    const Surface8u own = picture(3, 3, 77), imported = picture(3, 3, 5);
    lwtest::TempDir current;
    // Loading the show's own picture first puts its copy at images/a.png in the temporary folder,
    // the very name the import would use.
    const int ownId = list->getImages().loadImg(writePicture(current.path() / "a.png", own));
    const std::string ownFile = lwtest::readFile(appTemp.path() / "images" / "a.png");

    writePicture(folder() / "images" / "a.png", imported);
    const std::string compo =
        R"({"sourceId": [0], "startTime": [0], "endTime": [10], "scale": [1], "spacing": [0]})";
    reader.openProject(writeKpp(documentWith(compo, R"(["a.png"])")), true);

    EXPECT_EQ(*list->getImages().getSurface(ownId), own);
    // Comparing the file's bytes shows that the import did not write over the copy; the line above
    // checks only the picture held in the store.
    EXPECT_EQ(lwtest::readFile(appTemp.path() / "images" / "a.png"), ownFile);
    // The imported group is the last one in the list.
    const auto elements = firstLaneElements(list->getGroups().back());
    ASSERT_EQ(elements.size(), 1u);
    EXPECT_NE(elements[0]->getImageId(), ownId);
    EXPECT_EQ(*list->getImages().getSurface(elements[0]->getImageId()), imported);
    // The second picture of that name gets a numbered name of its own, so both can lie side by
    // side in the same folder.
    EXPECT_EQ(list->getImages().getName(elements[0]->getImageId()), "a - 01.png");
}
