// The undo history's sharing: every kind of element keeps one stored copy across the steps in
// which it does not change, and undo and redo keep the live elements that equal the state they
// restore. Both must restore exactly: each edit of every kind is walked back and forward
// through the steps, and the show compared field by field.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

#include "core/EventQueue.h"
#include "core/Globals.h"
#include "effects/CrossfadeElement.h"
#include "effects/GroupedElement.h"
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

// Two lanes ("Device AB").
constexpr DeviceTypeId twoLaneDevice = 2;

// Hexfloat writes a double exactly, so values that differ only in their last bit give different
// text; the default six digits would let them look equal. A float widens to double without loss,
// so 0.5f and 0.5 both come out as 0x1p-1.
std::string hexOf(double v) {
    std::ostringstream out;
    out << std::hexfloat << v;
    return out.str();
}

std::string hexOf(const Color& c) { return hexOf(c.r) + "," + hexOf(c.g) + "," + hexOf(c.b); }

// Declared ahead because the two functions call each other: a grouped element writes each layer's
// element through fields, which in turn calls kindFields.
std::string fields(const AbstractElement& e);

// What only the kind holds, written exactly.
std::string kindFields(const AbstractElement& e) {
    // Each cast is tried on its own and writes only when it matches, so an element that is none of
    // these kinds gives an empty string. A new kind, or a new value in an existing one, needs a
    // line here, or a restore that loses it would go unnoticed.
    std::ostringstream out;
    if (auto* s = dynamic_cast<const ZoSolidElement*>(&e)) out << hexOf(s->getColor());
    if (auto* g = dynamic_cast<const ZoGradientElement*>(&e))
        out << hexOf(g->getColorStart()) << " " << hexOf(g->getColorEnd());
    if (auto* f = dynamic_cast<const ZoFlashElement*>(&e))
        out << hexOf(f->getColorA()) << " " << hexOf(f->getColorB()) << " " << f->getDuty() << " " << f->getPeriod();
    if (auto* r = dynamic_cast<const ZoRainbowElement*>(&e)) out << hexOf(r->getColor()) << " " << r->getPeriod();
    if (auto* d = dynamic_cast<const ZoDotsElement*>(&e)) out << hexOf(d->getColor());
    if (auto* p = dynamic_cast<const ZoPulseElement*>(&e)) out << hexOf(p->getColor()) << " " << p->getPeriod();
    // Links are written as start times rather than addresses because an undo may put a copy in the
    // neighbour's place. In the show built below the first crossfade writes prev 0 and next 600,
    // the starts of the solid and the image; a missing link is "-".
    if (auto* c = dynamic_cast<const CrossfadeElement*>(&e)) {
        // The neighbours it links to after a restore, by their start times.
        out << "limit " << hexOf(c->getHardLimit()) << " prev "
            << (c->getPrevElement() ? std::to_string(c->getPrevElement()->getStartTime()) : "-") << " next "
            << (c->getNextElement() ? std::to_string(c->getNextElement()->getStartTime()) : "-");
    }
    if (auto* i = dynamic_cast<const ImgElement*>(&e)) {
        // The picture is written as an address, so a restored element passes only if it holds the
        // very same picture object, not an equal one.
        out << "id " << i->getImageId() << " picture " << i->getImage().get() << " store " << i->getImageBuffer()
            << " keep " << i->getKeepOriginalSize() << " repeat " << hexOf(i->getRepeatV()) << " flips " << i->getFlipX()
            << i->getFlipY() << i->getMirrorX() << i->getMirrorY() << " offsets " << hexOf(i->getOffsetTop()) << " "
            << hexOf(i->getOffsetBottom()) << " colour " << hexOf(i->getContrast()) << " " << hexOf(i->getBrightness())
            << " " << hexOf(i->getSaturation()) << " " << hexOf(i->getHueShift()) << " recolour " << i->getRecolor()
            << " " << hexOf(i->getRecolorHue()) << " fps " << i->isFpsLimitEnabled() << " "
            << hexOf(i->getFpsLimitMicros()) << " pending " << i->isParametersChanged();
    }
    // The address of each layer's element goes into the text next to its fields. A restored group
    // therefore matches only if it still holds the same layer objects, in the same order and with
    // the same values. A layer without an element writes "-".
    if (auto* g = dynamic_cast<const GroupedElement*>(&e)) {
        out << "columns " << g->getGroupColumnCount() << " " << hexOf(g->getGroupScaleMicroS()) << " cycle "
            << g->getCycleWidth() << " rows " << g->getRowCount() << " export " << g->isForExport();
        for (const GroupLayer& layer : g->getLayers())
            out << " [" << layer.segment.resolution << " " << layer.element.get() << " "
                << (layer.element ? fields(*layer.element) : "-") << "]";
    }
    return out.str();
}

// One line of text per element, used only to compare states within a run, since type names and
// addresses can differ between builds and runs. The committed times stand beside the current ones,
// so a restore that brings back only one pair is noticed.
std::string fields(const AbstractElement& e) {
    std::ostringstream out;
    out << typeid(e).name() << " type " << e.getType() << " " << e.getStartTime() << "-" << e.getEndTime()
        << " committed " << e.getCommittedStartTime() << "-" << e.getCommittedEndTime() << " sel " << e.isSelected()
        << " main " << e.isMain() << " lock " << e.getLockSizing() << " override " << e.isTemplateOverride()
        << " scale " << hexOf(e.getScale()) << " spacing " << hexOf(e.getSpacing()) << " " << kindFields(e);
    return out.str();
}

// Elements are listed in order under a line for their lane, so a changed order or a move to
// another lane alters the text even when every field stays the same.
std::string describeTracks(const TrackList& list) {
    std::ostringstream out;
    for (const TrackGroupRef& group : list.getGroups(true))
        for (const TrackRef& track : group->getTracks()) {
            out << "lane\n";
            for (const AbstractElementRef& e : track->getElements())
                out << "  " << fields(*e) << "\n";
        }
    return out.str();
}

// Addresses serve as identity here and nothing is read through them later. Comparing two such sets
// means something only while the history still holds the earlier step: once a clone is freed, a
// new one could get its address.
std::set<const AbstractElement*> storedClones(const HistorySnapshot& s) {
    std::set<const AbstractElement*> clones;
    for (const HistoryGroup& group : s.groups)
        for (const HistoryTrack& track : group.tracks)
            for (const auto& clone : track.elements)
                clones.insert(clone.get());
    return clones;
}

// Changes the element passed in and returns the same pointer, so the call can sit inside
// addElement or a layer list. Setting the times also moves the element to a new state version,
// which tells apart two clones of one default.
AbstractElementRef placedAt(AbstractElementRef element, int start, int end) {
    element->setTimes(start, end);
    return element;
}

// Every test gets its own list and history, but the time cursor, the marks, the markers and the
// event queue are globals shared with other tests. They are therefore put in a known state before
// the show is built.
class HistorySharingTest : public ::testing::Test {
protected:
    HistorySharingTest() {
        timeCursor = startMark = endMark = 0;
        markers.clear();
        drainEvents();
        list->setup(&tracksArea, &timelineView);
        // The pictures go in before buildShow runs, because the image element made there asks this
        // store for id 7. Id 8 waits for the edits that swap the picture.
        list->getImages().setImages({BufferedImage{7, "/tmp/a.png", pictureA, {}, {}},
                                     BufferedImage{8, "/tmp/b.png", pictureB, {}, {}}});
        history.setup(list);
        buildShow();
        list->checkChanges();
        // Comes last, so that the finished show is the starting point of the history: undoing a
        // test's first edit leads back to this state and not into the building of the show.
        history.reset();
    }
    ~HistorySharingTest() override {
        drainEvents();
        markers.clear();
    }

    static void drainEvents() {
        // The codes are fetched anew on each pass because discarding an event changes the queue.
        while (eventQueue.size() > 0)
            eventQueue.discardEvent(eventQueue.getCodes().front());
    }

    // Lane 0: solid, crossfade, image, crossfade, grouped element, each touching the next, so
    // that both crossfades link both ways. Lane 1: the other five effect kinds.
    void buildShow() {
        TrackGroupRef group = list->addGroup(DeviceConfig(twoLaneDevice), "show");
        const std::vector<DeviceSegment> segments = group->getDeviceConfig().getSegments();
        const TrackRef a = group->getTrack(0);
        const TrackRef b = group->getTrack(1);
        // The shared default is cloned before the colour is set, so the default itself keeps its
        // values for other tests. clone returns the base type, hence the cast back to the kind.
        auto solid = std::static_pointer_cast<ZoSolidElement>(ZoSolidElement::getDefault()->clone());
        solid->setColor(Color(0.25f, 0.5f, 0.75f));
        a->addElement(placedAt(solid, 0, 400), false);
        a->addElement(placedAt(std::make_shared<CrossfadeElement>(), 400, 600), false);
        a->addElement(placedAt(std::make_shared<ImgElement>(7, false, &list->getImages(), 1.0f, 0.0f), 600, 1000),
                      false);
        a->addElement(placedAt(std::make_shared<CrossfadeElement>(), 1000, 1200), false);
        // The two layers have different times: the first fills the group's whole 1200 to 1600, the
        // second starts 100 later and ends 100 earlier. They also sit on the device's first and
        // last segment.
        std::vector<GroupLayer> layers;
        layers.push_back({segments.front(), placedAt(ZoDotsElement::getDefault()->clone(), 1200, 1600)});
        layers.push_back({segments.back(), placedAt(ZoPulseElement::getDefault()->clone(), 1300, 1500)});
        a->addElement(std::make_shared<GroupedElement>(layers, 1200, 1600, false), false);

        b->addElement(placedAt(ZoGradientElement::getDefault()->clone(), 0, 300), false);
        b->addElement(placedAt(ZoFlashElement::getDefault()->clone(), 300, 700), false);
        b->addElement(placedAt(ZoRainbowElement::getDefault()->clone(), 700, 900), false);
        b->addElement(placedAt(ZoDotsElement::getDefault()->clone(), 900, 1100), false);
        b->addElement(placedAt(ZoPulseElement::getDefault()->clone(), 1100, 1500), false);
        // Clears whatever selection adding the elements left, so that the edits which select a
        // crossfade or the group really change something.
        for (const AbstractElementRef& e : list->getElements(true))
            e->setSelected(false);
    }

    AbstractElementRef element(int lane, int index) const {
        // Looked up afresh on every call, in the first group. An undo or redo can put another
        // object in this place, so a pointer kept from before one may no longer be the element in
        // the lane.
        return list->getGroups(true).front()->getTrack(lane)->getElement(index);
    }
    template <class Kind>
    std::shared_ptr<Kind> as(int lane, int index) const {
        // Null when the element is of another kind. Callers use the result at once, so lane and
        // index must fit the layout made in buildShow.
        return std::dynamic_pointer_cast<Kind>(element(lane, index));
    }
    // Lane 0's segment is also handed to the edits of lane 1 elements that need one.
    const DeviceSegment& segment() const { return list->getGroups(true).front()->getTrack(0)->getDeviceSegment(); }

    // One edit as the shell records it; the option panels report theirs as edits.
    void gesture(const std::function<void()>& edit) {
        // The edit has to be in place and flagged before the history is told of it and updated.
        // The step exists when this returns, since the tests read the undo count and the snapshot
        // straight afterwards.
        edit();
        list->setEdited(true);
        history.noteChanges();
        history.update();
    }
    void undo() {
        // The request alone is not enough here; the update after it completes the undo, so the
        // live list can be compared on return. redo works the same way.
        history.requestUndo();
        history.update();
    }
    void redo() {
        history.requestRedo();
        history.update();
    }

    // The list is given the addresses of both rectangles, so they are declared above it: members
    // are destroyed in reverse order, and the fixture's history and list go before the rectangles
    // do.
    Rectf tracksArea{100.0f, 0.0f, 1100.0f, 0.0f};
    Rectf timelineView{100.0f, 0.0f, 1100.0f, 400.0f};
    // The two pictures differ in size and shape, 8 by 4 and 6 by 2, and are separate objects.
    // Swapping one for the other therefore shows in the text both as a new id and as a new
    // address.
    std::shared_ptr<platform::Surface8u> pictureA = std::make_shared<platform::Surface8u>(8, 4, false);
    std::shared_ptr<platform::Surface8u> pictureB = std::make_shared<platform::Surface8u>(6, 2, false);
    std::shared_ptr<TrackList> list = std::make_shared<TrackList>();
    History history;
};

TEST_F(HistorySharingTest, EveryKindRoundTripsExactlyWhileItsUnchangedNeighboursAreShared) {
    // The edits run in this order on one show, each on the state the earlier ones left. Each must
    // change exactly one element and set a value not already in force, or the checks below fail.
    // The elements are looked up when an edit runs, not when this table is built.
    const std::vector<std::pair<const char*, std::function<void()>>> edits = {
        {"solid colour", [&] { as<ZoSolidElement>(0, 0)->setColor(Color(0.9f, 0.1f, 0.0f)); }},
        {"crossfade limit", [&] { as<CrossfadeElement>(0, 1)->setHardLimit(40.0); }},
        {"crossfade selection", [&] { element(0, 3)->setSelected(true); }},
        {"image picture", [&] { as<ImgElement>(0, 2)->setImage(&list->getImages(), 8); }},
        {"image flips", [&] { as<ImgElement>(0, 2)->setFlipY(true); }},
        {"image mirror", [&] { as<ImgElement>(0, 2)->setMirrorX(true); }},
        {"image repeat", [&] { as<ImgElement>(0, 2)->setRepeatV(3.0); }},
        {"image offset", [&] { as<ImgElement>(0, 2)->setOffsetTop(segment(), 0.25f); }},
        {"image contrast", [&] { as<ImgElement>(0, 2)->setContrast(1.5f); }},
        {"image brightness", [&] { as<ImgElement>(0, 2)->setBrightness(0.5f); }},
        {"image saturation", [&] { as<ImgElement>(0, 2)->setSaturation(0.25f); }},
        {"image hue", [&] { as<ImgElement>(0, 2)->setHueShift(0.125f); }},
        {"image recolour", [&] { as<ImgElement>(0, 2)->setRecolor(true); }},
        {"image recolour hue", [&] { as<ImgElement>(0, 2)->setRecolorHue(0.75f); }},
        {"image frame rate", [&] { as<ImgElement>(0, 2)->setFpsEnabled(true); }},
        {"image frame time", [&] { as<ImgElement>(0, 2)->setFpsLimitMicros(4000.0); }},
        {"image original size", [&] { as<ImgElement>(0, 2)->setKeepOrigSize(true, segment()); }},
        {"image size lock", [&] { as<ImgElement>(0, 2)->setLockSizing(true, segment()); }},
        {"image scale", [&] { element(0, 2)->setScale(2.0); }},
        // Moves relink the lane's crossfades, as the timeline does after a move.
        {"image times", [&] {
             // The image now starts 50 after the end of the crossfade before it. The links must be
             // brought up to date before the state is written, as that text is what undo and redo
             // have to reproduce. One fresh clone is still expected, so a changed link must not
             // count as a change of the crossfade.
             element(0, 2)->setTimes(650, 1000);
             list->getGroups(true).front()->getTrack(0)->checkNeighbors();
         }},
        {"grouped times", [&] {
             // The group's start moves from 1200 to 1250, away from the crossfade that ends at
             // 1200, so this lane needs relinking too.
             element(0, 4)->setTimes(1250, 1600);
             list->getGroups(true).front()->getTrack(0)->checkNeighbors();
         }},
        {"grouped selection", [&] { element(0, 4)->setSelected(true); }},
        {"gradient colours", [&] { as<ZoGradientElement>(1, 0)->setColors(Color(0.0f), Color(1.0f)); }},
        {"flash duty", [&] { as<ZoFlashElement>(1, 1)->setDuty(70); }},
        {"rainbow period", [&] { as<ZoRainbowElement>(1, 2)->setPeriod(800); }},
        {"dots spacing", [&] { element(1, 3)->setSpacing(4.5); }},
        {"pulse period", [&] { as<ZoPulseElement>(1, 4)->setPeriod(333); }},
        {"pulse template override", [&] { element(1, 4)->setTemplateOverride(true); }},
        {"pulse colour", [&] { as<ZoPulseElement>(1, 4)->setColor(Color(0.5f, 0.0f, 0.5f)); }},
        {"pulse move", [&] { element(1, 4)->moveTo(1110); }},
        {"dots colour", [&] { as<ZoDotsElement>(1, 3)->setColor(Color(1.0f, 1.0f, 0.0f)); }},
        {"rainbow colour", [&] { as<ZoRainbowElement>(1, 2)->setColor(Color(0.0f, 1.0f, 0.0f)); }},
        {"rainbow repeats", [&] { element(1, 2)->setRepeats(segment(), 4.0); }},
        {"rainbow end", [&] { element(1, 2)->setEndTime(880, segment()); }},
        {"flash colours", [&] {
             // The single flash edits that follow use other values than these, because setting the
             // same value again would leave the text unchanged.
             as<ZoFlashElement>(1, 1)->setParameters(Color(0.0f, 0.0f, 1.0f), Color(1.0f), 30, 120);
         }},
        {"flash colour a", [&] { as<ZoFlashElement>(1, 1)->setColorA(Color(0.1f, 0.2f, 0.3f)); }},
        {"flash colour b", [&] { as<ZoFlashElement>(1, 1)->setColorB(Color(0.3f, 0.2f, 0.1f)); }},
        {"flash period", [&] { as<ZoFlashElement>(1, 1)->setPeriod(250); }},
        {"flash repeats", [&] { element(1, 1)->setRepeats(segment(), 2.0); }},
        {"flash size lock", [&] { element(1, 1)->setLockSizing(true); }},
        {"gradient start", [&] { element(1, 0)->setStartTime(50, segment()); }},
        {"gradient main", [&] { element(1, 0)->setMain(true); }},
        {"image all parameters", [&] {
             // Written over the values left by the single image edits above; the resets further
             // down start from what this call and the edits after it leave.
             as<ImgElement>(0, 2)->setParameters(false, false, false, true, false, 2.0f, 0.0f, 0.125f, 0.75f, 1.25f,
                                                 1.0f, 0.5f, 0.0f, false, 2500.0);
         }},
        {"image bottom offset", [&] { as<ImgElement>(0, 2)->setOffsetBottom(segment(), 0.375f); }},
        {"image transformations reset", [&] { as<ImgElement>(0, 2)->resetImageTransformations(); }},
        {"image colour reset", [&] { as<ImgElement>(0, 2)->resetImageColorAdjustments(); }},
        {"image frame rate reset", [&] { as<ImgElement>(0, 2)->resetFpsSettings(); }},
        {"image repeats", [&] { element(0, 2)->setRepeats(segment(), 3.0); }},
        {"image sizing reset", [&] { as<ImgElement>(0, 2)->resetSizing(); }},
        {"image original size alone", [&] { element(0, 2)->setKeepOrigSize(true); }},
        {"crossfade main", [&] { element(0, 1)->setMain(true); }},
        {"solid spacing", [&] { element(0, 0)->setSpacing(2.0); }},
    };

    // states[0] is the show before any edit and states[k] the show after k edits, so there is one
    // more state than there are edits.
    std::vector<std::string> states{describeTracks(*list)};
    for (const auto& [name, edit] : edits) {
        // Taken before the edit, as the current snapshot is a different one once the gesture has
        // been recorded.
        const std::set<const AbstractElement*> before = storedClones(history.getCurrentSnapshot());
        const int steps = history.getUndoCount();
        gesture(edit);
        states.push_back(describeTracks(*list));
        // The last state against the one before it. An edit without effect would make its undo and
        // redo pass without testing anything.
        ASSERT_NE(states.back(), states[states.size() - 2]) << name;
        // This stops the test instead of going on, because the walk below makes one undo per edit:
        // a missing or extra step would shift every later comparison.
        ASSERT_EQ(history.getUndoCount(), steps + 1) << name;
        // Only the edited element was copied; every other clone is the one of the step before.
        const std::set<const AbstractElement*> after = storedClones(history.getCurrentSnapshot());
        // Counts the addresses the previous step did not have. The show has ten elements, so after
        // one edit nine addresses should be known and one new.
        size_t fresh = 0;
        for (const AbstractElement* clone : after)
            fresh += before.count(clone) ? 0 : 1;
        EXPECT_EQ(fresh, 1u) << name;
        // With the total unchanged, one fresh clone means that one old clone was replaced, and
        // none was dropped or added.
        EXPECT_EQ(after.size(), before.size()) << name;
    }

    // Undoing edit k - 1 leads back to states[k - 1]; the first pass takes back the last edit. The
    // index is unsigned, so the loop stops at 0 and subtracts only inside the body.
    for (size_t k = edits.size(); k > 0; --k) {
        undo();
        EXPECT_EQ(describeTracks(*list), states[k - 1]) << "undo of " << edits[k - 1].first;
    }
    // No edit has been made since the undos, so every step is still there to redo: the first pass
    // applies edits[0] again and must give states[1].
    for (size_t k = 1; k <= edits.size(); ++k) {
        redo();
        EXPECT_EQ(describeTracks(*list), states[k]) << "redo of " << edits[k - 1].first;
    }
}

TEST_F(HistorySharingTest, UndoAndRedoKeepTheLiveElementsThatDidNotChange) {
    // Comparing these pointers compares objects, not values. Holding them also keeps a replaced
    // element alive, so its address cannot be reused by the copy that takes its place.
    const std::vector<AbstractElementRef> original = list->getElements(true);
    gesture([&] { as<ImgElement>(0, 2)->setContrast(0.5f); });
    const std::vector<AbstractElementRef> edited = list->getElements(true);
    const std::string editedState = describeTracks(*list);

    undo();
    std::vector<AbstractElementRef> restored = list->getElements(true);
    ASSERT_EQ(restored.size(), original.size());
    for (size_t i = 0; i < restored.size(); ++i) {
        if (restored[i]->isType(imageElement)) {
            // A copy of the stored state: the live picture element holds the edit.
            EXPECT_NE(restored[i], edited[i]);
            // 1.0 is the contrast from before the edit, which had set it to 0.5.
            EXPECT_EQ(as<ImgElement>(0, 2)->getContrast(), 1.0f);
        } else {
            EXPECT_EQ(restored[i], edited[i]) << fields(*restored[i]) << ": kept, with its preview";
        }
    }
    // The kept crossfades link to the restored picture, not to the one it replaced.
    EXPECT_EQ(as<CrossfadeElement>(0, 1)->getNextElement(), element(0, 2));
    // The other side is checked as well: the image lies between the two crossfades, as next of the
    // first and prev of the second.
    EXPECT_EQ(as<CrossfadeElement>(0, 3)->getPrevElement(), element(0, 2));

    redo();
    EXPECT_EQ(describeTracks(*list), editedState);
    // Fetched again because the redo may have replaced elements. The image is left out of the
    // loop, since its state is already covered by the text comparison and only the other nine must
    // be the same objects.
    restored = list->getElements(true);
    for (size_t i = 0; i < restored.size(); ++i)
        if (!restored[i]->isType(imageElement)) { EXPECT_EQ(restored[i], edited[i]); }

    // A kept element is the live one, never a stored clone: editing it leaves the steps alone.
    const auto storedSolid = [&] { return fields(*history.getCurrentSnapshot().groups[0].tracks[0].elements[0]); };
    const std::string stored = storedSolid();
    // Made directly, without telling the history. The stored text could change only if the live
    // solid and the stored clone were one object.
    as<ZoSolidElement>(0, 0)->setColor(Color(0.0f));
    EXPECT_EQ(storedSolid(), stored);
    EXPECT_NE(fields(*element(0, 0)), stored);
}

// Equal state versions let a step share a stored copy without comparing it, so every change
// of a value the state comparison reads must give a new version: a case here that changes the
// state and keeps the version is an edit that undo would lose.
TEST_F(HistorySharingTest, EveryChangeOfTheComparedStateGivesANewVersion) {
    // make builds an element that belongs to no lane, and change must alter something the state
    // comparison reads. The make functions also prepare whatever the change needs to have an
    // effect.
    struct Case {
        const char* name;
        std::function<AbstractElementRef()> make;
        std::function<void(AbstractElement&)> change;
    };
    const auto solid = [] { return placedAt(ZoSolidElement::getDefault()->clone(), 0, 400); };
    const auto flash = [] { return placedAt(ZoFlashElement::getDefault()->clone(), 0, 400); };
    const auto rainbow = [] { return placedAt(ZoRainbowElement::getDefault()->clone(), 0, 400); };
    const auto image = [&] {
        return placedAt(std::make_shared<ImgElement>(7, false, &list->getImages(), 1.0f, 0.0f), 0, 400);
    };
    // A single layer is enough here; it spans the same 0 to 400 as the group around it.
    const auto grouped = [&] {
        const std::vector<DeviceSegment> segments = list->getGroups(true).front()->getDeviceConfig().getSegments();
        std::vector<GroupLayer> layers{{segments.front(), placedAt(ZoDotsElement::getDefault()->clone(), 0, 400)}};
        return std::make_shared<GroupedElement>(layers, 0, 400, false);
    };
    // A cast to a reference throws on the wrong kind, so a case that pairs an image change with
    // another element fails instead of using a null pointer.
    const auto img = [](AbstractElement& e) -> ImgElement& { return dynamic_cast<ImgElement&>(e); };
    // A copy with twice the resolution plays the new device, while the segment in the live track
    // keeps its own value.
    DeviceSegment taller = segment();
    taller.resolution *= 2;

    // Some changes work only from a prepared state. Times placed as 400 to 0 give normalizeTimes
    // something to turn round, and commitChanges alters the state only where current values still
    // differ from the committed ones.
    const std::vector<Case> cases = {
        {"selection", solid, [](AbstractElement& e) { e.setSelected(true); }},
        {"main", solid, [](AbstractElement& e) { e.setMain(true); }},
        {"template override", solid, [](AbstractElement& e) { e.setTemplateOverride(true); }},
        {"scale", solid, [](AbstractElement& e) { e.setScale(3.0); }},
        {"spacing", solid, [](AbstractElement& e) { e.setSpacing(3.0); }},
        {"size lock", solid, [](AbstractElement& e) { e.setLockSizing(true); }},
        {"times", solid, [](AbstractElement& e) { e.setTimes(10, 500); }},
        {"start", solid, [&](AbstractElement& e) { e.setStartTime(100, segment()); }},
        {"end", solid, [&](AbstractElement& e) { e.setEndTime(300, segment()); }},
        {"move", solid, [](AbstractElement& e) { e.moveTo(900); }},
        {"reversed times put right", [&] { return placedAt(solid(), 400, 0); },
         [](AbstractElement& e) { e.normalizeTimes(); }},
        {"committed times", solid, [](AbstractElement& e) { e.commitChanges(); }},
        {"solid colour", solid,
         [](AbstractElement& e) { dynamic_cast<ZoSolidElement&>(e).setColor(Color(1.0f, 0.0f, 0.0f)); }},
        {"flash duty", flash, [](AbstractElement& e) { dynamic_cast<ZoFlashElement&>(e).setDuty(90); }},
        {"flash repeats", flash, [&](AbstractElement& e) { e.setRepeats(segment(), 7.0); }},
        {"flash column scale", [&] {
             // The scale of 7 is set beforehand so that columnScale has a different value to put
             // in its place.
             AbstractElementRef e = flash();
             e->setScale(7.0);
             return e;
         },
         [&](AbstractElement& e) { e.columnScale(segment()); }},
        {"rainbow period", rainbow, [](AbstractElement& e) { dynamic_cast<ZoRainbowElement&>(e).setPeriod(900); }},
        {"crossfade limit", [] { return placedAt(std::make_shared<CrossfadeElement>(), 0, 400); },
         [](AbstractElement& e) { dynamic_cast<CrossfadeElement&>(e).setHardLimit(20.0); }},
        {"crossfade committed limit", [] {
             // The limit is set but not committed, so that commitChanges finds a pending limit and
             // not just pending times.
             auto e = std::make_shared<CrossfadeElement>();
             e->setHardLimit(20.0);
             return placedAt(e, 0, 400);
         },
         [](AbstractElement& e) { e.commitChanges(); }},
        {"image picture", image, [&](AbstractElement& e) { img(e).setImage(&list->getImages(), 8); }},
        {"image hue", image, [&](AbstractElement& e) { img(e).setHueShift(0.5f); }},
        {"image size lock", image, [&](AbstractElement& e) { img(e).setLockSizing(true, segment()); }},
        {"image repeats", image, [&](AbstractElement& e) { e.setRepeats(segment(), 5.0); }},
        {"image original size on a new device", [&] {
             // Keeping the original size is switched on first, because the case is about an image
             // in that mode meeting a segment of another resolution.
             AbstractElementRef e = image();
             img(*e).setKeepOrigSize(true, segment());
             return e;
         },
         [&](AbstractElement& e) { e.onDeviceSegmentChanged(segment(), taller); }},
        {"image committed parameters", [&] {
             AbstractElementRef e = image();
             img(*e).setContrast(2.0f);
             return e;
         },
         [](AbstractElement& e) { e.commitChanges(); }},
        {"grouped layout after new times", [&] {
             // The group grows from 400 to 1300 before the copy is taken. Its new times are thus
             // in both elements, and the difference found later comes from updateLayout alone.
             AbstractElementRef e = grouped();
             e->setTimes(0, 1300);
             return e;
         },
         [](AbstractElement& e) { dynamic_cast<GroupedElement&>(e).updateLayout(); }},
    };
    for (const Case& c : cases) {
        const AbstractElementRef element = c.make();
        // The copy is taken after the preparation and before the change, so it holds the old state
        // and the old version to compare with.
        const AbstractElementRef copy = element->clone();
        ASSERT_NE(element->getStateVersion(), 0u) << c.name;
        ASSERT_EQ(copy->getStateVersion(), element->getStateVersion()) << c.name << ": a copy keeps the version";
        c.change(*element);
        // Guards the check after it: if the states were still equal, a new version would prove
        // nothing about the change.
        EXPECT_FALSE(element->hasSameState(*copy)) << c.name << ": the case changes nothing";
        EXPECT_NE(element->getStateVersion(), copy->getStateVersion()) << c.name;
    }
}

TEST_F(HistorySharingTest, AnElementFoundEqualTakesTheStoredVersion) {
    // Both clones start with the default's version, as a copy keeps it, and get versions of their
    // own when their times are set. They are equal in every value but not in version, which is the
    // situation needed here.
    const AbstractElementRef live = placedAt(ZoSolidElement::getDefault()->clone(), 0, 400);
    const AbstractElementRef stored = placedAt(ZoSolidElement::getDefault()->clone(), 0, 400);
    ASSERT_NE(live->getStateVersion(), stored->getStateVersion());
    EXPECT_TRUE(live->matchState(*stored));
    // From now on the two can be recognised as equal by version alone, without comparing their
    // values again.
    EXPECT_EQ(live->getStateVersion(), stored->getStateVersion());

    const uint64_t version = live->getStateVersion();
    // It differs only in its end, 500 against 400. A failed match must leave the version alone, or
    // the element would pass for a state it does not have.
    const AbstractElementRef other = placedAt(ZoSolidElement::getDefault()->clone(), 0, 500);
    EXPECT_FALSE(live->matchState(*other));
    EXPECT_EQ(live->getStateVersion(), version);
}

// Undo brings back the element's state and its version with it; an edit after the undo must
// still make a step of its own and restore exactly.
TEST_F(HistorySharingTest, AnEditAfterAnUndoOfTheSameElementIsKept) {
    const std::string original = describeTracks(*list);
    gesture([&] { as<ZoSolidElement>(0, 0)->setColor(Color(1.0f, 0.0f, 0.0f)); });
    const std::string red = describeTracks(*list);
    undo();
    ASSERT_EQ(describeTracks(*list), original);
    // The element now carries the version the undo brought back. Green needs a version different
    // from that one and also from red's: if it got red's number again, two different states would
    // pass for the same.
    gesture([&] { as<ZoSolidElement>(0, 0)->setColor(Color(0.0f, 1.0f, 0.0f)); });
    const std::string green = describeTracks(*list);
    ASSERT_NE(green, original);
    undo();
    EXPECT_EQ(describeTracks(*list), original);
    // The edit after the undo took the place of the red step, so redo must lead to green.
    redo();
    EXPECT_EQ(describeTracks(*list), green);
    EXPECT_NE(describeTracks(*list), red);
}

} // namespace
