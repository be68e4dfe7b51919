// The undo history over a real show of effect elements: steps, the ring's limit, exact
// restores of groups, lanes, elements, views, markers and selection, and the saved-flag rules.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

#include "core/Actions.h"
#include "core/EventCodes.h"
#include "core/EventQueue.h"
#include "core/Globals.h"
#include "effects/CrossfadeElement.h"
#include "effects/ImgElement.h"
#include "effects/ZoDotsElement.h"
#include "effects/ZoFlashElement.h"
#include "effects/ZoGradientElement.h"
#include "effects/ZoPulseElement.h"
#include "effects/ZoRainbowElement.h"
#include "effects/ZoSolidElement.h"
#include "model/History.h"
#include "model/TrackList.h"

using namespace gm;

namespace {

// Two lanes ("Device AB") and one lane.
constexpr DeviceTypeId twoLaneType = 2;

void drainEvents() {
    while (eventQueue.size() > 0)
        eventQueue.discardEvent(eventQueue.getCodes().front());
}

std::string hex(double v) {
    std::ostringstream out;
    out << std::hexfloat << v;
    return out.str();
}

std::string hex(const Color& c) { return hex(c.r) + "," + hex(c.g) + "," + hex(c.b); }

// Every parameter of the six effect kinds, written exactly.
std::string parameters(const AbstractElement& e) {
    if (auto* s = dynamic_cast<const ZoSolidElement*>(&e)) return "solid " + hex(s->getColor());
    if (auto* g = dynamic_cast<const ZoGradientElement*>(&e))
        return "gradient " + hex(g->getColorStart()) + " " + hex(g->getColorEnd());
    if (auto* f = dynamic_cast<const ZoFlashElement*>(&e))
        return "flash " + hex(f->getColorA()) + " " + hex(f->getColorB()) + " " + std::to_string(f->getDuty()) + " " +
               std::to_string(f->getPeriod());
    if (auto* r = dynamic_cast<const ZoRainbowElement*>(&e))
        return "rainbow " + hex(r->getColor()) + " " + std::to_string(r->getPeriod()) + " " + hex(r->getHue());
    if (auto* d = dynamic_cast<const ZoDotsElement*>(&e)) return "dots " + hex(d->getColor());
    if (auto* p = dynamic_cast<const ZoPulseElement*>(&e))
        return "pulse " + hex(p->getColor()) + " " + std::to_string(p->getPeriod());
    if (auto* i = dynamic_cast<const ImgElement*>(&e))
        return "image " + std::to_string(i->getImageId()) + " repeat " + hex(i->getRepeatV()) + " flip " +
               std::to_string(i->getFlipX()) + " contrast " + hex(i->getContrast()) + " fps " +
               std::to_string(i->isFpsLimitEnabled()) + " " + hex(i->getFpsLimitMicros()) + " keep " +
               std::to_string(i->getKeepOriginalSize());
    return std::string("other ") + typeid(e).name();
}

// What the user can see of the show and its selection, as text, so that two states compare
// exactly and a failure shows where they differ.
std::string describe(const TrackList& list) {
    std::ostringstream out;
    for (const TrackGroupRef& group : list.getGroups(true)) {
        const DeviceConfig& config = group->getDeviceConfig();
        out << "group '" << group->getName() << "' type " << config.getType() << " segments "
            << config.getSegmentCount() << " leds " << config.getResolution() << " active " << group->isActive()
            << " selected " << group->isSelected() << "\n";
        for (const TrackRef& track : group->getTracks()) {
            out << "  lane selected " << track->isSelected() << " groupSelected " << track->isGroupSelected()
                << " leds " << track->getDeviceSegment().resolution << "\n";
            for (const AbstractElementRef& e : track->getElements())
                out << "    " << e->getStartTime() << "-" << e->getEndTime() << " sel " << e->isSelected() << " main "
                    << e->isMain() << " lock " << e->getLockSizing() << " override " << e->isTemplateOverride()
                    << " scale " << hex(e->getScale()) << " spacing " << hex(e->getSpacing()) << " "
                    << parameters(*e) << "\n";
        }
    }
    int index = 0;
    for (const TrackFilter& view : list.getFilters()) {
        out << "view '" << view.name << "'" << (&view == list.getFilter() ? " active" : "") << ":";
        for (size_t i = 0; i < view.groups.size(); ++i)
            out << " " << view.indices[i] << "=" << view.groups[i]->getName();
        out << "\n";
        ++index;
    }
    out << "shown:";
    for (const TrackGroupRef& group : list.getGroups(false))
        out << " " << group->getName();
    out << "\nmarks " << startMark << " " << endMark << " cursor " << timeCursor << "\n";
    for (const Marker& m : markers)
        out << "marker " << m.time << " sel " << m.selected << " snap " << m.snappable << "\n";
    std::vector<BufferedImage> images;
    const_cast<TrackList&>(list).getImages().getImages(images);
    for (const BufferedImage& image : images)
        out << "image " << image.id << " " << image.name << " " << image.surface.get() << "\n";
    return out.str();
}

AbstractElementRef placed(AbstractElementRef element, int start, int end) {
    element->setTimes(start, end);
    return element;
}

class HistoryTest : public ::testing::Test {
protected:
    HistoryTest() {
        timelineZoom = 0.1f;
        timeCursor = startMark = endMark = 0;
        repeatShow = false;
        trackViewMode = 0;
        realtimePreview = 0;
        markers.clear();
        projectSaved.store(true);
        lastSaveStamp = 0.0;
        drainEvents();
        list->setup(&tracksArea, &timelineView);
        history.setup(list);
    }
    ~HistoryTest() override {
        drainEvents();
        markers.clear();
        timelineZoom = savedZoom;
        timeCursor = startMark = endMark = 0;
        projectSaved.store(true);
        lastSaveStamp = 0.0;
    }

    // One edit gesture as the shell sees it: the edit, the mouse-up, the next frame.
    void gesture(const std::function<void()>& edit) {
        edit();
        history.noteChanges();
        history.update();
    }
    // Taken by the shell after the history's update, carried out in the next frame.
    void undo() {
        history.requestUndo();
        history.update();
    }
    void redo() {
        history.requestRedo();
        history.update();
    }

    TrackGroupRef addGroup(const std::string& name, DeviceTypeId type = twoLaneType) {
        return list->addGroup(DeviceConfig(type), name);
    }

    // A group of two lanes holding one element of each kind, parameters off their defaults.
    TrackGroupRef addMixedGroup(const std::string& name) {
        TrackGroupRef group = addGroup(name);
        const TrackRef a = group->getTrack(0);
        const TrackRef b = group->getTrack(1);
        auto solid = ZoSolidElement::getDefault()->clone();
        std::static_pointer_cast<ZoSolidElement>(solid)->setColor(Color(0.25f, 0.5f, 0.75f));
        auto flash = std::static_pointer_cast<ZoFlashElement>(ZoFlashElement::getDefault()->clone());
        flash->setParameters(Color(1.0f, 0.0f, 0.0f), Color(0.0f, 0.125f, 0.0f), 30, 250);
        flash->setLockSizing(true);
        auto rainbow = std::static_pointer_cast<ZoRainbowElement>(ZoRainbowElement::getDefault()->clone());
        rainbow->setColor(Color(0.1f, 0.9f, 0.3f));
        rainbow->setPeriod(1234);
        a->addElement(placed(solid, 0, 400), false);
        a->addElement(placed(flash, 500, 1500), false);
        a->addElement(placed(rainbow, 1500, 2000), false);
        auto gradient = std::static_pointer_cast<ZoGradientElement>(ZoGradientElement::getDefault()->clone());
        gradient->setColors(Color(0.0f, 0.0f, 1.0f), Color(1.0f, 1.0f, 0.0f));
        auto dots = std::static_pointer_cast<ZoDotsElement>(ZoDotsElement::getDefault()->clone());
        dots->setColor(Color(0.5f, 0.5f, 0.5f));
        dots->setSpacing(3.5);
        auto pulse = std::static_pointer_cast<ZoPulseElement>(ZoPulseElement::getDefault()->clone());
        pulse->setColor(Color(0.9f, 0.1f, 0.2f));
        pulse->setPeriod(480);
        pulse->setScale(2.5);
        b->addElement(placed(gradient, 100, 300), false);
        b->addElement(placed(dots, 300, 900), false);
        b->addElement(placed(pulse, 1000, 3000), false);
        for (const TrackRef& track : group->getTracks())
            for (const AbstractElementRef& e : track->getElements())
                e->setSelected(false);
        return group;
    }

    float savedZoom = timelineZoom;
    Rectf tracksArea{100.0f, 0.0f, 1100.0f, 0.0f};
    Rectf timelineView{100.0f, 0.0f, 1100.0f, 400.0f};
    std::shared_ptr<TrackList> list = std::make_shared<TrackList>();
    History history;
};

std::shared_ptr<ZoSolidElement> firstSolid(const TrackList& list) {
    return std::dynamic_pointer_cast<ZoSolidElement>(list.getGroups(true).front()->getTrack(0)->getElement(0));
}

TEST_F(HistoryTest, NothingToUndoAfterSetupAndQuietFramesRecordNothing) {
    const std::string before = describe(*list);
    for (int frame = 0; frame < 5; ++frame)
        history.update();
    undo();
    EXPECT_EQ(history.getUndoCount(), 0);
    EXPECT_EQ(history.getRedoCount(), 0);
    EXPECT_EQ(describe(*list), before);
}

TEST_F(HistoryTest, ThreeEditsUndoneAndRedone) {
    std::vector<std::string> states{describe(*list)};
    gesture([&] { addMixedGroup("one"); });
    states.push_back(describe(*list));
    gesture([&] { firstSolid(*list)->setColor(Color(0.0f, 1.0f, 0.0f)); });
    states.push_back(describe(*list));
    gesture([&] { list->getGroups(true).front()->setName("renamed"); });
    states.push_back(describe(*list));
    ASSERT_EQ(history.getUndoCount(), 3);
    ASSERT_NE(states[1], states[2]);

    for (int k = 2; k >= 0; --k) {
        undo();
        EXPECT_EQ(describe(*list), states[size_t(k)]) << "after undoing to state " << k;
    }
    undo(); // nothing left
    EXPECT_EQ(describe(*list), states[0]);
    EXPECT_EQ(history.getRedoCount(), 3);
    for (int k = 1; k <= 3; ++k) {
        redo();
        EXPECT_EQ(describe(*list), states[size_t(k)]) << "after redoing to state " << k;
    }
    redo(); // nothing ahead
    EXPECT_EQ(describe(*list), states[3]);
    EXPECT_EQ(history.getUndoCount(), 3);
    EXPECT_EQ(history.getRedoCount(), 0);
}

TEST_F(HistoryTest, RingHolds199StepsBack) {
    addMixedGroup("a");
    addMixedGroup("b");
    history.reset();
    std::vector<std::string> states{describe(*list)};
    for (int i = 1; i <= 250; ++i) {
        // Each step edits another element, so most of a step's clones are shared.
        gesture([&] {
            const std::vector<AbstractElementRef> elements = list->getElements(true);
            const AbstractElementRef& e = elements[size_t(i) % elements.size()];
            e->setTimes(e->getStartTime(), e->getEndTime() - 1);
        });
        states.push_back(describe(*list));
    }
    EXPECT_EQ(history.getUndoCount(), 199);
    for (int k = 249; k >= 51; --k) {
        undo();
        ASSERT_EQ(describe(*list), states[size_t(k)]) << "after undoing to the state after edit " << k;
    }
    EXPECT_EQ(history.getUndoCount(), 0);
    undo(); // edits 1 to 50 are out of reach
    EXPECT_EQ(describe(*list), states[51]);
    EXPECT_EQ(history.getRedoCount(), 199);
    for (int i = 0; i < 199; ++i)
        redo();
    EXPECT_EQ(describe(*list), states[250]);
}

TEST_F(HistoryTest, EditAfterUndoDropsTheStepsForward) {
    addMixedGroup("a");
    history.reset();
    gesture([&] { firstSolid(*list)->setColor(Color(1.0f)); });
    gesture([&] { firstSolid(*list)->setColor(Color(0.5f)); });
    undo();
    undo();
    ASSERT_EQ(history.getRedoCount(), 2);
    gesture([&] { firstSolid(*list)->setColor(Color(0.25f)); });
    const std::string afterNewEdit = describe(*list);
    EXPECT_EQ(history.getRedoCount(), 0);
    redo();
    EXPECT_EQ(describe(*list), afterNewEdit);
    EXPECT_EQ(history.getUndoCount(), 1);
}

// Each change of an element, one step: undo brings back the exact element before it and redo
// the changed one, also when the other elements' clones are shared between steps.
TEST_F(HistoryTest, EveryKindOfElementChangeIsUndoneExactly) {
    addMixedGroup("a");
    history.reset();
    auto element = [&](int lane, int index) { return list->getGroups(true).front()->getTrack(lane)->getElement(index); };
    const std::vector<std::pair<const char*, std::function<void()>>> edits = {
        {"solid colour", [&] { std::static_pointer_cast<ZoSolidElement>(element(0, 0))->setColor(Color(0.3f)); }},
        {"flash duty", [&] { std::static_pointer_cast<ZoFlashElement>(element(0, 1))->setDuty(77); }},
        {"flash period", [&] { std::static_pointer_cast<ZoFlashElement>(element(0, 1))->setPeriod(90); }},
        {"flash colour B", [&] { std::static_pointer_cast<ZoFlashElement>(element(0, 1))->setColorB(Color(1.0f)); }},
        {"rainbow period", [&] { std::static_pointer_cast<ZoRainbowElement>(element(0, 2))->setPeriod(800); }},
        {"rainbow colour", [&] { std::static_pointer_cast<ZoRainbowElement>(element(0, 2))->setColor(Color(1, 0, 0)); }},
        {"gradient", [&] { std::static_pointer_cast<ZoGradientElement>(element(1, 0))->setColors(Color(0.f), Color(1.f)); }},
        {"dots colour", [&] { std::static_pointer_cast<ZoDotsElement>(element(1, 1))->setColor(Color(0.f, 0.f, 1.f)); }},
        {"dots spacing", [&] { element(1, 1)->setSpacing(7.25); }},
        {"pulse period", [&] { std::static_pointer_cast<ZoPulseElement>(element(1, 2))->setPeriod(999); }},
        // Not found by the change check; the timeline records it through the snapshot action.
        {"scale", [&] {
             element(1, 2)->setScale(0.5);
             historySnapshotAction.invoke();
         }},
        // Option panel switches the change check does not compare: the panel reports the edit.
        {"size lock", [&] {
             element(0, 0)->setLockSizing(true);
             list->setEdited(true);
         }},
        {"solid spacing", [&] {
             element(0, 0)->setSpacing(2.0);
             list->setEdited(true);
         }},
        {"template override", [&] {
             element(0, 2)->setTemplateOverride(true);
             list->setEdited(true);
         }},
        {"times", [&] { element(1, 0)->setTimes(120, 280); }},
        {"selection", [&] {
             list->selectElement(element(1, 1));
             list->setEdited(false);
         }},
    };
    for (const auto& [name, edit] : edits) {
        const std::string before = describe(*list);
        const int steps = history.getUndoCount();
        gesture(edit);
        const std::string after = describe(*list);
        ASSERT_NE(before, after) << name;
        ASSERT_EQ(history.getUndoCount(), steps + 1) << name;
        undo();
        EXPECT_EQ(describe(*list), before) << name;
        redo();
        EXPECT_EQ(describe(*list), after) << name;
    }
}

TEST_F(HistoryTest, RestoresGroupsViewsMarkersImagesAndSelectionExactly) {
    addMixedGroup("first");
    addGroup("plain", 1);
    addMixedGroup("third");
    std::vector<DeviceSegment> segments = DeviceConfig(twoLaneType).getSegments();
    segments.push_back(segments.front());
    TrackGroupRef custom = list->addGroup(DeviceConfig(segments, 3), "custom");
    custom->getTrack(2)->addElement(placed(ZoPulseElement::getDefault()->clone(), 50, 60), false);
    std::vector<TrackGroupRef>& groups = list->editGroups(true);
    ASSERT_EQ(groups.size(), 4u);

    // Three views, the second active, holding groups out of list order.
    list->editFilters().push_back(TrackFilter{"odd", {groups[0], groups[2]}, {}});
    list->editFilters().push_back(TrackFilter{"back", {groups[3], groups[2]}, {}});
    list->editFilters().push_back(TrackFilter{"none", {}, {}});
    list->updateFilterIndices();
    list->setFilter(&*std::next(list->editFilters().begin()));

    // Selection inside the active view: a main element, another selected one, a selected
    // lane, a selected and active group.
    groups[2]->activate();
    groups[2]->getTrack(1)->select();
    list->selectElement(groups[2]->getTrack(0)->getElement(1));
    groups[2]->getTrack(1)->getElement(2)->setSelected(true);
    groups[3]->setSelected(true);

    markers = {Marker{700, 700, true, true}, Marker{1200, 1200, false, false}};
    startMark = 100;
    endMark = 2900;
    timeCursor = 640;
    auto picture = std::make_shared<platform::Surface8u>(4, 2, false);
    list->getImages().setImages({BufferedImage{3, "/tmp/a.png", picture, {}, {}},
                                 BufferedImage{5, "/tmp/b.png", picture, {}, {}}});
    gesture([] {});
    history.snapshotNow();
    const std::string saved = describe(*list);
    ASSERT_NE(saved.find("view 'back' active: 3=custom 2=third"), std::string::npos) << saved;
    ASSERT_NE(saved.find("sel 1 main 1"), std::string::npos) << saved;

    // Undo must rebuild all of it after a change that touches all of it.
    gesture([&] {
        list->clearFilters();
        list->getGroups(true)[1]->setSelected(true);
        list->deleteSelectedGroups();
        list->getGroups(true)[0]->getTrack(0)->editElements().clear();
        markers.pop_back();
        markers.front().time = 800;
        startMark = endMark = timeCursor = 0;
        list->getImages().clear();
    });
    const std::string changed = describe(*list);
    ASSERT_NE(changed, saved);

    undo();
    EXPECT_EQ(describe(*list), saved);
    EXPECT_EQ(list->getGroups(true)[3]->getDeviceConfig(), DeviceConfig(segments, 3));
    std::vector<BufferedImage> images;
    list->getImages().getImages(images);
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[0].surface, picture) << "pixel data is shared, not copied";
    EXPECT_EQ(list->getMainElement(), list->getGroups(true)[2]->getTrack(0)->getElement(1));
    redo();
    EXPECT_EQ(describe(*list), changed);

    // The restored elements are the live model's own: editing them leaves the step intact.
    undo();
    firstSolid(*list)->setColor(Color(0.0f));
    list->getGroups(true)[0]->getTrack(0)->editElements().clear();
    redo();
    undo();
    EXPECT_EQ(describe(*list), saved);
    EXPECT_NE(list->getElements(true).front().get(),
              history.getCurrentSnapshot().groups[0].tracks[0].elements[0].get());
}

TEST_F(HistoryTest, NoActiveViewShowsAllGroupsAfterRestore) {
    addGroup("a");
    addGroup("b");
    std::vector<TrackGroupRef>& groups = list->editGroups(true);
    // The view's cached positions are not brought up to date before the step: the step
    // takes them from the view's groups.
    list->editFilters().push_back(TrackFilter{"only b", {groups[1]}, {}});
    gesture([] {});
    history.snapshotNow();
    list->updateFilterIndices();
    const std::string saved = describe(*list);
    gesture([&] {
        list->setFilter(&list->editFilters().front());
        list->setEdited(false);
    });
    ASSERT_EQ(list->getGroups(false).size(), 1u);
    undo();
    EXPECT_EQ(list->getFilter(), nullptr);
    EXPECT_EQ(list->getGroups(false).size(), 2u);
    EXPECT_EQ(describe(*list), saved);
}

TEST_F(HistoryTest, EventCodeOfAnEditRecordsAStepWithoutAMouseUp) {
    addMixedGroup("a");
    history.reset();
    firstSolid(*list)->setColor(Color(0.7f));
    list->setEdited(true); // posts 26
    history.update();
    EXPECT_EQ(history.getUndoCount(), 1);
    EXPECT_EQ(history.getChangeCount(), 1);
}

TEST_F(HistoryTest, AnEditAskedByAKeyIsAStepWhenTheKeyIsReleasedInTheSameFrame) {
    // On a slow frame a key's press and release are handled before the frame's update carries
    // out the edit the press asked for: the release finds nothing, yet the edit is its own step.
    struct Case {
        const char* name;
        int code;
        std::function<void()> prepare;
    };
    const Case cases[] = {
        {"select all", EventCode::selectAll, [] {}},
        {"delete elements", EventCode::deleteElements, [&] { firstSolid(*list)->setSelected(true); }},
        {"clear selection", EventCode::clearSelection, [&] { list->selectAll(); }},
        {"duplicate groups", EventCode::duplicateTracks, [&] { list->selectGroup(0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        list->reset();
        drainEvents();
        addMixedGroup("a");
        history.reset();
        c.prepare();
        gesture([] {});
        const int steps = history.getUndoCount();
        const std::string before = describe(*list);

        history.noteChanges(); // the release
        postEvent(c.code);     // the press's code, carried out by the frame's update
        list->update();
        history.update();
        const std::string after = describe(*list);
        ASSERT_NE(after, before);
        EXPECT_EQ(history.getUndoCount(), steps + 1);

        undo();
        EXPECT_EQ(describe(*list), before);
        redo();
        EXPECT_EQ(describe(*list), after);
    }
}

TEST_F(HistoryTest, AKeyReleaseIsCheckedAfterTheEditItsPressAskedForInTheSameFrame) {
    // A typed value committed by Return is written by the panel's update, after the release.
    addMixedGroup("a");
    history.reset();
    history.noteChangesInUpdate(); // the release
    firstSolid(*list)->setColor(Color(0.7f));
    history.update();
    EXPECT_EQ(history.getUndoCount(), 1);
}

TEST_F(HistoryTest, UndoAndRedoInOneFrame) {
    addMixedGroup("a");
    history.reset();
    gesture([&] { firstSolid(*list)->setColor(Color(0.7f)); });
    const std::string edited = describe(*list);
    history.requestUndo();
    history.requestRedo();
    history.update();
    EXPECT_EQ(describe(*list), edited);
    EXPECT_EQ(history.getUndoCount(), 1);
    EXPECT_EQ(history.getRedoCount(), 0);

    // With no step back only the redo is carried out.
    undo();
    const std::string original = describe(*list);
    ASSERT_NE(original, edited);
    history.requestUndo();
    history.requestRedo();
    history.update();
    EXPECT_EQ(describe(*list), edited);
}

TEST_F(HistoryTest, SnapshotActionRecordsAtOnceAndDropActionForgetsTheNewestStep) {
    addMixedGroup("a");
    history.reset();
    const std::string original = describe(*list);
    firstSolid(*list)->setScale(3.0); // a vertical resize: no change check runs
    historySnapshotAction.invoke();
    EXPECT_EQ(history.getUndoCount(), 1);
    EXPECT_FALSE(history.isDirty());
    const std::string resized = describe(*list);
    undo();
    EXPECT_EQ(describe(*list), original);
    redo();
    EXPECT_EQ(describe(*list), resized);

    gesture([&] { firstSolid(*list)->setColor(Color(0.2f)); });
    const std::string recolored = describe(*list);
    historyDropStepAction.invoke();
    EXPECT_EQ(history.getUndoCount(), 1);
    EXPECT_EQ(history.getRedoCount(), 0);
    EXPECT_EQ(describe(*list), recolored) << "the show is left alone";
    undo();
    EXPECT_EQ(describe(*list), original);

    // A destroyed history is no longer called by the global lists.
    { History other; }
    historySnapshotAction.invoke();
    historyDropStepAction.invoke();
}

// An edit in the frame right after a load, before the history's next update, is an edit of its
// own: the show is unsaved, and one undo gives the loaded show back, saved.
TEST_F(HistoryTest, AnEditRightAfterALoadIsNotTakenForTheLoad) {
    addMixedGroup("before");
    history.reset(); // as right before a project load
    addGroup("from the file");
    projectSaved.store(true); // as the open's end sets it
    history.noteLoad();
    const std::string loaded = describe(*list);
    gesture([&] { firstSolid(*list)->setColor(Color(0.1f)); });
    EXPECT_FALSE(projectSaved.load());
    undo();
    EXPECT_EQ(describe(*list), loaded);
    EXPECT_TRUE(projectSaved.load());
}

// The saved flag: kept by the step of a loaded file, cleared by every edit (the first one of a
// new project too), and brought back by an undo to the step that was saved.
TEST_F(HistoryTest, SavedFlagFollowsTheSteps) {
    addMixedGroup("loaded");
    history.reset(); // as right before a project load
    addGroup("from the file");
    history.noteLoad();
    history.update();
    EXPECT_TRUE(projectSaved.load()) << "the load itself is no edit";
    EXPECT_EQ(history.getChangeCount(), 1);
    // Nor a change to autosave: an open followed by no edit writes no autosave.
    EXPECT_EQ(history.getUnsavedChangeCount(), 0);
    gesture([&] { firstSolid(*list)->setColor(Color(0.1f)); });
    EXPECT_FALSE(projectSaved.load());
    EXPECT_EQ(history.getUnsavedChangeCount(), 1);

    // Save, edit, undo: saved again; redo: unsaved again.
    projectSaved.store(true);
    lastSaveStamp = 42.5;
    history.clearUnsavedChangeCount();
    gesture([&] { firstSolid(*list)->setColor(Color(0.2f)); });
    EXPECT_FALSE(projectSaved.load());
    EXPECT_EQ(history.getUnsavedChangeCount(), 1);
    undo();
    EXPECT_TRUE(projectSaved.load());
    redo();
    EXPECT_FALSE(projectSaved.load());
    undo();
    undo();
    EXPECT_FALSE(projectSaved.load()) << "a step before the save is not the saved state";

    // A step that only deserves an undo entry keeps the flag and does not count.
    redo();
    ASSERT_TRUE(projectSaved.load());
    const int unsaved = history.getUnsavedChangeCount();
    const int steps = history.getUndoCount();
    gesture([&] {
        // Element selection alone; a group whose selection flips would be a change of its own.
        firstSolid(*list)->setSelected(true);
        list->setEdited(false);
    });
    EXPECT_EQ(history.getUndoCount(), steps + 1);
    EXPECT_TRUE(projectSaved.load());
    EXPECT_EQ(history.getUnsavedChangeCount(), unsaved);
    // Undone and redone, it is as saved as the step it left.
    undo();
    EXPECT_TRUE(projectSaved.load());
    redo();
    EXPECT_TRUE(projectSaved.load());
}

// Drawing a lane computes its effects' column scales for the lane's device, which is no edit:
// a step that only moves the selection to another group keeps the loaded show saved.
TEST_F(HistoryTest, SelectingInAnotherGroupOnceTheLanesWereDrawnKeepsALoadedShowSaved) {
    history.reset(); // as right before a project load
    addMixedGroup("upper");
    addMixedGroup("lower");
    projectSaved.store(true); // as the open's end sets it
    history.noteLoad();
    history.update();
    ASSERT_TRUE(projectSaved.load());
    const std::string loaded = describe(*list);
    for (const TrackGroupRef& group : list->getGroups(true))
        for (const TrackRef& track : group->getTracks())
            for (const AbstractElementRef& e : track->getElements())
                e->getScaleMicroS(track->getDeviceSegment());
    ASSERT_NE(describe(*list), loaded) << "no scale computed: the show does not show the case";
    const int unsaved = history.getUnsavedChangeCount();
    const int steps = history.getUndoCount();
    ASSERT_FALSE(list->getGroups(true).front()->isSelected());
    gesture([&] {
        // As the Down key does from no selected lane.
        list->selectTrack(0);
        list->deselectAllElements();
        list->selectElement(firstSolid(*list));
        list->setEdited(false);
    });
    ASSERT_TRUE(list->getGroups(true).front()->isSelected());
    EXPECT_EQ(history.getUndoCount(), steps + 1);
    EXPECT_TRUE(projectSaved.load());
    EXPECT_EQ(history.getUnsavedChangeCount(), unsaved);
}

// A new project has no load step: its first edit already makes it unsaved, also when the edit's
// own event code checks the changes again after the mouse-up found them.
TEST_F(HistoryTest, TheFirstEditOfANewProjectMakesItUnsaved) {
    history.reset();
    gesture([&] { addGroup("first prop"); });
    EXPECT_FALSE(projectSaved.load());
    EXPECT_EQ(history.getUndoCount(), 1);
    EXPECT_EQ(history.getUnsavedChangeCount(), 1);
}

TEST_F(HistoryTest, ResetForgetsEveryStep) {
    addMixedGroup("a");
    gesture([&] { firstSolid(*list)->setColor(Color(0.9f)); });
    gesture([&] { firstSolid(*list)->setColor(Color(0.8f)); });
    undo();
    history.reset();
    EXPECT_EQ(history.getUndoCount(), 0);
    EXPECT_EQ(history.getRedoCount(), 0);
    EXPECT_EQ(history.getChangeCount(), 0);
    EXPECT_EQ(history.getUnsavedChangeCount(), 0);
    const std::string now = describe(*list);
    undo();
    redo();
    EXPECT_EQ(describe(*list), now);
}

TEST_F(HistoryTest, ImageElementsAndTheirPicturesComeBack) {
    auto picture = std::make_shared<platform::Surface8u>(8, 4, false);
    list->getImages().setImages({BufferedImage{7, "/tmp/p.png", picture, {}, {}}});
    TrackGroupRef group = addGroup("pictures", 1);
    auto image = std::make_shared<ImgElement>(7, false, &list->getImages(), 1.0f, 0.0f);
    group->getTrack(0)->addElement(placed(image, 0, 1000), false);
    gesture([] {});
    const std::string original = describe(*list);

    // Parameters the sameness test leaves out must come back too.
    gesture([&] {
        auto live = std::static_pointer_cast<ImgElement>(list->getElements(true).front());
        live->setRepeatV(2.0);
        live->setFpsEnabled(true);
        live->setFpsLimitMicros(5000.0);
        live->setFlipX(true);
        list->setEdited(true);
    });
    const std::string adjusted = describe(*list);
    ASSERT_NE(adjusted, original);
    gesture([&] {
        list->selectAll();
        list->deleteSelectedElements(false);
        list->removeUnusedImages();
    });
    std::vector<BufferedImage> images;
    list->getImages().getImages(images);
    ASSERT_TRUE(images.empty());

    undo();
    EXPECT_EQ(describe(*list), adjusted);
    undo();
    EXPECT_EQ(describe(*list), original);
    auto restored = std::static_pointer_cast<ImgElement>(list->getElements(true).front());
    EXPECT_EQ(list->getImages().getSurface(restored->getImageId()), picture);
}

// Stands in for a crossfade: it links to the elements of the lane it lies on.
class LinkingElement : public AbstractElement {
public:
    AbstractElementRef clone() const override { return std::make_shared<LinkingElement>(*this); }
    TextureRef getTexture() override { return {}; }
    platform::Surface8u renderPattern(const DeviceSegment&) const override { return platform::Surface8u(1, 1, false); }
    std::string zoScript(const std::string&) const override { return {}; }
    double getPatternWidth(const DeviceSegment&) const override { return 1.0; }
    void checkNeighbors(const std::vector<AbstractElementRef>& lane) override {
        neighbours.clear();
        for (const AbstractElementRef& e : lane)
            neighbours.push_back(e.get());
    }
    std::vector<const AbstractElement*> neighbours; // plain pointers: it lies on the lane too
};

TEST_F(HistoryTest, RestoredElementsLinkToTheirRestoredNeighbours) {
    TrackGroupRef group = addGroup("a");
    const TrackRef lane = group->getTrack(0);
    lane->addElement(placed(ZoSolidElement::getDefault()->clone(), 0, 100), false);
    lane->addElement(placed(std::make_shared<LinkingElement>(), 100, 200), false);
    gesture([] {});
    gesture([&] { list->getGroups(true)[0]->getTrack(0)->editElements().clear(); });
    undo();
    const std::vector<AbstractElementRef>& restored = list->getGroups(true)[0]->getTrack(0)->getElements();
    ASSERT_EQ(restored.size(), 2u);
    const auto& link = static_cast<const LinkingElement&>(*restored[1]);
    EXPECT_EQ(link.neighbours, (std::vector<const AbstractElement*>{restored[0].get(), restored[1].get()}));
}

TEST_F(HistoryTest, UnchangedElementsShareTheirClonesBetweenSteps) {
    addMixedGroup("a");
    list->checkChanges();
    history.reset();
    const HistorySnapshot before = history.getCurrentSnapshot();
    gesture([&] { firstSolid(*list)->setColor(Color(0.6f)); });
    const HistorySnapshot& after = history.getCurrentSnapshot();
    EXPECT_NE(after.groups[0].tracks[0].elements[0], before.groups[0].tracks[0].elements[0]);
    EXPECT_EQ(after.groups[0].tracks[0].elements[1], before.groups[0].tracks[0].elements[1]);
    EXPECT_EQ(after.groups[0].tracks[1].elements[2], before.groups[0].tracks[1].elements[2]);
}

TEST_F(HistoryTest, StoredCrossfadesKeepNoElementTheShowDroppedAndComeBackLinked) {
    TrackGroupRef group = addGroup("a");
    const TrackRef lane = group->getTrack(0);
    lane->addElement(placed(ZoSolidElement::getDefault()->clone(), 0, 100), false);
    lane->addElement(placed(std::make_shared<CrossfadeElement>(), 100, 200), false);
    lane->addElement(placed(ZoDotsElement::getDefault()->clone(), 200, 300), false);
    gesture([] {});
    const std::weak_ptr<AbstractElement> solid = lane->getElements()[0];
    // A step that stores a new copy of the crossfade, while it is linked to the solid.
    gesture([&] { std::static_pointer_cast<CrossfadeElement>(lane->getElements()[1])->setHardLimit(1000.0); });
    gesture([&] {
        lane->editElements().erase(lane->editElements().begin());
        lane->checkNeighbors();
    });
    ASSERT_EQ(history.getUndoCount(), 3);
    // The steps hold copies of their own; the element the show dropped is gone.
    EXPECT_TRUE(solid.expired());

    // Back to the step with the solid: the crossfade links to the restored neighbours.
    undo();
    const std::vector<AbstractElementRef>& restored = list->getGroups(true)[0]->getTrack(0)->getElements();
    ASSERT_EQ(restored.size(), 3u);
    const auto& crossfade = static_cast<const CrossfadeElement&>(*restored[1]);
    EXPECT_EQ(crossfade.getHardLimit(), 1000.0);
    EXPECT_EQ(crossfade.getPrevElement(), restored[0]);
    EXPECT_EQ(crossfade.getNextElement(), restored[2]);
    EXPECT_TRUE(crossfade.getExportData(list->getGroups(true)[0]->getDeviceConfig().getSegments().front()));
    undo();
    const std::vector<AbstractElementRef>& first = list->getGroups(true)[0]->getTrack(0)->getElements();
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(static_cast<const CrossfadeElement&>(*first[1]).getHardLimit(), 5000.0);
    EXPECT_EQ(static_cast<const CrossfadeElement&>(*first[1]).getPrevElement(), first[0]);
}

} // namespace
