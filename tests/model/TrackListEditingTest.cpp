/*
 * Drives a track list through its editing commands and checks the resulting groups, the selection
 * and the undo steps found. Commands are posted as events and carried out by the next update();
 * checkChanges() then compares the list with what it last saw and reports whether there is a step.
 * Tests therefore call stepsFound() after the setup to absorb it, often drain the event queue as
 * well, and only then trigger the command. Several settings, such as the time cursor, markers and
 * marks, are globals shared with the list.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "TrackListTestSupport.h"
#include "core/Actions.h"
#include "core/EventCodes.h"
#include "core/StatusMessages.h"
#include "model/BufferedImage.h"
#include "model/ElementImageId.h"
#include "model/KpoiCache.h"

using namespace gm;
using lwtest::as;
using lwtest::countEvents;
using lwtest::listConfig;
using lwtest::LaneTestElement;
using lwtest::spans;
using lwtest::TrackListFixture;

namespace {

// An image element for the store clean-up: its tag is its picture's id.
class ImageTestElement : public LaneTestElement {
public:
    // The constructor sets the type after the base class is built, so the list treats the element
    // as an image one.
    ImageTestElement(int start, int end, int imageId) : LaneTestElement(start, end, imageId) { type = imageElement; }
};

class TrackListEditingTest : public TrackListFixture {
protected:
    // Runs one frame with the code posted, as the shortcut handlers do.
    void press(int code) {
        postEvent(code);
        list.update();
    }

    // checkChanges after each release, as the shell calls it; the number of undo steps found.
    int stepsFound(int releases = 3) {
        int steps = 0;
        for (int i = 0; i < releases; ++i)
            steps += list.checkChanges() ? 1 : 0;
        return steps;
    }

    // Tags come back in lane order, which shows both which elements are left and how they are
    // sorted.
    std::vector<int> tags(const TrackRef& track) const {
        std::vector<int> result;
        for (const AbstractElementRef& e : track->getElements())
            result.push_back(as(e).tag);
        return result;
    }
};

// Two groups go in one command, yet the history is asked to look once and finds one step.
TEST_F(TrackListEditingTest, DeleteTracksRemovesTheSelectedGroupsAsOneStep) {
    TrackGroupRef a = addGroup({100}, "A");
    TrackGroupRef b = addGroup({100}, "B");
    addGroup({100}, "C");
    a->setSelected(true);
    b->setSelected(true);
    stepsFound();
    // Leaves the queue empty, so the count below covers this command alone.
    lwtest::drainEvents();
    press(EventCode::deleteTracks);
    EXPECT_EQ(names(list.getGroups(true)), (std::vector<std::string>{"C"}));
    EXPECT_EQ(countEvents(EventCode::historyChanged), 1);
    EXPECT_EQ(stepsFound(), 1);
    // The tracks area shrinks with its content: the remaining single-lane group is 80 high.
    EXPECT_EQ(tracksArea.y2, 80.0f);
}

// With no element selected, the command is passed on as a deleteMarkers event. The elements stay,
// so there is no undo step.
TEST_F(TrackListEditingTest, DeleteElementsWithoutSelectionFallsToTheMarkers) {
    TrackGroupRef g = addGroup({100});
    fill(g->getTrack(0), {{0, 1000}, {1000, 2000}});
    stepsFound();
    press(EventCode::deleteElements);
    EXPECT_EQ(countEvents(EventCode::deleteMarkers), 1);
    EXPECT_EQ(g->getTrack(0)->getElementCount(), 2u);
    EXPECT_EQ(stepsFound(), 0);
}

// Deleting the element with picture 2 triggers a clean-up of the image store. Picture 1 is still
// used in the view, 3 by a group the filter hides and 4 by the callback; 0 and 2 have no user and
// go.
TEST_F(TrackListEditingTest, DeleteElementsDropsPicturesNobodyUsesAnyMore) {
    // The cast holds because all elements in this test are LaneTestElements, with the picture id
    // in the tag.
    setElementImageIdFunction([](const AbstractElement& e) { return static_cast<const LaneTestElement&>(e).tag; });
    TrackGroupRef g = addGroup({100});
    TrackGroupRef hidden = addGroup({100});
    g->getTrack(0)->addElement(std::make_shared<ImageTestElement>(0, 1000, 1), false);
    g->getTrack(0)->addElement(std::make_shared<ImageTestElement>(1000, 2000, 2), false);
    hidden->getTrack(0)->addElement(std::make_shared<ImageTestElement>(0, 1000, 3), false);
    std::vector<BufferedImage> pictures(5);
    for (int id = 0; id < 5; ++id)
        pictures[size_t(id)].id = id;
    list.getImages().setImages(pictures);
    // A copy held by an editing manager keeps picture 4.
    list.addUsedImagesCallback([](std::set<int> ids) {
        ids.insert(4);
        return ids;
    });
    list.editFilters().push_back({"v", {g}, {}});
    // The filter is passed as a pointer into the list's own filters, so it has to be added before
    // it can be set.
    list.setFilter(&list.editFilters().back());
    g->getTrack(0)->getElements().back()->setSelected(true);
    stepsFound();
    press(EventCode::deleteElements);

    EXPECT_EQ(tags(g->getTrack(0)), (std::vector<int>{1}));
    std::vector<BufferedImage> kept;
    list.getImages().getImages(kept);
    std::vector<int> ids;
    for (const BufferedImage& image : kept)
        ids.push_back(image.id);
    // Elements outside the view still count.
    EXPECT_EQ(ids, (std::vector<int>{1, 3, 4}));
    EXPECT_EQ(stepsFound(), 1);
    // The function is global and would otherwise stay in place for later tests.
    setElementImageIdFunction({});
}

// The first press selects everything and the second clears it. Both are undo steps, but silent
// ones: checkChanges() reports them while isModified() stays false, so a selection doesn't count
// as an unsaved edit.
TEST_F(TrackListEditingTest, SelectAllTogglesAndMakesSilentSteps) {
    TrackGroupRef g = addGroup({100, 100});
    fill(g->getTrack(0), {{0, 1000}});
    fill(g->getTrack(1), {{500, 800}});
    // A group whose selection flips is a change of its own; here only elements change.
    g->setSelected(true);
    stepsFound();
    lwtest::drainEvents();
    press(EventCode::selectAll);
    EXPECT_TRUE(list.isAllSelected());
    EXPECT_EQ(countEvents(EventCode::historyChanged), 1);
    EXPECT_TRUE(list.checkChanges());
    EXPECT_FALSE(list.isModified());
    EXPECT_FALSE(list.checkChanges());

    press(EventCode::selectAll);
    EXPECT_FALSE(list.hasSelectedElements());
    EXPECT_TRUE(list.checkChanges());
    EXPECT_FALSE(list.isModified());
    EXPECT_FALSE(list.checkChanges());
}

// Escape takes two frames: the first turns the key into a clearSelection event, the second acts on
// it. That is why the elements are still selected after press().
TEST_F(TrackListEditingTest, EscapeClearsTheSelectionInTheNextFrame) {
    TrackGroupRef g = addGroup({100});
    fill(g->getTrack(0), {{0, 1000}});
    list.selectAll();
    press(EventCode::escape);
    EXPECT_EQ(countEvents(EventCode::clearSelection), 1);
    EXPECT_TRUE(list.hasSelectedElements());
    list.update();
    EXPECT_FALSE(list.hasSelectedElements());
    EXPECT_FALSE(g->isSelected());
}

// Each lane becomes a group that keeps the name, the selection and the lane's elements, and gets a
// device type for a single lane.
TEST_F(TrackListEditingTest, SplitTracksGivesOneGroupPerLane) {
    struct Case {
        DeviceConfig config;
        std::vector<int> expectedTypes;
        std::vector<int> expectedLeds;
    };
    // Differing LED counts show that each new group takes the count of its own lane: 30 for the
    // first and 50 for the second.
    DeviceConfig custom = listConfig({30, 50}, DeviceConfig::TYPE_ZO2_CUSTOM);
    const std::vector<Case> cases{
        {custom, {3, 3}, {30, 50}},
        {DeviceConfig(20), {32, 32}, {32, 32}},
        {DeviceConfig(2), {1, 1}, {100, 100}},
        {DeviceConfig(136), {136}, {136}}, // one lane: unchanged
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config.getType());
        // One list serves all cases, so it is emptied before each.
        list.reset();
        TrackGroupRef g = list.addGroup();
        g->setDeviceConfig(c.config);
        g->setName("prop");
        fill(g->getTrack(0), {{0, 1000}}, 1);
        // The last case has a single lane, so there is no second one to fill.
        if (g->getTrackCount() > 1) fill(g->getTrack(1), {{2000, 3000}}, 2);
        g->setSelected(true);
        stepsFound();
        press(EventCode::splitTracks);
        const std::vector<TrackGroupRef>& groups = list.getGroups(true);
        ASSERT_EQ(groups.size(), c.expectedTypes.size());
        for (size_t i = 0; i < groups.size(); ++i) {
            EXPECT_EQ(groups[i]->getName(), "prop");
            EXPECT_EQ(groups[i]->getDeviceConfig().getType(), c.expectedTypes[i]);
            ASSERT_EQ(groups[i]->getTrackCount(), 1);
            EXPECT_EQ(groups[i]->getTrack(0)->getDeviceSegment().resolution, c.expectedLeds[i]);
            // The lane moved with its elements.
            EXPECT_EQ(tags(groups[i]->getTrack(0)), (std::vector<int>{int(i) + 1}));
            EXPECT_TRUE(groups[i]->isSelected());
        }
        // One step is expected in every case, including the single lane that stays as it was.
        EXPECT_EQ(stepsFound(), 1);
    }
}

// Splits the elements that lie strictly across the cursor. If a selected element lies there, the
// split is limited to the selection; otherwise all lanes take part. At 1200 with element 10
// selected, lane 1 is cut into 500-1200 and 1200-1500 while lane 0 stays whole.
TEST_F(TrackListEditingTest, SplitOnCursor) {
    struct Case {
        int cursor;
        std::vector<int> selectedTags; // before the split
        std::string lane0, lane1;      // after; '*' marks the main element
    };
    const std::vector<Case> cases{
        {1000, {}, "0-1000 1000-2000", "500-1000* 1000-1500"},                 // a boundary on lane 0 stays
        {2000, {}, "0-1000 1000-2000", "500-1500"},                            // on an end: nothing
        {1200, {}, "0-1000 1000-1200* 1200-2000", "500-1200 1200-1500"},      // every lane, nothing selected
        {1200, {10}, "0-1000 1000-2000", "500-1200* 1200-1500"},              // a selected one under the cursor
        {1200, {0}, "0-1000 1000-1200* 1200-2000", "500-1200 1200-1500"},     // selected elsewhere: all split
        {2500, {}, "0-1000 1000-2000", "500-1500"},                            // past everything
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cursor);
        list.reset();
        TrackGroupRef g = addGroup({100, 100});
        fill(g->getTrack(0), {{0, 1000}, {1000, 2000}}, 0);
        fill(g->getTrack(1), {{500, 1500}}, 10);
        // Tags are 0 and 1 on lane 0 and 10 on lane 1, so the table can name the elements to
        // select.
        for (const AbstractElementRef& e : list.getElements(true))
            if (std::find(c.selectedTags.begin(), c.selectedTags.end(), as(e).tag) != c.selectedTags.end())
                e->setSelected(true);
        stepsFound();
        lwtest::drainEvents();
        timeCursor = c.cursor;
        press(EventCode::splitOnCursor);
        // After a split the main element is the left half from the first lane that was cut.
        const AbstractElementRef main = list.getMainElement();
        // Writes a lane as text with a star at the main element. Where nothing is split, no star
        // is expected.
        auto text = [&main](const TrackRef& track) {
            std::string s;
            for (const AbstractElementRef& e : track->getElements()) {
                if (!s.empty()) s += " ";
                s += std::to_string(e->getStartTime()) + "-" + std::to_string(e->getEndTime());
                if (e == main) s += "*";
            }
            return s;
        };
        EXPECT_EQ(text(g->getTrack(0)), c.lane0);
        EXPECT_EQ(text(g->getTrack(1)), c.lane1);
        // Derived from the table: a case whose lanes still read as they were filled counts as no
        // split and must give no undo step.
        const bool split = c.lane0 != "0-1000 1000-2000" || c.lane1 != "500-1500";
        // Posted in the frame of the key, so the history need not wait for its release.
        EXPECT_EQ(countEvents(EventCode::historyChanged), 1);
        EXPECT_EQ(stepsFound(), split ? 1 : 0);
        if (split) {
            EXPECT_TRUE(g->isSelected());
            EXPECT_TRUE(g->isActive());
        }
    }
}

// Each copy is inserted directly behind its original rather than at the end of the list. The
// selection moves to the copies, hence the pattern -S--S for A, A, B, C, C.
TEST_F(TrackListEditingTest, DuplicateTracksCopiesRightAfterTheOriginals) {
    TrackGroupRef a = addGroup({100}, "A");
    addGroup({100}, "B");
    TrackGroupRef c = addGroup({100}, "C");
    fill(a->getTrack(0), {{0, 1000}});
    a->setSelected(true);
    c->setSelected(true);
    stepsFound();
    press(EventCode::duplicateTracks);
    const std::vector<TrackGroupRef>& groups = list.getGroups(true);
    EXPECT_EQ(names(groups), (std::vector<std::string>{"A", "A", "B", "C", "C"}));
    std::string selected;
    for (const TrackGroupRef& g : groups)
        selected += g->isSelected() ? 'S' : '-';
    EXPECT_EQ(selected, "-S--S");
    EXPECT_NE(groups[1]->getTrack(0)->getElement(0), a->getTrack(0)->getElement(0));
    EXPECT_EQ(spans(groups[1]->getTrack(0)->getElements()), "0-1000");
    EXPECT_EQ(stepsFound(), 1);
}

// The merged group takes the place of the first selected one and gets a new name. It receives the
// lanes themselves, not copies, so the lane taken from C is the same object with its elements.
TEST_F(TrackListEditingTest, MergeTracksMovesTheLanesIntoOneGroup) {
    TrackGroupRef a = addGroup({136}, "A");
    TrackGroupRef b = addGroup({100}, "B");
    TrackGroupRef c = addGroup({136}, "C");
    fill(c->getTrack(0), {{0, 1000}}, 5);
    const TrackRef laneOfC = c->getTrack(0);
    a->setSelected(true);
    c->setSelected(true);
    stepsFound();
    press(EventCode::mergeTracks);
    const std::vector<TrackGroupRef>& groups = list.getGroups(true);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0]->getName(), "Merged");
    EXPECT_EQ(groups[1], b);
    ASSERT_EQ(groups[0]->getTrackCount(), 2);
    // 136 + 136 scaled to the reference poi's 136.
    EXPECT_EQ(groups[0]->getTrack(0)->getDeviceSegment().resolution, 68);
    EXPECT_EQ(groups[0]->getTrack(1)->getDeviceSegment().resolution, 68);
    EXPECT_EQ(groups[0]->getTrack(1), laneOfC);
    EXPECT_EQ(tags(laneOfC), (std::vector<int>{5}));
    EXPECT_FALSE(groups[0]->isSelected());
    EXPECT_EQ(stepsFound(), 1);
}

// Without a selection the command leaves the groups alone and explains itself in a status message.
TEST_F(TrackListEditingTest, MergeWithNothingSelectedOnlySaysSo) {
    addGroup({136}, "A");
    {
        std::lock_guard<std::mutex> lock(statusMessagesMutex);
        statusMessages.clear();
    }
    press(EventCode::mergeTracks);
    EXPECT_EQ(list.getGroupCount(true), 1u);
    std::lock_guard<std::mutex> lock(statusMessagesMutex);
    ASSERT_FALSE(statusMessages.empty());
    EXPECT_EQ(statusMessages.back().text, "No tracks selected");
    statusMessages.clear();
}

// A new configuration reaches the selected group alone and adjusts its lane count. The list also
// remembers the type, and the next new track starts with it.
TEST_F(TrackListEditingTest, DeviceTypeOfSelectedGroupsAndTheNextNewTrack) {
    TrackGroupRef a = addGroup({136}, "A");
    TrackGroupRef b = addGroup({136}, "B");
    b->setSelected(true);
    stepsFound();
    list.setDeviceConfigOfSelected(DeviceConfig(2));
    EXPECT_EQ(a->getDeviceConfig().getType(), 136);
    EXPECT_EQ(b->getDeviceConfig().getType(), 2);
    EXPECT_EQ(b->getTrackCount(), 2);
    EXPECT_EQ(stepsFound(), 1);
    press(EventCode::newTrack);
    ASSERT_EQ(list.getGroupCount(true), 3u);
    EXPECT_EQ(list.getGroups(true).back()->getDeviceConfig().getType(), 2);
}

// The selection moves as a block, with its earliest start landing on the given time. From 1000 to
// 5000 is a shift of 4000, so 1500-1800 on the other lane becomes 5500-5800.
TEST_F(TrackListEditingTest, MovingAndResizingTheSelection) {
    TrackGroupRef g = addGroup({100, 100});
    fill(g->getTrack(0), {{1000, 2000}}, 0);
    fill(g->getTrack(1), {{1500, 1800}, {3000, 4000}}, 10);
    lwtest::drainEvents();
    list.moveSelectedTo(0); // nothing selected: nothing moves, no step asked for
    list.setSelectedDuration(10);
    EXPECT_EQ(spans(g->getTrack(0)->getElements()), "1000-2000");
    EXPECT_EQ(countEvents(EventCode::historyChanged), 0);
    g->getTrack(0)->getElement(0)->setSelected(true);
    g->getTrack(1)->getElement(0)->setSelected(true);
    // Typed times are applied outside any release: each asks the history to look at once.
    list.moveSelectedTo(5000);
    EXPECT_EQ(spans(g->getTrack(0)->getElements()), "5000-6000");
    // The moved element passed the unselected one at 3000, so the lane has sorted itself again.
    EXPECT_EQ(spans(g->getTrack(1)->getElements()), "3000-4000 5500-5800");
    EXPECT_EQ(countEvents(EventCode::historyChanged), 1);
    lwtest::drainEvents();
    list.setSelectedDuration(200);
    EXPECT_EQ(spans(g->getTrack(0)->getElements()), "5000-5200");
    EXPECT_EQ(countEvents(EventCode::historyChanged), 1);
    // Both edits ran before any call of checkChanges(), so they are found together as one step.
    EXPECT_EQ(stepsFound(), 1);
}

// Each gesture must be found once and not again. The rows run in order on the same list and build
// on each other: the marker that is moved is the one added in the row before.
TEST_F(TrackListEditingTest, ChangeDetectionFindsOneStepPerGesture) {
    TrackGroupRef g = addGroup({100});
    fill(g->getTrack(0), {{0, 1000}});
    struct Case {
        const char* gesture;
        std::function<void()> run;
        int steps;
        bool modified;
    };
    const std::vector<Case> cases{
        {"nothing", [] {}, 0, false},
        {"element moved", [&g] { g->getTrack(0)->getElement(0)->setTimes(100, 1100); }, 1, true},
        {"group renamed", [&g] { g->setName("renamed"); }, 1, true},
        {"marker added", [] { markers.push_back({500, 500, false, true}); }, 1, true},
        {"marker moved", [] { markers.back().time = 700; }, 1, true},
        {"start mark", [] { startMark = 300; }, 1, true},
        {"end mark", [] { endMark = 9000; }, 1, true},
        {"edited", [this] { list.setEdited(true); }, 1, true},
        {"silent edit", [this] { list.setEdited(false); }, 1, false},
        {"lane added", [this] { list.addTrack(false); }, 1, true},
        {"elements changed", [this] { list.notifyElementsChanged(); }, 1, true},
    };
    stepsFound();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gesture);
        c.run();
        EXPECT_EQ(list.checkChanges(), c.steps == 1);
        // isModified() describes the latest step, not the sum of all: the silent edit gives false
        // although the rows before it gave true.
        EXPECT_EQ(list.isModified(), c.modified);
        // Nothing more may turn up, or the change would leak into the next row.
        EXPECT_EQ(stepsFound(), 0);
    }
}

// Generated data depends on the marks and on repetition, so a change to either drops the caches.
// Repetition does so without counting as an undo step.
TEST_F(TrackListEditingTest, MarksAndRepetitionDropTheGeneratedData) {
    TrackGroupRef g = addGroup({100});
    stepsFound();
    struct Case {
        const char* change;
        std::function<void()> run;
        bool step;
    };
    const std::vector<Case> cases{
        {"repeat", [] { repeatShow = !repeatShow; }, false},
        {"end mark", [] { endMark += 1000; }, true},
        {"start mark", [] { startMark += 10; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        // Each case needs a new cache entry, because the one before has just been dropped.
        DataCache::addToList(g->getDataCaches(), g->getTrack(0)->getDeviceSegment(), 0);
        c.run();
        EXPECT_EQ(list.checkChanges(), c.step);
        EXPECT_TRUE(g->getDataCaches().empty());
    }
}

// The check after an edit must finish with the change completely. A mark left on the lane would
// make a later frame delete the data generated since.
TEST_F(TrackListEditingTest, DataGeneratedAfterAnEditSurvivesTheNextFrame) {
    TrackGroupRef g = addGroup({100, 50});
    fill(g->getTrack(0), {{0, 1000}});
    stepsFound();
    const DeviceSegment segment = g->getTrack(1)->getDeviceSegment();
    DataCache::addToList(g->getDataCaches(), segment, 1);

    // An edit on the second lane, the mouse-up's check, an upload generating at once, a frame.
    fill(g->getTrack(1), {{200, 400}});
    EXPECT_TRUE(list.checkChanges());
    EXPECT_TRUE(g->getDataCaches().empty());
    const DataCacheRef fresh = DataCache::addToList(g->getDataCaches(), segment, 1);
    list.update();
    list.update();
    // Compares with the entry made after the check, so finding some other entry for the same
    // segment would not pass.
    EXPECT_EQ(DataCache::findInList(g->getDataCaches(), segment), fresh);
}

// A list that has been set up and left alone is its own starting point, so the first check has
// nothing to report.
TEST_F(TrackListEditingTest, CheckChangesOnAFreshListFindsNothing) {
    TrackList fresh;
    Rectf area{0, 0, 100, 0};
    Rectf view{0, 0, 100, 100};
    fresh.setup(&area, &view);
    EXPECT_FALSE(fresh.checkChanges());
    EXPECT_FALSE(fresh.isModified());
}

// A redraw is requested when the preview setting or a lane's content changes, and reading the
// request clears it.
TEST_F(TrackListEditingTest, RedrawIsRequestedOncePerChange) {
    TrackGroupRef g = addGroup({100});
    // Clears the request left by adding the group.
    list.consumeChanged();
    EXPECT_FALSE(list.consumeChanged());
    realtimePreview = 1;
    EXPECT_TRUE(list.consumeChanged());
    EXPECT_FALSE(list.consumeChanged());
    fill(g->getTrack(0), {{0, 1000}});
    EXPECT_TRUE(list.consumeChanged());
    EXPECT_FALSE(list.consumeChanged());
    // The preview setting is global, so it goes back to 0 for the tests that follow.
    realtimePreview = 0;
}

} // namespace
