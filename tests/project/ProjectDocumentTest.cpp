/*
 * Checks how a show model is turned into a project document in JSON and how such a document is
 * read back, opened or imported. A Show bundles a temporary folder, the model objects and a
 * ProjectDocument that shares them, so a test calls the document and then looks at the list, the
 * preview settings and the load control directly. Marks, markers, view modes and tempDir live in
 * globals instead, which the fixture resets around each test. A test that writes and reads, or
 * loops over cases, has to consider these globals between its steps, or old values can pass for
 * values that were read.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/Globals.h"
#include "effects/ZoDotsElement.h"
#include "effects/ZoFlashElement.h"
#include "effects/ZoGradientElement.h"
#include "effects/ZoPulseElement.h"
#include "effects/ZoRainbowElement.h"
#include "effects/ZoSolidElement.h"
#include "model/ColorHistory.h"
#include "model/FavoriteColors.h"
#include "model/PreviewSettings.h"
#include "model/TrackList.h"
#include "platform/ImageIo.h"
#include "platform/JsonTree.h"
#include "platform/LogCaptureSink.h"
#include "project/DocumentFields.h"
#include "project/ProjectDocument.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using platform::JsonTree;
using namespace gm;

namespace {

// A show model with its own temporary folder, as the application has one per run.
struct Show {
    // tempDir is global, so the Show built last decides where loaded files go. The list receives
    // the addresses of area and view, which must therefore stay in place while it is in use.
    Show() {
        tempDir = temp.path();
        list->setup(&area, &view);
    }
    // Empties the global path, whichever Show set it last. A Show that is destroyed while another
    // is still in use would take the folder setting from it.
    ~Show() { tempDir.clear(); }

    // Member order matters: members are built from top to bottom and destroyed in reverse. The
    // folder and both rectangles are there before the list needs them, and they outlive this
    // struct's reference to it.
    lwtest::TempDir temp;
    Rectf area{0, 0, 800, 400};
    Rectf view{0, 0, 800, 400};
    std::shared_ptr<TrackList> list = std::make_shared<TrackList>();
    std::shared_ptr<PreviewSettings> preview = std::make_shared<PreviewSettings>();
    std::shared_ptr<LoadControl> control = std::make_shared<LoadControl>();
    // Declared last because it is built from the three pointers above. It works on the same
    // objects as the test, so what it loads shows up in list, preview and control.
    ProjectDocument document{list, preview, control};
};

// The values set here are the starting point that tests compare with: a realtimePreview of 2, for
// example, is what remains when a document does not mention it.
void resetGlobals() {
    resetProjectState();
    realtimePreview = 2;
    trackViewMode = 0;
    currentLibraryTab = 0;
    libraryDir.clear();
}

// Returns the common element reference rather than the concrete type, so that elements of
// different kinds can stand in one initializer list.
template <typename T>
AbstractElementRef timedAt(std::shared_ptr<T> element, int start, int end) {
    element->setTimes(start, end);
    return element;
}

// Turns a thrown std::exception into its message. The text returned when nothing is thrown
// contains none of the fragments the tests search for, so a missing exception fails the search
// instead of passing unnoticed. Exceptions of other types pass through.
std::string what(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(nothing thrown)";
}

// The size is the mark by which a test recognizes a picture after loading. The colour factors fit
// into a byte for the sizes used here: the largest, 9 by 9, reaches 8 * 20 = 160 and 8 * 30 = 240.
void writeSizedPicture(const fs::path& path, int width, int height) {
    fs::create_directories(path.parent_path());
    platform::Surface8u surface(width, height, false);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            surface.setPixel(x, y, uint8_t(x * 20), uint8_t(y * 30), 90);
    platform::saveImage(surface, path);
}

// Resets before a test, so that it does not depend on what ran earlier, and again afterwards, so
// that it leaves no project state behind.
class ProjectDocumentTest : public ::testing::Test {
protected:
    void SetUp() override { resetGlobals(); }
    void TearDown() override { resetGlobals(); }
};

} // namespace

TEST_F(ProjectDocumentTest, ShowWithEveryEffectKindComesBackEqual) {
    std::string text;
    // Holds references to the written elements, so they can still be compared after the show that
    // owned them is gone.
    std::vector<std::vector<std::vector<AbstractElementRef>>> written; // group, lane, element
    {
        // The writing show ends with this block. If it lived on and were destroyed during the
        // reading part, its destructor would clear the tempDir set by the second show.
        Show show;
        TrackGroupRef club = show.list->addGroup(DeviceConfig(20), "Clubs left");
        TrackGroupRef poi = show.list->addGroup(DeviceConfig(136), "Poi");
        // A group without elements must keep its place and name on the way through the file.
        show.list->addGroup(DeviceConfig(4), "Empty hoop");
        club->getTrack(0)->editElements() = {
            timedAt(std::make_shared<ZoSolidElement>(Color(1, 0, 0)), 0, 1000),
            timedAt(std::make_shared<ZoGradientElement>(Color(0.25f, 0.5f, 0.75f), Color(0, 1, 0)), 1000, 2500),
            timedAt(std::make_shared<ZoFlashElement>(Color(1, 1, 1), Color(0.125f, 0, 0.5f), 30, 200), 2500, 4000)};
        club->getTrack(1)->editElements() = {
            timedAt(std::make_shared<ZoRainbowElement>(Color(0, 0.67f, 1), 1500), 500, 3000)};
        poi->getTrack(0)->editElements() = {
            timedAt(std::make_shared<ZoDotsElement>(Color(0.5f, 0.5f, 0), 3.0), 0, 700),
            timedAt(std::make_shared<ZoPulseElement>(Color(0.2f, 0, 0.8f), 480), 700, 9000)};
        // A view lists its groups and, in parallel, their positions in the track list. The second
        // view names them against list order, {1, 0}, so that a reader which sorted them would be
        // noticed.
        show.list->editFilters().push_back({"Clubs only", {club}, {0}});
        show.list->editFilters().push_back({"Both", {poi, club}, {1, 0}});
        // The values differ from the state after a reset wherever that state is known, so a member
        // that is not read back shows up as a wrong value.
        startMark = 250;
        endMark = 9000;
        repeatShow = true;
        realtimePreview = 1;
        trackViewMode = 2;
        currentLibraryTab = 1;
        markers = {{1200, 1200, true, true}, {5000, 5000, false, true}};
        show.preview->previewMode = 2;
        show.preview->previewHoopRpm = 77.5f;
        show.preview->previewFlipClub = true;
        show.preview->previewPlay = false;

        // Copies the lists of references lane by lane, including empty ones, so that the indices
        // in written match group and lane numbers later.
        for (const TrackGroupRef& group : show.list->getGroups(true)) {
            written.emplace_back();
            for (const TrackRef& lane : group->getTracks())
                written.back().push_back(lane->getElements());
        }
        // Apart from the element references kept for comparison, this text is all that passes from
        // the first show to the second.
        text = show.document.projectToJson(show.document.getProjectData()).serialize();
    }
    // Without this reset the globals would still hold the values set above, and the checks on
    // marks, markers and modes would pass even if nothing were read.
    resetGlobals();

    Show show;
    ASSERT_TRUE(show.document.readOpen(JsonTree::parse(text), show.temp.path()));
    const std::vector<TrackGroupRef>& groups = show.list->getGroups(true);
    // A wrong count ends the test here, because the lines below index into the list. The same
    // holds for the other size assertions.
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0]->getName(), "Clubs left");
    EXPECT_EQ(groups[1]->getName(), "Poi");
    EXPECT_EQ(groups[2]->getName(), "Empty hoop");
    EXPECT_EQ(groups[0]->getDeviceConfig(), DeviceConfig(20));
    EXPECT_EQ(groups[1]->getDeviceConfig(), DeviceConfig(136));
    for (size_t g = 0; g < groups.size(); ++g) {
        ASSERT_EQ(size_t(groups[g]->getTrackCount()), written[g].size());
        for (size_t l = 0; l < written[g].size(); ++l) {
            const auto& lane = groups[g]->getTrack(int(l))->getElements();
            ASSERT_EQ(lane.size(), written[g][l].size()) << g << " " << l;
            for (size_t e = 0; e < lane.size(); ++e) {
                SCOPED_TRACE(std::to_string(g) + "/" + std::to_string(l) + "/" + std::to_string(e));
                // Kind and settings are compared through the element itself, the times separately,
                // so a failure tells which of them got lost.
                EXPECT_TRUE(lane[e]->isSameAs(*written[g][l][e]));
                EXPECT_EQ(lane[e]->getStartTime(), written[g][l][e]->getStartTime());
                EXPECT_EQ(lane[e]->getEndTime(), written[g][l][e]->getEndTime());
            }
        }
    }
    const auto& views = show.list->getFilters();
    ASSERT_EQ(views.size(), 2u);
    EXPECT_EQ(views.front().name, "Clubs only");
    EXPECT_EQ(views.front().indices, std::vector<int>{0});
    // Compares references, not names: the view must point to the very groups of the newly loaded
    // list.
    EXPECT_EQ(views.front().groups, std::vector<TrackGroupRef>{groups[0]});
    EXPECT_EQ(views.back().indices, (std::vector<int>{1, 0}));
    EXPECT_EQ(views.back().groups, (std::vector<TrackGroupRef>{groups[1], groups[0]}));
    EXPECT_EQ(startMark, 250);
    EXPECT_EQ(endMark, 9000);
    EXPECT_TRUE(repeatShow);
    EXPECT_EQ(realtimePreview, 1);
    EXPECT_EQ(trackViewMode, 2);
    EXPECT_EQ(currentLibraryTab, 1);
    ASSERT_EQ(markers.size(), 2u);
    EXPECT_EQ(markers[0].time, 1200);
    // This marker was selected when it was written. The selection is not restored, only the
    // marker.
    EXPECT_FALSE(markers[0].selected);
    EXPECT_EQ(markers[1].time, 5000);
    EXPECT_EQ(show.preview->previewMode, 2);
    EXPECT_EQ(show.preview->previewHoopRpm, 77.5f);
    EXPECT_TRUE(show.preview->previewFlipClub);
    EXPECT_FALSE(show.preview->previewPlay);
}

// Pins the exact spelling of empty members, including the spaces around the colon. Most empty
// lists are written as {}, while filters is written as [], so code that reads these members must
// accept an empty object where a list is expected.
TEST_F(ProjectDocumentTest, EmptyShowWritesEmptyListsAsTheFormatHasThem) {
    Show show;
    show.list->addGroup(DeviceConfig(136), "Lonely");
    const JsonTree doc = show.document.projectToJson(show.document.getProjectData());
    const std::string text = doc.serialize();
    EXPECT_NE(text.find("\"images\" : {}"), std::string::npos) << text;
    EXPECT_NE(text.find("\"markers\" : {}"), std::string::npos);
    EXPECT_NE(text.find("\"music\" : {}"), std::string::npos);
    EXPECT_NE(text.find("\"filters\" : []"), std::string::npos);
    EXPECT_NE(text.find("\"elements\" : {}"), std::string::npos);
    EXPECT_NE(text.find("\"formatVersion\" : 5"), std::string::npos);
    EXPECT_NE(text.find("\"appVersion\" : \"4.0dav14\""), std::string::npos);
    // The members stand at the top level of the document, not inside a "project" object.
    EXPECT_EQ(text.find("\"project\""), std::string::npos);

    // A second show is needed because the first must have a group for its empty elements to
    // appear, while an empty trackGroups needs a show without groups.
    Show empty;
    const std::string emptyText = empty.document.projectToJson(empty.document.getProjectData()).serialize();
    EXPECT_NE(emptyText.find("\"trackGroups\" : {}"), std::string::npos) << emptyText;

    Show back;
    // Reads the written text again, to show that {} in place of a list is taken as empty and not
    // refused.
    ASSERT_TRUE(back.document.readOpen(JsonTree::parse(text), back.temp.path()));
    ASSERT_EQ(back.list->getGroupsSize(true), 1u);
    EXPECT_EQ(back.list->getGroups(true)[0]->getTrack(0)->getElementCount(), 0u);
    EXPECT_TRUE(back.list->getFilters().empty());
}

// Leaves out what a document may omit: group names, filters, appVersion and the optional solution
// members. The lane counts deliberately disagree with the device configs.
TEST_F(ProjectDocumentTest, HandWrittenVersion5DocumentWithOnlyTheRequiredMembers) {
    Show show;
    // Set above the 4000 in the document, so that the check below can tell a kept mark from a
    // loaded one.
    endMark = 7000;
    const std::string text = R"({
        "formatVersion": 5, "images": {}, "music": {}, "markers": [{"time": 300}],
        "solution": {"start": 100, "end": 4000, "repeat": false},
        "trackGroups": [
            {"deviceConfig": {"formatVersion": 3, "type": 20}, "tracks": [
                {"elements": [{"type": 2, "startTime": 0, "endTime": 50, "color": {"r": 1, "g": 1, "b": 1}}]}]},
            {"deviceConfig": {"formatVersion": 3, "type": 136}, "name": "Named", "tracks": [
                {"elements": {}},
                {"elements": [{"type": 2, "startTime": 0, "endTime": 50, "color": {"r": 1, "g": 1, "b": 1}}]}]}
        ]})";
    ASSERT_TRUE(show.document.readOpen(JsonTree::parse(text), show.temp.path()));
    const auto& groups = show.list->getGroups(true);
    ASSERT_EQ(groups.size(), 2u);
    // No name: the device family's name.
    EXPECT_EQ(groups[0]->getName(), DeviceConfig(20).getFamilyName());
    // Two lanes by the config, one lane object: the second lane stays empty.
    ASSERT_EQ(groups[0]->getTrackCount(), 2);
    // The two lanes differ in content, which proves that lane objects are assigned in order from
    // the first lane on.
    EXPECT_EQ(groups[0]->getTrack(0)->getElementCount(), 1u);
    EXPECT_EQ(groups[0]->getTrack(1)->getElementCount(), 0u);
    // One lane by the config, two lane objects: the second is ignored.
    ASSERT_EQ(groups[1]->getTrackCount(), 1);
    // The first lane object is the empty one. A count of 1 here would mean that the surplus second
    // object had replaced it or been merged into it.
    EXPECT_EQ(groups[1]->getTrack(0)->getElementCount(), 0u);
    EXPECT_EQ(startMark, 100);
    EXPECT_EQ(endMark, 7000); // the end mark only grows
    ASSERT_EQ(markers.size(), 1u);
    // The document gives no speed for this prop, so the preview setting stands at 140.
    EXPECT_EQ(show.preview->previewPoiRpm, 140.0f);
    EXPECT_EQ(realtimePreview, 2); // missing: current value
}

TEST_F(ProjectDocumentTest, LegacyLaneListBuildsGroupsFromItsLanes) {
    Show show;
    // Version 4: every lane carries its group's device config (the first config form, "device");
    // newGroup false continues a group.
    const std::string text = R"({
        "formatVersion": 4, "images": [], "music": {}, "markers": [], "solution": {"start": 0, "end": 0, "repeat": true},
        "tracks": [
            {"device": 20, "name": "Club A", "elements": [
                {"type": 2, "startTime": 0, "endTime": 10, "color": {"r": 1, "g": 0, "b": 0}}]},
            {"device": 20, "newGroup": false, "name": "Club B", "elements": [
                {"type": 2, "startTime": 10, "endTime": 20, "color": {"r": 0, "g": 1, "b": 0}},
                {"type": 2, "startTime": 20, "endTime": 30, "color": {"r": 0, "g": 0, "b": 1}}]},
            {"device": 136, "elements": []}
        ]})";
    // The first lane has no newGroup member and opens a group, the second continues it, and the
    // third, again without the member, opens the next. Three lanes thus become two groups.
    ASSERT_TRUE(show.document.readOpen(JsonTree::parse(text), show.temp.path()));
    const auto& groups = show.list->getGroups(true);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0]->getName(), "Club B"); // every lane renames its group
    EXPECT_EQ(groups[0]->getDeviceConfig().getType(), 20);
    ASSERT_EQ(groups[0]->getTrackCount(), 2);
    EXPECT_EQ(groups[0]->getTrack(0)->getElementCount(), 1u);
    EXPECT_EQ(groups[0]->getTrack(1)->getElementCount(), 2u);
    // A lane without a name gives a fixed group name here, unlike the version 5 form, which falls
    // back to the name of the device family.
    EXPECT_EQ(groups[1]->getName(), "Imported track");
    EXPECT_EQ(groups[1]->getDeviceConfig().getType(), 136);
    EXPECT_TRUE(repeatShow);
}

// The document has trackGroups, but without a version it counts as version 0. The reader then
// looks for "tracks" and reports that as missing, so the version alone decides the form, not the
// members found.
TEST_F(ProjectDocumentTest, MissingFormatVersionMeansTheLegacyLaneList) {
    Show show;
    const std::string withGroups = R"({"images": [], "music": {}, "markers": [],
        "solution": {"start": 0, "end": 0, "repeat": false}, "trackGroups": []})";
    const JsonTree doc = JsonTree::parse(withGroups);
    EXPECT_EQ(ProjectDocument::readFormatVersion(doc), 0);
    EXPECT_NE(what([&] { show.document.readOpen(doc, show.temp.path()); }).find("\"tracks\""), std::string::npos);
}

TEST_F(ProjectDocumentTest, MalformedDocumentsAreRefusedWithAClearMessage) {
    // The members shared by the cases, without braces and without images and trackGroups, which
    // each case adds in its own way. A case that needs one of these shared members broken spells
    // out the whole document.
    const std::string base = R"("formatVersion": 5, "music": {}, "markers": [],
        "solution": {"start": 0, "end": 0, "repeat": false})";
    // The fragment must occur in the message, usually the name of the faulty member in quotes.
    // Where a position is part of it, counting starts at 1: the first element of the first lane is
    // "element 1 of lane 1 of track group 1".
    struct Case {
        std::string text;
        std::string fragment;
    };
    const std::vector<Case> cases = {
        {"{\"formatVersion\": 5, ", "parse"},
        {"[1, 2, 3]", "must be an object"},
        {"{" + base + R"(, "images": [], "trackGroups": "all of them"})", "\"trackGroups\""},
        {"{" + base + R"(, "images": 7, "trackGroups": []})", "\"images\""},
        {"{" + base + R"(, "trackGroups": []})", "\"images\""},
        {"{" + base + R"(, "images": [{"name": "a.png"}], "trackGroups": []})", "\"id\""},
        {"{" + base + R"(, "images": [], "trackGroups": [{"tracks": []}]})", "\"deviceConfig\""},
        {"{" + base + R"(, "images": [], "trackGroups": [{"deviceConfig": {"formatVersion": 3, "type": 136}}]})", "\"tracks\""},
        {"{" + base + R"(, "images": [], "trackGroups": [{"deviceConfig": {"formatVersion": 3, "type": 136}, "tracks": [{}]}]})",
         "\"elements\" in lane 1 of track group 1"},
        {"{" + base + R"(, "images": [], "trackGroups": [{"deviceConfig": {"formatVersion": 3, "type": 136}, "tracks": [
            {"elements": [{"type": 2, "startTime": 0, "endTime": 5, "color": "red"}]}]}]})",
         "element 1 of lane 1 of track group 1"},
        {R"({"formatVersion": 5, "music": {}, "markers": [{"time": "soon"}], "images": [], "trackGroups": [],
            "solution": {"start": 0, "end": 0, "repeat": false}})", "\"time\""},
        {R"({"formatVersion": 5, "music": {}, "markers": [], "images": [], "trackGroups": [],
            "solution": {"start": 0, "end": "later", "repeat": false}})", "\"end\""},
        {R"({"formatVersion": 5, "music": {}, "markers": [], "images": [], "trackGroups": [],
            "solution": []})", "\"solution\""},
        {R"({"formatVersion": 5, "music": "song.mp3", "markers": [], "images": [], "trackGroups": [],
            "solution": {"start": 0, "end": 0, "repeat": false}})", "\"music\""},
        {R"({"formatVersion": 5, "music": {}, "markers": [], "images": [], "trackGroups": [], "filters": [{"groups": []}],
            "solution": {"start": 0, "end": 0, "repeat": false}})", "\"name\" in view 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A new Show for each case, so that groups or views read before one failure cannot
        // influence the next.
        Show show;
        // Parsing belongs inside the action, because the first case already fails there and not in
        // readOpen.
        const std::string message = what([&] { show.document.readOpen(JsonTree::parse(c.text), show.temp.path()); });
        EXPECT_NE(message.find(c.fragment), std::string::npos) << message;
    }
}

TEST_F(ProjectDocumentTest, NamesFromTheDocumentStayInsideTheLoadFolders) {
    Show show;
    // Kept apart from tempDir: pictures are read from the images folder below load, while the
    // names of loaded pictures point below tempDir.
    const fs::path load = show.temp.path() / "load";
    writeSizedPicture(load / "images" / "evil.png", 3, 2);
    writeSizedPicture(load / "images" / "win.png", 4, 2);
    // Pictures at the places the raw names point to must not be the ones loaded.
    writeSizedPicture(load / "evil.png", 9, 9);
    std::vector<fs::path> music;
    // Records the requested paths instead of loading music, so the test can check both the path
    // and whether a request was made at all.
    show.document.musicLoader = [&](const fs::path& p) { music.push_back(p); };
    platform::LogCaptureSink::Scope capture;

    // Only the last part of a name counts, and a backslash separates parts just as a slash does:
    // "..\..\win.png" becomes "win.png". The name ".." leaves nothing usable, so that picture is
    // skipped with a warning.
    const JsonTree images = JsonTree::parse(R"([
        {"name": "../evil.png", "id": 1},
        {"name": "..\\..\\win.png", "id": 2},
        {"name": "..", "id": 3},
        {"name": "/etc/passwd", "id": 4}])");
    ASSERT_TRUE(show.document.loadImages(images, load));
    std::vector<BufferedImage> stored;
    show.list->getImages().getImages(stored);
    // Four entries give three pictures. "passwd" has no file in the load folder but still gets an
    // entry, whereas ".." gets none.
    ASSERT_EQ(stored.size(), 3u);
    for (const BufferedImage& image : stored)
        EXPECT_EQ(fs::path(image.name).parent_path(), tempDir / "images") << image.name;
    // Width 3 identifies the picture inside images. The one lying at the raw path is 9 wide.
    EXPECT_EQ(stored[0].surface->getWidth(), 3);
    EXPECT_EQ(stored[1].surface->getWidth(), 4);
    EXPECT_EQ(fs::path(stored[2].name).filename(), "passwd");
    EXPECT_EQ(show.document.imageIdMap.count(3), 0u);
    EXPECT_TRUE(capture->contains("Image name \"..\" is not usable"));

    // The first name shrinks to "song.mp3" below tempDir. The second ends in "..", so the loader
    // is not called and a message is logged instead.
    show.document.loadMusic(JsonTree::parse(R"({"filename": "../../../home/user/song.mp3"})"));
    show.document.loadMusic(JsonTree::parse(R"({"filename": "a/.."})"));
    ASSERT_EQ(music.size(), 1u);
    EXPECT_EQ(music[0], tempDir / "song.mp3");
    EXPECT_TRUE(capture->contains("Failed to load music."));
}

// Names that differ only in letter case count as equal, yet each keeps its own spelling: "PIC.png"
// is the third of its kind and becomes "PIC - 02.png", while "other.png" stays untouched.
TEST_F(ProjectDocumentTest, PicturesSharingAFileNameGetTheirOwnEntries) {
    std::vector<BufferedImage> images(4);
    images[0].name = "/home/a/pic.png";
    images[1].name = "/home/b/pic.png";
    images[2].name = "/home/c/PIC.png";
    images[3].name = "/home/d/other.png";
    const std::vector<std::string> names = ProjectDocument::imageEntryNames(images);
    EXPECT_EQ(names, (std::vector<std::string>{"pic.png", "pic - 01.png", "PIC - 02.png", "other.png"}));

    Show show;
    ProjectData data;
    data.images = images;
    for (size_t i = 0; i < images.size(); ++i)
        data.images[i].id = int(i);
    // The list in the document must use the same entry names as imageEntryNames, or a picture
    // could not be found again under its listed name.
    const JsonTree list = show.document.imagesToJson(data);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list.getChild(1).getValueForKey<std::string>("name"), "pic - 01.png");
    EXPECT_EQ(list.getChild(1).getValueForKey<int>("id"), 1);
}

TEST_F(ProjectDocumentTest, LongPictureNamesAreShortenedToWhatTheArchiveReaderFinds) {
    const std::string e = "\xc3\xa9"; // two bytes of one character
    // The limit is 248 bytes including the extension. 245 letters plus ".png" make 249, so one
    // letter goes. With 243 letters and a two-byte character the total is also 249, but cutting
    // one byte would split that character, so both its bytes go and 247 remain.
    struct Case {
        std::string file;
        std::string entry;
    } cases[] = {
        {std::string(244, 'a') + ".png", std::string(244, 'a') + ".png"},
        {std::string(245, 'b') + ".png", std::string(244, 'b') + ".png"},
        {std::string(300, 'c') + ".jpeg", std::string(243, 'c') + ".jpeg"},
        // The cut never splits a character.
        {std::string(243, 'd') + e + ".png", std::string(243, 'd') + ".png"},
        {std::string(242, 'f') + e + ".png", std::string(242, 'f') + e + ".png"},
        // An extension that would take most of the room is cut like the rest.
        {"g." + std::string(300, 'h'), "g." + std::string(246, 'h')},
    };
    for (const Case& c : cases) {
        std::vector<BufferedImage> images(1);
        images[0].name = "/home/x/" + c.file;
        EXPECT_EQ(ProjectDocument::imageEntryNames(images), std::vector<std::string>{c.entry}) << c.file.size();
    }
    // Many pictures of one long name stay unique, in any letter case, and within the limit.
    std::vector<BufferedImage> images(150);
    // The names alternate between upper and lower case, so they collide only when case is ignored.
    // With 150 of them, two digits are not enough to number them all.
    for (size_t i = 0; i < images.size(); ++i)
        images[i].name = "/home/" + std::to_string(i) + "/" + std::string(250, i % 2 ? 'L' : 'l') + ".png";
    const std::vector<std::string> names = ProjectDocument::imageEntryNames(images);
    std::set<std::string> lower;
    for (const std::string& name : names) {
        EXPECT_LE(name.size(), 248u) << name;
        EXPECT_EQ(name.substr(name.size() - 4), ".png") << name;
        std::string folded = name;
        std::transform(folded.begin(), folded.end(), folded.begin(), [](char c) { return char(std::tolower(c)); });
        // insert reports false for a name already in the set. Because the names are folded first,
        // two that differ only in case fail here too.
        EXPECT_TRUE(lower.insert(folded).second) << name;
    }
    // The number is paid for by the stem, not the extension: 239 letters, 5 bytes for " - 01" and
    // 4 for ".png" make 248 again.
    EXPECT_EQ(names[1], std::string(239, 'L') + " - 01.png");
}

TEST_F(ProjectDocumentTest, PicturesComeBackFromTheLoadFolderAndTheFirstIdWins) {
    Show show;
    const fs::path load = show.temp.path() / "load";
    writeSizedPicture(load / "images" / "a.png", 5, 3);
    writeSizedPicture(load / "images" / "b.png", 6, 3);
    ASSERT_TRUE(show.document.loadImages(JsonTree::parse(R"([{"name": "a.png", "id": 7}, {"name": "b.png", "id": 7},
                                                             {"name": "gone.png", "id": 9}])"),
                                         load));
    std::vector<BufferedImage> stored;
    show.list->getImages().getImages(stored);
    ASSERT_EQ(stored.size(), 3u); // the missing picture is a placeholder
    // imageIdMap leads from the id in the document to the id in the image list. Both a.png and
    // b.png claim 7: b.png is still stored, but 7 keeps leading to a.png.
    ASSERT_EQ(show.document.imageIdMap.size(), 2u);
    EXPECT_EQ(show.document.imageIdMap.at(7), stored[0].id);
    EXPECT_EQ(show.document.imageIdMap.at(9), stored[2].id);
    // The missing picture counts as work done as well, so the progress reaches its total.
    EXPECT_EQ(show.control->workDone, 3);
    EXPECT_EQ(show.control->message, "Image: 3 of 3  gone.png");
}

TEST_F(ProjectDocumentTest, CancelDuringPicturesStopsBeforeAnyGroup) {
    Show show;
    const std::string text = R"({"formatVersion": 5, "music": {}, "markers": [],
        "solution": {"start": 0, "end": 0, "repeat": false},
        "images": [{"name": "a.png", "id": 1}, {"name": "b.png", "id": 2}],
        "trackGroups": [{"deviceConfig": {"formatVersion": 3, "type": 136}, "tracks": []}]})";
    // The request is already set before loading starts. It takes effect after the first picture,
    // which is why one of two is counted as done, and readOpen then returns false rather than
    // throwing.
    show.control->state = LoadControl::cancelRequested;
    platform::LogCaptureSink::Scope capture; // the pictures are missing: placeholders
    EXPECT_FALSE(show.document.readOpen(JsonTree::parse(text), show.temp.path()));
    EXPECT_EQ(show.control->workTotal, 2);
    EXPECT_EQ(show.control->workDone, 1);
    // Pictures are read before groups, so a cancel at that stage leaves the track list without
    // any.
    EXPECT_EQ(show.list->getGroupsSize(true), 0u);
}

TEST_F(ProjectDocumentTest, ViewsKeepOnlyTheGroupsThatExist) {
    Show show;
    show.list->addGroup(DeviceConfig(136), "One");
    // With one group in the list, 0 is the sole valid id; 5, -1 and 3 are dropped. The groups must
    // already be loaded when this is called, since ids are checked against the list.
    show.document.loadFilters(JsonTree::parse(R"({"filters": [
        {"name": "Far away", "groups": [{"id": 5}, {"id": -1}]},
        {"name": "Mixed", "groups": {}}, {"name": "Real", "groups": [{"id": 3}, {"id": 0}]}]})"));
    const auto& views = show.list->getFilters();
    // A view that loses its groups this way is kept, empty. An import, in contrast, drops a view
    // that receives no group.
    ASSERT_EQ(views.size(), 3u);
    EXPECT_TRUE(views.front().groups.empty());
    EXPECT_EQ(views.back().indices, std::vector<int>{0});
}

TEST_F(ProjectDocumentTest, SolutionModesOutsideTheirRangeKeepTheCurrentValue) {
    Show show;
    // Values other than those after a reset, so that keeping the current value can be told from
    // falling back to a default.
    realtimePreview = 1;
    trackViewMode = 2;
    // An optional member that is out of range or of the wrong type, like the text given as a
    // speed, is passed over without an exception. A required one such as "end" is refused when its
    // type is wrong.
    show.document.loadSolution(JsonTree::parse(R"({"start": 0, "end": 0, "repeat": false, "realtimePreview": 9,
        "trackView": -4, "libraryId": 77, "previewMode": 12, "previewStaffRpm": "fast"})"));
    EXPECT_EQ(realtimePreview, 1);
    EXPECT_EQ(trackViewMode, 2);
    EXPECT_EQ(currentLibraryTab, 0);
    EXPECT_EQ(show.preview->previewMode, 0);
    EXPECT_EQ(show.preview->previewStaffRpm, 120.0f);
}

TEST_F(ProjectDocumentTest, SolutionIsAppliedInItsOrderUpToAMissingRequiredMember) {
    // The members in reading order: start, repeat, realtimePreview, end, trackView, libraryId ...
    struct Case {
        // The name of the member to remove; an empty string removes nothing and stands for the
        // complete solution.
        const char* missing;
        int start;
        bool repeat;
        int realtime, end, view;
    };
    // Each row holds the state after a stop at the missing member. Without "end", for example,
    // start, repeat and realtimePreview are already applied (40, true, 1), while the end mark
    // stays at 100 and the view at 0. Loading does not roll back, so changing the reading order
    // changes these rows.
    const Case cases[] = {
        {"start", 0, false, 2, 100, 0},
        {"repeat", 40, false, 2, 100, 0},
        {"end", 40, true, 1, 100, 0},
        {"", 40, true, 1, 700, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.missing);
        resetGlobals();
        // Must follow the reset. The value lies below the 700 in the solution, because the end
        // mark only moves upwards and would otherwise not show that "end" was read.
        endMark = 100;
        Show show;
        JsonTree solution = JsonTree::parse(R"({"start": 40, "repeat": true, "realtimePreview": 1, "end": 700,
            "trackView": 3, "previewMode": 1})");
        if (*c.missing)
            solution.removeChild(c.missing);
        if (*c.missing)
            EXPECT_THROW(show.document.loadSolution(solution), JsonTree::ExcChildNotFound);
        else
            show.document.loadSolution(solution);
        EXPECT_EQ(startMark, c.start);
        EXPECT_EQ(repeatShow, c.repeat);
        EXPECT_EQ(realtimePreview, c.realtime);
        EXPECT_EQ(endMark, c.end);
        EXPECT_EQ(trackViewMode, c.view);
        EXPECT_EQ(show.preview->previewMode, *c.missing ? 0 : 1);
    }
}

TEST_F(ProjectDocumentTest, LongNamesAreCutBetweenCharactersWithAWarning) {
    // 999 ASCII bytes, then two-byte characters: byte 1000 falls inside the first of them.
    std::string longName = std::string(999, 'g');
    for (int i = 0; i < 2000; ++i)
        longName += "\xc3\xa9";
    // A name of exactly the permitted length must pass unchanged and without a warning.
    const std::string exact(doc::maxNameBytes, 'v');
    JsonTree document = JsonTree::parse(R"({"formatVersion": 5, "music": {}, "images": [], "markers": [],
        "solution": {"start": 0, "end": 0, "repeat": false},
        "trackGroups": [{"deviceConfig": {"formatVersion": 3, "type": 136}, "tracks": []},
                        {"deviceConfig": {"formatVersion": 3, "type": 136}, "tracks": []}],
        "filters": [{"groups": [{"id": 0}]}, {"groups": []}]})");
    // The long names are added to the tree here and go through serialize and parse below, so the
    // two-byte characters also have to survive the text form.
    document.getChild("trackGroups").getChild(0).addChild("name", longName);
    document.getChild("trackGroups").getChild(1).addChild("name", exact);
    document.getChild("filters").getChild(0).addChild("name", longName + longName);
    document.getChild("filters").getChild(1).addChild("name", exact);

    Show show;
    // Has to exist before readOpen, since the warnings are logged during reading.
    platform::LogCaptureSink::Scope capture;
    ASSERT_TRUE(show.document.readOpen(JsonTree::parse(document.serialize()), show.temp.path()));
    const auto& groups = show.list->getGroups(true);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0]->getName(), std::string(999, 'g'));
    EXPECT_EQ(groups[1]->getName(), exact);
    ASSERT_EQ(show.list->getFilters().size(), 2u);
    EXPECT_EQ(show.list->getFilters().front().name, std::string(999, 'g'));
    EXPECT_EQ(show.list->getFilters().back().name, exact);
    // 999 + 2000 * 2 = 4999 bytes. The doubled name of the view has 9998, and both are cut to 999,
    // since keeping byte 1000 would leave half a character.
    EXPECT_TRUE(capture->contains("Name of track group 1 is 4999 bytes long; cut to 999"));
    EXPECT_TRUE(capture->contains("Name of view 1 is 9998 bytes long; cut to 999"));
    // Two warnings for four names: the two of exactly the permitted length cause none.
    EXPECT_EQ(capture->count("bytes long; cut to"), 2u);

    // The legacy lane list the same way.
    resetGlobals();
    Show legacy;
    ASSERT_TRUE(legacy.document.readOpen(
        JsonTree::parse(R"({"formatVersion": 4, "music": {}, "images": [], "markers": [],
            "solution": {"start": 0, "end": 0, "repeat": false},
            "tracks": [{"name": ")" + std::string(3000, 'L') + R"(", "device": 136, "elements": []}]})"),
        legacy.temp.path()));
    ASSERT_EQ(legacy.list->getGroups(true).size(), 1u);
    // Here each character is one byte, so the cut falls exactly on the limit and not one byte
    // before it.
    EXPECT_EQ(legacy.list->getGroups(true)[0]->getName(), std::string(doc::maxNameBytes, 'L'));
}

TEST_F(ProjectDocumentTest, ImportTakesTheChosenGroupsAndRenumbersTheirViews) {
    Show show;
    // Takes position 0 in the list, so that the imported groups get other positions than they have
    // in their document.
    show.list->addGroup(DeviceConfig(136), "Existing");
    endMark = 5000;
    // Filled by hand as if A and C had been chosen from the document. Each item pairs a name with
    // the index of its group there, and readImport takes its input from this selection rather than
    // from arguments.
    ImportSelection& import = show.document.importSelection;
    import.formatVersion = 5;
    import.document = JsonTree::parse(R"({"formatVersion": 5, "music": {"filename": "song.mp3"}, "images": [],
        "markers": [{"time": 10}], "solution": {"start": 0, "end": 3000, "repeat": true},
        "filters": [{"name": "A and C", "groups": [{"id": 0}, {"id": 2}]}, {"name": "B only", "groups": [{"id": 1}]}],
        "trackGroups": [
            {"name": "A", "deviceConfig": {"formatVersion": 3, "type": 136}, "tracks": [{"elements": [
                {"type": 2, "startTime": 0, "endTime": 10, "color": {"r": 1, "g": 0, "b": 0}}]}]},
            {"name": "B", "deviceConfig": {"formatVersion": 3, "type": 136}, "tracks": [{"elements": [
                {"type": 2, "startTime": 0, "endTime": 10, "color": {"r": 1, "g": 0, "b": 0}}]}]},
            {"name": "C", "deviceConfig": {"formatVersion": 3, "type": 136}, "tracks": [{"elements": []}]}]})");
    import.addItem("A", 0);
    import.addItem("B", 1);
    import.addItem("C", 2);
    import.items[0].selected = true;
    import.items[2].selected = true;
    import.importViews = true;
    std::vector<fs::path> music;
    // The imported document names a music file, so this recorder would reveal a request to load
    // it.
    show.document.musicLoader = [&](const fs::path& p) { music.push_back(p); };

    ASSERT_TRUE(show.document.readImport());
    const auto& groups = show.list->getGroups(true);
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[1]->getName(), "A");
    EXPECT_EQ(groups[2]->getName(), "C");
    // Of the chosen groups, A has one element and C none. The element of B does not count, since B
    // is not imported.
    EXPECT_EQ(show.control->workTotal, 1);
    const auto& views = show.list->getFilters();
    ASSERT_EQ(views.size(), 1u); // "B only" received no group
    // The view held groups 0 and 2 of its document. A now stands at 1 and C at 2, behind the
    // existing group, so the indices become {1, 2}.
    EXPECT_EQ(views.front().indices, (std::vector<int>{1, 2}));
    // The document ends at 3000, before the current mark, and an import does not pull the mark
    // back.
    EXPECT_EQ(endMark, 5000);
    EXPECT_FALSE(repeatShow); // nothing else of the solution
    EXPECT_TRUE(markers.empty());
    EXPECT_TRUE(music.empty());
}
