/*
 * Checks the operations on whole groups of a track list: merging, mapping, duplicating and
 * splitting them, replacing their selected elements, and a debug dump of a texture. The tests
 * build groups and lanes in the fixture's list, select some, run one operation and compare names,
 * lane identity and selection in the full list and in the views, which the list calls filters. Two
 * rules recur: a lane belongs to exactly one group, and an operation on the selection leaves
 * groups alone that the current view hides. The tile factory and the status messages are globals,
 * which the fixture's destructor clears.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "TrackListTestSupport.h"
#include "core/Actions.h"
#include "core/EventCodes.h"
#include "core/Globals.h"
#include "core/StatusMessages.h"
#include "model/ReplaceElementHooks.h"
#include "platform/GlTexture.h"
#include "platform/ImageIo.h"
#include "platform/LogCaptureSink.h"
#include "support/GlTestContext.h"
#include "support/TestSupport.h"

using namespace gm;
using lwtest::as;
using lwtest::countEvents;
using lwtest::LaneTestElement;
using lwtest::spans;
using lwtest::TrackListFixture;

namespace {

class TrackGroupOperationsTest : public TrackListFixture {
protected:
    // Runs even when an assertion ends a test early, so the next test starts without a factory or
    // messages from this one.
    ~TrackGroupOperationsTest() override {
        setTileElementFunction({});
        std::lock_guard<std::mutex> lock(statusMessagesMutex);
        statusMessages.clear();
    }

    // A group of a catalogued device type, with the catalogue's segments and hardware.
    TrackGroupRef addTyped(DeviceTypeId type, const std::string& name) {
        TrackGroupRef group = list.addGroup();
        group->setDeviceConfig(DeviceConfig::getBuiltInConfig(type));
        group->setName(name);
        list.relayout();
        return group;
    }

    // The indices start empty and updateFilterIndices() fills them in. The result refers to the
    // stored filter, not a copy. The merge test holds two such references at once, so
    // editFilters() has to be a container whose push_back leaves earlier elements in place.
    TrackFilter& addView(const std::string& name, std::vector<TrackGroupRef> groups) {
        list.editFilters().push_back({name, std::move(groups), {}});
        list.updateFilterIndices();
        return list.editFilters().back();
    }

    static std::vector<int> resolutions(const TrackGroupRef& group) {
        std::vector<int> result;
        for (const TrackRef& track : group->getTracks())
            result.push_back(track->getDeviceSegment().resolution);
        return result;
    }

    // One character per group in list order, so "SS-SS" means that the third of five groups is not
    // selected.
    static std::string selection(const std::vector<TrackGroupRef>& groups) {
        std::string text;
        for (const TrackGroupRef& group : groups)
            text += group->isSelected() ? 'S' : '-';
        return text;
    }

    // Every lane of every group of the full list, each held by exactly the group it is in.
    void expectEachLaneInOneGroup() {
        // Lanes are compared by address: insert() reports false for one that an earlier group
        // already held. The back pointer is checked as well, since a lane could sit in the right
        // group and still point to its old one.
        std::set<const Track*> seen;
        for (const TrackGroupRef& group : list.getGroups(true))
            for (const TrackRef& track : group->getTracks()) {
                EXPECT_TRUE(seen.insert(track.get()).second) << "a lane in two groups";
                EXPECT_EQ(track->getGroup(), group.get());
            }
    }
};

// The absorbed groups give their lanes up, also inside a view: no lane ends up in two
// groups, no view keeps an absorbed group, and deleting the merged group deletes the lanes.
TEST_F(TrackGroupOperationsTest, MergeInsideAViewLeavesNoGroupHoldingTheMergedLanes) {
    TrackGroupRef a = addGroup({100}, "A");
    TrackGroupRef b = addGroup({136}, "B");
    TrackGroupRef c = addGroup({100}, "C");
    TrackGroupRef d = addGroup({136}, "D");
    fill(b->getTrack(0), {{0, 1000}}, 1);
    fill(d->getTrack(0), {{500, 1500}}, 2);
    // Kept here because the merge empties B and D; comparing with them shows that the lanes are
    // moved, not copied.
    const TrackRef laneOfB = b->getTrack(0);
    const TrackRef laneOfD = d->getTrack(0);
    TrackFilter& view = addView("BCD", {b, c, d});
    TrackFilter& other = addView("AB", {a, b});
    list.setFilter(&view);
    b->setSelected(true);
    d->setSelected(true);

    postEvent(EventCode::mergeTracks);
    list.update();

    ASSERT_EQ(view.groups.size(), 2u);
    const TrackGroupRef merged = view.groups[0];
    EXPECT_EQ(merged->getName(), "Merged");
    EXPECT_EQ(view.groups[1], c);
    EXPECT_EQ(merged->getTracks(), (std::vector<TrackRef>{laneOfB, laneOfD}));
    EXPECT_EQ(b->getTrackCount(), 0);
    EXPECT_EQ(d->getTrackCount(), 0);
    EXPECT_EQ(names(list.getGroups(true)), (std::vector<std::string>{"A", "C", "Merged"}));
    // In the view the merged group takes B's place, but in the full list it is last: A 0, C 1,
    // Merged 2. The view's order Merged, C therefore reads {2, 1}.
    EXPECT_EQ(view.indices, (std::vector<int>{2, 1}));
    EXPECT_EQ(names(other.groups), (std::vector<std::string>{"A"}));
    EXPECT_EQ(other.indices, (std::vector<int>{0}));
    expectEachLaneInOneGroup();
    // One lane each in A and C plus two in the merged group; deleting that group leaves two.
    EXPECT_EQ(list.getTracks(true).size(), 4u);
    EXPECT_EQ(list.getElementCount(), 2u);

    // Deleting the merged group takes its lanes, and their elements, out of the show.
    merged->setSelected(true);
    list.deleteSelectedGroups();
    EXPECT_EQ(names(list.getGroups(true)), (std::vector<std::string>{"A", "C"}));
    EXPECT_EQ(list.getTracks(true).size(), 2u);
    list.setFilter(nullptr);
    EXPECT_EQ(list.getElementCount(), 0u);
}

TEST_F(TrackGroupOperationsTest, MergeBaseConfigurationAndLaneSizes) {
    struct Case {
        const char* what;
        std::vector<DeviceTypeId> types;
        int activeIndex; // -1 none
        DeviceTypeId mergedType;
        std::vector<int> leds;
        int hardwareFrom; // group whose hardware every lane gets
    };
    // Worked through for 80, 200 and 48, in all 328: 80 * 200 / 328 = 48.8, 200 * 200 / 328 =
    // 122.0 and 48 * 200 / 328 = 29.3, which round to 49, 122 and 29 and add up to 200 again.
    const std::vector<Case> cases = {
        // Rescaled to the reference's LED count in proportion (136 + 136 -> 136).
        {"two poi, none active", {136, 136}, -1, 136, {68, 68}, 0},
        // The active group decides, wherever it is: 80 + 200 + 48 scaled to 200.
        {"second group active", {80, 200, 48}, 1, 200, {49, 122, 29}, 1},
        // Two ZO1 lanes make the built-in two-lane ZO device.
        {"two ZO1", {1, 1}, -1, 2, {100, 100}, 0},
        // The custom ZO2 device keeps every lane's own count.
        {"ZO2 custom", {3, 3}, -1, 3, {100, 100}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        list.reset();
        std::vector<TrackGroupRef> made;
        for (size_t i = 0; i < c.types.size(); ++i) {
            made.push_back(addTyped(c.types[i], "G" + std::to_string(i)));
            made.back()->setSelected(true);
        }
        // The guard is needed because -1 turned into size_t would index far past the end.
        if (c.activeIndex >= 0) made[size_t(c.activeIndex)]->activate();
        const DeviceHardware hardware = made[size_t(c.hardwareFrom)]->getDeviceConfig().getHardware();
        list.groupSelected();
        ASSERT_EQ(list.getGroupCount(true), 1u);
        const TrackGroupRef merged = list.getGroups(true).front();
        EXPECT_EQ(merged->getName(), "Merged");
        EXPECT_EQ(merged->getDeviceConfig().getType(), c.mergedType);
        EXPECT_EQ(resolutions(merged), c.leds);
        for (const TrackRef& track : merged->getTracks())
            EXPECT_EQ(track->getDeviceSegment().hardware, hardware);
        // The merged group starts unselected and inactive, even where one of the absorbed groups
        // was active.
        EXPECT_FALSE(merged->isSelected());
        EXPECT_FALSE(merged->isActive());
    }
}

TEST_F(TrackGroupOperationsTest, MergingThreeZo1GroupsOnlyLogs) {
    addTyped(1, "A")->setSelected(true);
    addTyped(1, "B")->setSelected(true);
    // A two-lane group that is not selected; it brings the lane count below to five and must keep
    // its place between B and D.
    addTyped(2, "C");
    addTyped(1, "D")->setSelected(true);
    platform::LogCaptureSink::Scope capture;
    list.groupSelected();
    EXPECT_TRUE(capture->contains("Can't merge ZO1 tracks"));
    EXPECT_EQ(names(list.getGroups(true)), (std::vector<std::string>{"A", "B", "C", "D"}));
    EXPECT_EQ(list.getTrackCount(), 5u);
    std::lock_guard<std::mutex> lock(statusMessagesMutex);
    EXPECT_TRUE(statusMessages.empty());
}

TEST_F(TrackGroupOperationsTest, MapSelectedReplacesEachSelectedGroupInPlace) {
    struct Case {
        const char* what;
        // Called for each selected group; the groups it returns take that group's place, so an
        // empty result removes it and two results widen the list there.
        std::function<std::vector<TrackGroupRef>(TrackGroupRef)> function;
        std::vector<std::string> names;
    };
    const std::vector<Case> cases = {
        {"none", [](TrackGroupRef) { return std::vector<TrackGroupRef>(); }, {"B"}},
        {"itself", [](TrackGroupRef g) { return std::vector<TrackGroupRef>{g}; }, {"A", "B", "C"}},
        {"two new",
         [this](TrackGroupRef g) {
             std::vector<TrackGroupRef> result;
             for (const char* suffix : {"1", "2"}) {
                 TrackGroupRef part = TrackGroup::create(&tracksArea, &timelineView);
                 part->setDeviceConfig(lwtest::listConfig({100}));
                 part->setName(g->getName() + suffix);
                 result.push_back(part);
             }
             g->clearTracks();
             return result;
         },
         {"A1", "A2", "B", "C1", "C2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        list.reset();
        addGroup({100}, "A")->setSelected(true);
        addGroup({100}, "B");
        addGroup({100}, "C")->setSelected(true);
        list.mapSelected(c.function);
        EXPECT_EQ(names(list.getGroups(true)), c.names);
        expectEachLaneInOneGroup();
    }
}

TEST_F(TrackGroupOperationsTest, DuplicateKeepingTheOriginalsSelected) {
    TrackGroupRef a = addGroup({100}, "A");
    addGroup({100}, "B");
    TrackGroupRef c = addGroup({100, 100}, "C");
    fill(c->getTrack(1), {{0, 1000}});
    c->getTrack(1)->getElement(0)->setSelected(true);
    a->setSelected(true);
    c->setSelected(true);
    list.duplicateSelectedGroups(false);
    const std::vector<TrackGroupRef>& groups = list.getGroups(true);
    EXPECT_EQ(names(groups), (std::vector<std::string>{"A", "A", "B", "C", "C"}));
    // Each copy sits directly behind its original and is selected like it, so with false as the
    // argument both stay selected and just B is not.
    EXPECT_EQ(selection(groups), "SS-SS");
    // The copy has its own lanes and elements, in the original's state.
    ASSERT_EQ(groups[4]->getTrackCount(), 2);
    EXPECT_NE(groups[4]->getTrack(1), c->getTrack(1));
    EXPECT_NE(groups[4]->getTrack(1)->getElement(0), c->getTrack(1)->getElement(0));
    EXPECT_TRUE(groups[4]->getTrack(1)->getElement(0)->isSelected());
    EXPECT_FALSE(groups[4]->isActive());
    expectEachLaneInOneGroup();
}

TEST_F(TrackGroupOperationsTest, SplitInsideAViewKeepsTheGroupsTheViewHides) {
    TrackGroupRef a = addGroup({100, 100}, "A");
    TrackGroupRef b = addGroup({100, 100}, "B");
    TrackFilter& view = addView("B", {b});
    list.setFilter(&view);
    // Selected, but hidden by the view: a split works on what is shown.
    a->setSelected(true);
    b->setSelected(true);
    list.splitSelected();
    // B's two lanes become two groups of the same name, in the view and in the full list, while A
    // keeps both its lanes.
    EXPECT_EQ(names(view.groups), (std::vector<std::string>{"B", "B"}));
    EXPECT_EQ(a->getTrackCount(), 2);
    EXPECT_EQ(names(list.getGroups(true)), (std::vector<std::string>{"A", "B", "B"}));
    expectEachLaneInOneGroup();
}

// ---- replacing the selected elements ----

TEST_F(TrackGroupOperationsTest, ReplaceSelectedElementsKeepsTimesAndRepeats) {
    TrackGroupRef g = addGroup({100, 50});
    TrackGroupRef hidden = addGroup({100}, "H");
    fill(g->getTrack(0), {{0, 1000}, {2000, 5000}, {6000, 7000}}, 0);
    fill(g->getTrack(1), {{500, 1500}}, 10);
    fill(hidden->getTrack(0), {{0, 1000}}, 20);
    g->getTrack(0)->getElement(1)->setSelected(true);
    g->getTrack(0)->getElement(2)->setSelected(true);
    as(g->getTrack(0)->getElement(2)).lockSize();
    g->getTrack(1)->getElement(0)->setSelected(true);
    as(g->getTrack(1)->getElement(0)).lockSize();
    // A replacement that reached groups outside the view would change this element's tag 20.
    hidden->getTrack(0)->getElement(0)->setSelected(true);
    TrackFilter& view = addView("G", {g});
    list.setFilter(&view);
    // setFilter deselected the view's groups; select again.
    g->getTrack(0)->getElement(1)->setSelected(true);
    g->getTrack(0)->getElement(2)->setSelected(true);
    g->getTrack(1)->getElement(0)->setSelected(true);
    // Puts an entry in the caches, so that finding them empty afterwards proves that the
    // replacement cleared them.
    DataCache::addToList(g->getDataCaches(), g->getTrack(0)->getDeviceSegment(), 0);
    // Leaves the queue empty, so the size check near the end counts just what the replacement
    // posts.
    lwtest::drainEvents();

    // Its own span, 0-10, differs from those of the elements it replaces, so a clone that kept the
    // template's times would show.
    auto templ = LaneTestElement::make(0, 10, 99);
    list.replaceSelectedElements(templ);

    const std::vector<AbstractElementRef>& lane0 = g->getTrack(0)->getElements();
    EXPECT_EQ(spans(lane0), "0-1000 2000-5000 6000-7000");
    EXPECT_EQ(as(lane0[0]).tag, 0);
    // The selection stays on the replacements.
    for (size_t i : {1u, 2u}) {
        // Each replacement is a clone of the template rather than the template itself, which is
        // needed because several elements are replaced at once.
        EXPECT_EQ(as(lane0[i]).clonedFrom, templ.get());
        EXPECT_TRUE(lane0[i]->isSelected());
    }
    EXPECT_FALSE(lane0[0]->isSelected());
    EXPECT_FALSE(lane0[1]->getLockSizing());
    EXPECT_TRUE(as(lane0[1]).repeatSegments.empty());
    // A size-locked original passes its repetitions on, for the lane's own segment.
    EXPECT_TRUE(lane0[2]->getLockSizing());
    EXPECT_EQ(as(lane0[2]).repeatSegments, (std::vector<int>{100}));
    const AbstractElementRef replaced = g->getTrack(1)->getElement(0);
    EXPECT_EQ(as(replaced).clonedFrom, templ.get());
    // 50 is this lane's resolution; the same template got 100 in the first lane, so the
    // repetitions are passed on per lane.
    EXPECT_EQ(as(replaced).repeatSegments, (std::vector<int>{50}));
    EXPECT_EQ(spans(g->getTrack(1)->getElements()), "500-1500");
    EXPECT_TRUE(g->getDataCaches().empty());
    // The hidden group's selection is not touched; nothing is posted.
    EXPECT_EQ(as(hidden->getTrack(0)->getElement(0)).tag, 20);
    EXPECT_EQ(eventQueue.size(), 0u);
    // The change check after the menu click finds the replacement as one step.
    EXPECT_TRUE(list.checkChanges());
}

TEST_F(TrackGroupOperationsTest, ReplaceSelectedActionAsksTheTileForItsElement) {
    TrackGroupRef g = addGroup({100});
    fill(g->getTrack(0), {{0, 1000}}, 0);
    g->getTrack(0)->getElement(0)->setSelected(true);
    auto templ = LaneTestElement::make(0, 10, 42);
    int tileToken = 0;
    // The pointer may be passed on and compared but not dereferenced, since there is just an int
    // behind it.
    auto* tile = reinterpret_cast<ImgThumbnail*>(&tileToken);
    ImgThumbnail* askedTile = nullptr;
    ImageBuffer* askedImages = nullptr;

    // Without an installed factory the action changes nothing and says so.
    {
        platform::LogCaptureSink::Scope capture;
        replaceSelectedAction.invoke(tile);
        EXPECT_TRUE(capture->contains("No element to replace the selection with"));
        EXPECT_EQ(as(g->getTrack(0)->getElement(0)).tag, 0);
    }
    // The lambda refers to locals of this test, so it must not be called after the test body ends;
    // the factory is replaced below and cleared by the fixture.
    setTileElementFunction([&](ImgThumbnail* t, ImageBuffer& images) -> AbstractElementRef {
        askedTile = t;
        askedImages = &images;
        return templ;
    });
    replaceSelectedAction.invoke(tile);
    EXPECT_EQ(askedTile, tile);
    EXPECT_EQ(askedImages, &list.getImages());
    EXPECT_EQ(as(g->getTrack(0)->getElement(0)).clonedFrom, templ.get());

    // A tile that fails to make its element leaves the show alone.
    g->getTrack(0)->getElement(0)->setSelected(true);
    setTileElementFunction([](ImgThumbnail*, ImageBuffer&) -> AbstractElementRef {
        throw std::runtime_error("picture gone");
    });
    const AbstractElementRef before = g->getTrack(0)->getElement(0);
    platform::LogCaptureSink::Scope capture;
    // The exception has to be caught inside the action; if it escaped, the test would fail here.
    replaceSelectedAction.invoke(tile);
    EXPECT_EQ(g->getTrack(0)->getElement(0), before);
    EXPECT_TRUE(capture->contains("Failed to make the element that replaces the selection, exception type: "));
}

// ---- developer aid ----

TEST_F(TrackGroupOperationsTest, DebugTextureWithoutMainElementOnlySaysGoodbye) {
    lwtest::TempDir dataDir;
    const std::filesystem::path saved = appDataDir;
    appDataDir = dataDir.path();
    // With the folder in place, the missing main element is the reason left for no picture being
    // written.
    std::filesystem::create_directories(dataDir.path() / "debugKpoi");
    addGroup({100});
    platform::LogCaptureSink::Scope capture;
    list.debugSaveMainElementTexture();
    // Restored before the first ASSERT, which on failure would leave the function with the global
    // still set to the temporary folder.
    appDataDir = saved;
    ASSERT_EQ(capture->entries().size(), 1u);
    EXPECT_TRUE(capture->contains("Ahoj"));
    EXPECT_FALSE(std::filesystem::exists(dataDir.path() / "debugKpoi" / "texture.png"));
}

// An element whose preview is a real texture of 6 x 3 texels.
class TexturedElement : public LaneTestElement {
public:
    // Creating the texture needs a current GL context, so the test makes its context before the
    // element. Width and height differ, so that swapped dimensions would be noticed.
    TexturedElement() : LaneTestElement(0, 1000) {
        platform::Surface8u surface(6, 3, false);
        texture = platform::Texture2d::create(surface);
    }
    TextureRef getTexture() override { return texture; }
    TextureRef texture;
};

TEST_F(TrackGroupOperationsTest, DebugTextureIsWrittenOnlyIntoAnExistingFolder) {
    lwtest::GlTestContext context;
    lwtest::TempDir dataDir;
    const std::filesystem::path saved = appDataDir;
    appDataDir = dataDir.path();
    TrackGroupRef g = addGroup({100});
    auto element = std::make_shared<TexturedElement>();
    g->getTrack(0)->addElement(element, false);
    // Makes the element the main one, whose texture the debug call saves.
    list.selectElement(element);
    ASSERT_EQ(list.getMainElement(), element);
    const std::filesystem::path written = dataDir.path() / "debugKpoi" / "texture.png";

    {
        // Without the folder the sizes are still logged, but no picture is saved.
        platform::LogCaptureSink::Scope capture;
        list.debugSaveMainElementTexture();
        EXPECT_TRUE(capture->contains("Fbo size (0, 0)-(6, 3)"));
        EXPECT_TRUE(capture->contains("testSurface size (0, 0)-(6, 3)"));
        EXPECT_FALSE(capture->contains("Save"));
        EXPECT_TRUE(capture->contains("Ahoj"));
        EXPECT_FALSE(std::filesystem::exists(written));
    }
    std::filesystem::create_directories(written.parent_path());
    platform::LogCaptureSink::Scope capture;
    list.debugSaveMainElementTexture();
    appDataDir = saved;
    EXPECT_TRUE(capture->contains("Save"));
    ASSERT_TRUE(std::filesystem::exists(written));
    const platform::Surface8u picture = platform::loadImage(written);
    EXPECT_EQ(picture.getWidth(), 6);
    EXPECT_EQ(picture.getHeight(), 3);
    // The fixture's list still holds the element after the local context is gone, so the texture
    // is released here while the context exists.
    element->texture.reset();
}

} // namespace
