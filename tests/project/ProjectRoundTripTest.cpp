// A show with every element kind, pictures, views, markers, music and settings saved by the
// project tree on its thread into a real archive, checked with outside tools, opened again on
// the load thread in a fresh session, and compared with the original field by field.
#include <deque>
#include <map>

#include "effects/CrossfadeElement.h"
#include "effects/GroupedElement.h"
#include "effects/ImgElement.h"
#include "effects/ZoDotsElement.h"
#include "effects/ZoFlashElement.h"
#include "effects/ZoGradientElement.h"
#include "effects/ZoPulseElement.h"
#include "effects/ZoRainbowElement.h"
#include "model/ColorHistory.h"
#include "model/DeviceConfig.h"
#include "model/TrackFilter.h"
#include "ProjectTreeTestSupport.h"

using namespace gm;
using namespace projtest;

namespace {

// Hands back the same pointer with its concrete type kept, so an element can be made, timed and
// put in a lane's initializer list in one expression. No copy is made: the times are set on the
// element that goes into the lane.
template <typename T>
std::shared_ptr<T> timedElement(std::shared_ptr<T> element, int start, int end) {
    element->setTimes(start, end);
    return element;
}

// The pictures of the source show by store id, kept beyond its session.
using Pictures = std::map<int, platform::Surface8u>;

// Holds the field-by-field comparison and puts back the process-wide state the test changes. The
// comparison works on one pair of elements and calls itself for the layers of a grouped one.
class ProjectRoundTripTest : public ProjectTreeTestBase {
protected:
    // These settings and singletons outlive a session, so without the reset a later test in the
    // same process would start with this test's library tab, colours and custom device.
    void TearDown() override {
        ProjectTreeTestBase::TearDown();
        realtimePreview = 2;
        trackViewMode = 0;
        currentLibraryTab = 0;
        libraryDir.clear();
        *ColorHistory::getInstance() = ColorHistory();
        DeviceConfig::getZo2CustomConfig() = DeviceConfig::getReferenceConfig(DeviceConfig::TYPE_ZO2_CUSTOM);
    }

    // Every member the document stores for the element, and its times.
    void expectSameElement(const AbstractElementRef& saved, const AbstractElementRef& read, const Pictures& pictures,
                           ImageBuffer& store) {
        // A failed ASSERT leaves only this call, not the test, so the caller goes on to the next
        // element and one run can report several broken ones. The null checks come first because
        // the lines after them dereference both sides.
        ASSERT_TRUE(saved);
        ASSERT_TRUE(read);
        // The types must agree before the switch, which looks at the saved side only and then
        // casts both sides to the class of that case.
        ASSERT_EQ(read->getType(), saved->getType());
        EXPECT_EQ(read->getStartTime(), saved->getStartTime());
        EXPECT_EQ(read->getEndTime(), saved->getEndTime());
        // There is no default case: a kind added without one here would be compared by type and
        // times alone, and its own members would go unchecked.
        switch (saved->getType()) {
        case solidElement:
            EXPECT_EQ(as<ZoSolidElement>(read).getColor(), as<ZoSolidElement>(saved).getColor());
            break;
        case gradientElement:
            EXPECT_EQ(as<ZoGradientElement>(read).getColorStart(), as<ZoGradientElement>(saved).getColorStart());
            EXPECT_EQ(as<ZoGradientElement>(read).getColorEnd(), as<ZoGradientElement>(saved).getColorEnd());
            break;
        case flashElement: {
            const auto &a = as<ZoFlashElement>(saved), &b = as<ZoFlashElement>(read);
            EXPECT_EQ(b.getColorA(), a.getColorA());
            EXPECT_EQ(b.getColorB(), a.getColorB());
            EXPECT_EQ(b.getDuty(), a.getDuty());
            EXPECT_EQ(b.getPeriod(), a.getPeriod());
            break;
        }
        case rainbowElement:
            EXPECT_EQ(as<ZoRainbowElement>(read).getColor(), as<ZoRainbowElement>(saved).getColor());
            EXPECT_EQ(as<ZoRainbowElement>(read).getPeriod(), as<ZoRainbowElement>(saved).getPeriod());
            break;
        case dotsElement:
            EXPECT_EQ(as<ZoDotsElement>(read).getColor(), as<ZoDotsElement>(saved).getColor());
            EXPECT_EQ(read->getSpacing(), saved->getSpacing());
            break;
        case pulseElement:
            EXPECT_EQ(as<ZoPulseElement>(read).getColor(), as<ZoPulseElement>(saved).getColor());
            EXPECT_EQ(as<ZoPulseElement>(read).getPeriod(), as<ZoPulseElement>(saved).getPeriod());
            break;
        case crossfadeElement:
            EXPECT_EQ(as<CrossfadeElement>(read).getHardLimit(), as<CrossfadeElement>(saved).getHardLimit());
            break;
        case imageElement: {
            const auto &a = as<ImgElement>(saved), &b = as<ImgElement>(read);
            // Ids are the store's own; the picture behind them is what must match.
            ASSERT_EQ(pictures.count(a.getImageId()), 1u);
            // The loaded element's id is looked up in the new session's store and the saved
            // element's id in the kept pictures. The two ids may differ as long as the pixels
            // agree. A missing surface ends the call because the next line dereferences it.
            const auto surface = store.getSurface(b.getImageId());
            ASSERT_TRUE(surface);
            EXPECT_TRUE(*surface == pictures.at(a.getImageId()));
            EXPECT_EQ(b.getScale(), a.getScale());
            EXPECT_EQ(b.getSpacing(), a.getSpacing());
            EXPECT_EQ(b.getLockSizing(), a.getLockSizing());
            EXPECT_EQ(b.getFlipX(), a.getFlipX());
            EXPECT_EQ(b.getFlipY(), a.getFlipY());
            EXPECT_EQ(b.getMirrorX(), a.getMirrorX());
            EXPECT_EQ(b.getMirrorY(), a.getMirrorY());
            EXPECT_EQ(b.getOffsetTop(), a.getOffsetTop());
            EXPECT_EQ(b.getOffsetBottom(), a.getOffsetBottom());
            EXPECT_EQ(b.getKeepOriginalSize(), a.getKeepOriginalSize());
            EXPECT_EQ(b.getRepeatV(), a.getRepeatV());
            EXPECT_EQ(b.getBrightness(), a.getBrightness());
            EXPECT_EQ(b.getContrast(), a.getContrast());
            EXPECT_EQ(b.getSaturation(), a.getSaturation());
            EXPECT_EQ(b.getHueShift(), a.getHueShift());
            EXPECT_EQ(b.getRecolor(), a.getRecolor());
            EXPECT_EQ(b.getRecolorHue(), a.getRecolorHue());
            EXPECT_EQ(b.isFpsLimitEnabled(), a.isFpsLimitEnabled());
            EXPECT_EQ(b.getFpsLimitMicros(), a.getFpsLimitMicros());
            break;
        }
        case groupedElement: {
            const auto &a = as<GroupedElement>(saved), &b = as<GroupedElement>(read);
            EXPECT_EQ(b.isForExport(), a.isForExport());
            // Equal layer counts are required before the loop, since it indexes both lists with
            // the saved side's count.
            ASSERT_EQ(b.getLayers().size(), a.getLayers().size());
            for (size_t i = 0; i < a.getLayers().size(); ++i) {
                SCOPED_TRACE("layer " + std::to_string(i));
                EXPECT_EQ(b.getLayers()[i].segment, a.getLayers()[i].segment);
                // A layer may carry no element, but then it must be empty on both sides. The
                // recursion runs only for layers that have one, since a null pair would fail the
                // checks at the top of this function.
                ASSERT_EQ(bool(b.getLayers()[i].element), bool(a.getLayers()[i].element));
                if (a.getLayers()[i].element)
                    expectSameElement(a.getLayers()[i].element, b.getLayers()[i].element, pictures, store);
            }
            EXPECT_EQ(b.getRowCount(), a.getRowCount());
            EXPECT_EQ(b.getCycleWidth(), a.getCycleWidth());
            EXPECT_EQ(b.getGroupColumnCount(), a.getGroupColumnCount());
            EXPECT_EQ(b.getGroupScaleMicroS(), a.getGroupScaleMicroS());
            break;
        }
        }
    }

    // The pointer form of dynamic_cast gives null for a wrong class, which becomes an exception
    // here and so a failed test, where a static cast would read members of the wrong type. The
    // reference is valid only while the element behind the pointer lives.
    template <typename T>
    static const T& as(const AbstractElementRef& element) {
        const T* typed = dynamic_cast<const T*>(element.get());
        if (!typed)
            throw std::runtime_error("element of the wrong class");
        return *typed;
    }
};

} // namespace

// Runs in three stages: a first session builds and saves the show, command-line tools inspect the
// archive, and a second session opens it and is compared with what was kept from the first. The
// kept values are declared outside the first session's block, so they survive its end.
TEST_F(ProjectRoundTripTest, EveryElementKindViewsMarkersMusicAndSettingsComeBackFieldByField) {
    // What the first session made, kept as clones and values beyond it.
    std::vector<TrackGroupRef> savedGroups;
    // Views are kept as names and positions, not as TrackFilter objects, because those refer to
    // the first session's groups. The positions can be checked against any session's group list.
    std::vector<std::pair<std::string, std::vector<int>>> savedViews;
    std::vector<int> savedMarkers;
    Pictures pictures;
    DeviceConfig savedCustom;
    std::deque<Color> savedHistory;
    const fs::path song = outside / "src" / "song.wav";
    const fs::path libraryFolder = outside / "library";
    const fs::path archive = outside / "everything.gmp";
    {
        // The block ends this session before the archive is opened, so the comparison further down
        // cannot be met by objects still alive from the first one.
        Session s(appData);
        fs::create_directories(song.parent_path());
        fs::create_directories(libraryFolder);
        std::string output;
        // A quarter of a second at 8000 samples per second gives 2000 frames of mono 16-bit sound,
        // the numbers the last check of this test reads back from the unpacked file.
        ASSERT_EQ(lwtest::runCommand("sox -n -r 8000 -c 1 -b 16 '" + song.string() + "' synth 0.25 sine 440 2>&1",
                                     &output),
                  0)
            << output;
        s.music->music = song;
        writePicture(outside / "src" / "wide.png", 6, 200);
        writePicture(outside / "src" / "narrow.png", 4, 90);
        const int wide = s.list->getImages().loadImg(outside / "src" / "wide.png");
        const int narrow = s.list->getImages().loadImg(outside / "src" / "narrow.png");
        for (int id : {wide, narrow})
            pictures[id] = *s.list->getImages().getSurface(id);

        // One lane of every effect kind, a crossfade between two of them and a picture with
        // every adjustment away from its default.
        TrackGroupRef poi = s.list->addGroup(DeviceConfig(136), "Poi");
        auto image = std::make_shared<ImgElement>(wide, false, &s.list->getImages(), 0.75f, 2.0f);
        // The first five flags are the exact opposite of those given to the locked picture below,
        // so each is read back once as true and once as false, and a flag the document dropped
        // would show on one of the two. The fractions, such as 0.125 and 0.75, have exact binary
        // forms, so comparing floats with EXPECT_EQ does not hang on decimal rounding.
        image->setParameters(true, false, true, false, true, 2.5f, 0.125f, -0.25f, 0.5f, 1.5f, 0.25f, 0.125f, 0.75f,
                             true, 2500.0);
        image->setKeepOrigSize(true);
        // The order matters to the end of the test: the crossfade at index 1 must find the solid
        // element at index 0 and the gradient at index 2 as its neighbours. The times run from 0
        // to 9000 without a gap, each element starting where the one before it ends.
        poi->getTrack(0)->editElements() = {
            timedElement(std::make_shared<ZoSolidElement>(Color(1, 0, 0.5f)), 0, 1000),
            timedElement(std::make_shared<CrossfadeElement>(750.0f), 1000, 1500),
            timedElement(std::make_shared<ZoGradientElement>(Color(0.25f, 0.5f, 0.75f), Color(0, 1, 0)), 1500, 2500),
            timedElement(std::make_shared<ZoFlashElement>(Color(1, 1, 1), Color(0.125f, 0, 0.5f), 30, 200), 2500, 4000),
            timedElement(std::make_shared<ZoRainbowElement>(Color(0, 0.5f, 1), 1500), 4000, 5000),
            timedElement(std::make_shared<ZoDotsElement>(Color(0.5f, 0.5f, 0), 3.0), 5000, 6000),
            timedElement(std::make_shared<ZoPulseElement>(Color(0.25f, 0, 0.75f), 480), 6000, 7000),
            timedElement(image, 7000, 9000)};
        poi->getTrack(0)->checkNeighbors();

        // Two lanes: a grouped element of both lanes' elements, and a locked picture.
        TrackGroupRef clubs = s.list->addGroup(DeviceConfig(20), "Clubs");
        // The grouped element needs two lanes, and both are indexed below, so a device that gave
        // another number of them must stop the test here.
        ASSERT_EQ(clubs->getTrackCount(), 2);
        // Each layer pairs the device segment of one lane with an element that has the same times
        // as the group, 1000 to 3000.
        const std::vector<GroupLayer> layers = {
            {clubs->getTrack(0)->getDeviceSegment(),
             timedElement(std::make_shared<ZoSolidElement>(Color(0, 0.25f, 1)), 1000, 3000)},
            {clubs->getTrack(1)->getDeviceSegment(),
             timedElement(std::make_shared<ZoPulseElement>(Color(1, 0.5f, 0), 300), 1000, 3000)},
        };
        auto locked = std::make_shared<ImgElement>(narrow, true, &s.list->getImages(), 1.5f, 0.5f);
        locked->setParameters(false, true, false, true, false, 1.0f, 0.0f, 0.0f, 1.25f, 1.0f, 1.0f, 0.0f, 0.0f, false,
                              -1.0);
        // The group sits in the first lane only, although one of its layers belongs to the second.
        // The picture in the second lane ends at 800, before the group starts at 1000.
        clubs->getTrack(0)->editElements() = {std::make_shared<GroupedElement>(layers, 1000, 3000, false)};
        clubs->getTrack(1)->editElements() = {timedElement(locked, 0, 800)};

        // The user's own device, and a group of it.
        DeviceConfig& custom = DeviceConfig::getZo2CustomConfig();
        custom.setSegments({DeviceSegment(LedMap(), 50, custom.getHardware())});
        custom.setPivotDistance(30.5f);
        custom.setMaxColPerSec(200);
        // A copy is needed because custom refers to the shared configuration, which is reset to
        // the reference device before the archive is opened. A reference kept here would follow
        // that reset and the final comparison would check the wrong values.
        savedCustom = custom;
        s.list->addGroup(DeviceConfig(DeviceConfig::TYPE_ZO2_CUSTOM), "Mine")->getTrack(0)->editElements() = {
            timedElement(std::make_shared<ZoSolidElement>(Color(0, 0, 1)), 0, 500)};

        const std::vector<TrackGroupRef> groups = s.list->getGroups(true);
        // The positions match the order in which the groups were added: Poi is 0, Clubs 1 and Mine
        // 2. This view skips the middle group, so a reader that merely counted upwards would get
        // it wrong.
        s.list->editFilters().push_back({"Poi and mine", {groups[0], groups[2]}, {0, 2}});
        s.list->editFilters().push_back({"Clubs", {groups[1]}, {1}});
        markers = {{1200, 1200, true, true}, {5000, 5000, false, true}, {8000, 8000, false, true}};
        startMark = 250;
        endMark = 9000;
        repeatShow = true;
        realtimePreview = 1;
        trackViewMode = 2;
        currentLibraryTab = 1;
        libraryDir = libraryFolder;
        *s.preview = PreviewSettings{2, 100.5f, 91, 41, 86, 61, 62, 121, true, true, false};
        ColorHistory::getInstance()->addColor(Color(0.25f, 0.5f, 0.75f));
        savedHistory = ColorHistory::getInstance()->colors;

        // Cloned while the session is alive, so that the comparison has groups of its own that do
        // not depend on this session's list.
        for (const TrackGroupRef& group : groups)
            savedGroups.push_back(group->clone());
        for (const TrackFilter& view : s.list->getFilters())
            savedViews.push_back({view.name, view.indices});
        for (const Marker& marker : markers)
            savedMarkers.push_back(marker.time);

        // The archive is written on the tree's thread, so the file may be read only after
        // finishSaves has returned true. Anything the document should hold has to be set before
        // this call.
        s.tree->saveProject(archive);
        ASSERT_TRUE(s.finishSaves());
        ASSERT_TRUE(hasStatus("Saved everything.gmp"));
    }

    // Outside readers: the archive is sound and its document holds every kind with its members.
    std::string output;
    // unzip -t unpacks each entry in memory and checks it against its stored checksum, so the
    // archive is judged by code that shares nothing with the writer.
    EXPECT_EQ(lwtest::runCommand("unzip -t '" + archive.string() + "'", &output), 0) << output;
    // testzip prints None when no entry is damaged, and the sorted name list also proves that
    // nothing extra was packed. The kinds are collected into a set over all lanes, which must give
    // the nine numbers 0 to 8. The crossfade is then found by type 8 and the grouped element by
    // type 0, to read one member of each from the raw document.
    EXPECT_EQ(python("import zipfile, json\n"
                     "z = zipfile.ZipFile(\"" + archive.string() + "\")\n"
                     "print(z.testzip(), sorted(z.namelist()))\n"
                     "print(z.read(\"song.wav\") == open(\"" + song.string() + "\", \"rb\").read())\n"
                     "d = json.loads(z.read(\"project.gm3\"))\n"
                     "lanes = [l[\"elements\"] for g in d[\"trackGroups\"] for l in g[\"tracks\"]]\n"
                     "kinds = sorted({e[\"type\"] for lane in lanes for e in lane})\n"
                     "cross = [e for lane in lanes for e in lane if e[\"type\"] == 8][0]\n"
                     "grouped = [e for lane in lanes for e in lane if e[\"type\"] == 0][0]\n"
                     "print(kinds, cross[\"hardLimit\"], len(grouped[\"layers\"]), d[\"music\"][\"filename\"])"),
              "None ['images/narrow.png', 'images/wide.png', 'project.gm3', 'song.wav']\nTrue\n"
              "[0, 1, 2, 3, 4, 5, 6, 7, 8] 750.0 2 song.wav\n");

    // A fresh start: other settings, the plain custom device, and the library elsewhere.
    DeviceConfig::getZo2CustomConfig() = DeviceConfig::getReferenceConfig(DeviceConfig::TYPE_ZO2_CUSTOM);
    *ColorHistory::getInstance() = ColorHistory();
    Session s(appData);
    // Each of these four differs from the saved value, for example 2 against 1 for the first and 0
    // against 2 for the second. The matches checked later can therefore come only from the
    // archive, not from what the first session left behind.
    realtimePreview = 2;
    trackViewMode = 0;
    currentLibraryTab = 0;
    libraryDir = outside / "elsewhere";
    // The call only starts the load; finishLoad waits for the thread and lets the result arrive.
    // Exactly one result must come, and a failed one prints its reason.
    ASSERT_TRUE(s.tree->openProject(archive));
    ASSERT_TRUE(s.finishLoad());
    ASSERT_EQ(s.results.size(), 1u);
    ASSERT_EQ(s.results[0].outcome, ProjectTree::LoadResult::completed) << s.results[0].error;

    const std::vector<TrackGroupRef> groups = s.list->getGroups(true);
    ASSERT_EQ(groups.size(), savedGroups.size());
    for (size_t g = 0; g < groups.size(); ++g) {
        SCOPED_TRACE("group " + std::to_string(g));
        EXPECT_EQ(groups[g]->getName(), savedGroups[g]->getName());
        EXPECT_EQ(groups[g]->getDeviceConfig(), savedGroups[g]->getDeviceConfig());
        ASSERT_EQ(groups[g]->getTrackCount(), savedGroups[g]->getTrackCount());
        for (int l = 0; l < groups[g]->getTrackCount(); ++l) {
            const auto& read = groups[g]->getTrack(l)->getElements();
            const auto& saved = savedGroups[g]->getTrack(l)->getElements();
            ASSERT_EQ(read.size(), saved.size()) << "lane " << l;
            for (size_t e = 0; e < read.size(); ++e) {
                SCOPED_TRACE("lane " + std::to_string(l) + " element " + std::to_string(e));
                expectSameElement(saved[e], read[e], pictures, s.list->getImages());
            }
        }
    }
    // The lanes are linked again: the crossfade blends its loaded neighbours.
    const auto& poiLane = groups[0]->getTrack(0)->getElements();
    // The reference form of dynamic_cast throws if the element at index 1 is of another class. The
    // neighbours are compared as pointers, so they must be the very elements of the loaded lane
    // and not equal copies.
    const auto& crossfade = dynamic_cast<const CrossfadeElement&>(*poiLane[1]);
    EXPECT_EQ(crossfade.getPrevElement(), poiLane[0]);
    EXPECT_EQ(crossfade.getNextElement(), poiLane[2]);
    EXPECT_EQ(DeviceConfig::getZo2CustomConfig(), savedCustom);

    ASSERT_EQ(s.list->getFilters().size(), savedViews.size());
    auto saved = savedViews.begin();
    for (const TrackFilter& view : s.list->getFilters()) {
        EXPECT_EQ(view.name, saved->first);
        EXPECT_EQ(view.indices, saved->second);
        // The view's pointers must name the loaded session's own groups. For the first view the
        // stored positions 0 and 2 have to lead to the loaded Poi and Mine groups.
        ASSERT_EQ(view.groups.size(), saved->second.size());
        for (size_t i = 0; i < view.groups.size(); ++i)
            EXPECT_EQ(view.groups[i], groups[size_t(saved->second[i])]);
        // Walks the saved views in step with the loaded ones. The equal counts asserted above keep
        // it from running past the end.
        ++saved;
    }
    std::vector<int> readMarkers;
    // Only the time of a marker is compared with the saved one. Selection is not carried over: the
    // loaded markers must all be unselected.
    for (const Marker& marker : markers) {
        readMarkers.push_back(marker.time);
        EXPECT_FALSE(marker.selected);
    }
    EXPECT_EQ(readMarkers, savedMarkers);

    EXPECT_EQ(startMark, 250);
    EXPECT_EQ(endMark, 9000);
    EXPECT_TRUE(repeatShow);
    EXPECT_EQ(realtimePreview, 1);
    EXPECT_EQ(trackViewMode, 2);
    EXPECT_EQ(currentLibraryTab, 1);
    EXPECT_EQ(libraryDir, libraryFolder);
    // The seven speeds are all different, down to 61 for the wand and 62 for the wheel, so two
    // members swapped in writing or reading would show.
    const PreviewSettings& p = *s.preview;
    EXPECT_EQ(p.previewMode, 2);
    EXPECT_EQ(p.previewPoiRpm, 100.5f);
    EXPECT_EQ(p.previewHoopRpm, 91.0f);
    EXPECT_EQ(p.previewBuugengRpm, 41.0f);
    EXPECT_EQ(p.previewClubRpm, 86.0f);
    EXPECT_EQ(p.previewWandRpm, 61.0f);
    EXPECT_EQ(p.previewWheelRpm, 62.0f);
    EXPECT_EQ(p.previewStaffRpm, 121.0f);
    EXPECT_TRUE(p.previewFlipBuugeng);
    EXPECT_TRUE(p.previewFlipClub);
    EXPECT_FALSE(p.previewPlay);
    EXPECT_EQ(ColorHistory::getInstance()->colors, savedHistory);

    // The music came out of the archive whole and is still audio.
    ASSERT_EQ(s.music->loaded, std::vector<fs::path>{tempDir / "song.wav"});
    // The player was given the copy in the temporary folder, so that copy is compared byte for
    // byte with the original outside it.
    EXPECT_EQ(lwtest::readFile(tempDir / "song.wav"), lwtest::readFile(song));
    EXPECT_EQ(python("import wave; w = wave.open(\"" + (tempDir / "song.wav").string() +
                     "\"); print(w.getframerate(), w.getnchannels(), w.getnframes())"),
              "8000 1 2000\n");
}
