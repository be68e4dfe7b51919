// The managers' common interface: key callbacks, Escape and the editing filters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TimelineTestSupport.h"
#include "timeline/EditingElementsManager.h"
#include "timeline/TrackEventManager.h"

using namespace gm;
using namespace timelinetest;
using platform::Mod::Alt;
using platform::Mod::Cmd;
using platform::Mod::Shift;

namespace {

// A manager with a gesture that Escape can cancel, and shortcuts registered as a subclass does.
class GestureManager : public TrackEventManager {
public:
    explicit GestureManager(std::shared_ptr<TrackList> list) : TrackEventManager(std::move(list)) {}
    // The name is captured by value, since the temporary string a test passes is gone once add
    // returns, while the callback runs later from keyDown.
    void add(const KeyShortcut& shortcut, const std::string& name) {
        addKeyCallback(shortcut, [this, name] { log.push_back(name); });
    }
    // Logs even when nothing runs, so a test can see that it was called. The result tells whether
    // a gesture ended; clearing the flag makes a second call return false.
    bool cancel() override {
        log.push_back("cancel");
        const bool had = running;
        running = false;
        return had;
    }
    bool running = false;
    std::vector<std::string> log;
};

// A test fills edited directly, and the track list's questions and drawing reach it through the
// two overrides. No mouse gesture is needed to put elements under editing.
class Editing : public EditingElementsManager {
public:
    explicit Editing(std::shared_ptr<TrackList> list) : EditingElementsManager(std::move(list)) {}
    std::vector<AbstractElementRef> editedElements() override { return edited; }
    void drawEdited() override { ++drawn; }
    std::vector<AbstractElementRef> edited;
    int drawn = 0;
};

class TrackEventManagerTest : public TimelineGlobals {
protected:
    // The list is given the addresses of area and view, so both rectangles must outlive it.
    // Declaring list after them ensures that: it is initialised last and released first.
    TrackEventManagerTest() { list->setup(&area, &view); }
    Rectf area{0, 0, 1000, 400}, view{0, 0, 1000, 400};
    std::shared_ptr<TrackList> list = std::make_shared<TrackList>();
};

// The shortcut is written as modifiers, key and an optional byChar flag. The event comes from
// key(), which takes the key code, the modifiers and the typed character, so key('x', 0, 'd') is
// the x key typing a d.
struct KeyCase {
    const char* what;
    KeyShortcut shortcut;
    platform::KeyEvent event;
    bool runs;
};

} // namespace

TEST_F(TrackEventManagerTest, KeyCallbacksMatchKeyAndExactModifiers) {
    const KeyCase cases[] = {
        {"code, no modifiers", {0, 'c'}, key('c'), true},
        {"code with Shift does not match a plain shortcut", {0, 'c'}, key('c', Shift), false},
        {"Cmd matches Cmd", {Cmd, 'c'}, key('c', Cmd), true},
        {"Cmd does not match Cmd+Shift", {Cmd, 'c'}, key('c', Cmd | Shift), false},
        {"byChar d matches typed d", {0, 'd', true}, key('x', 0, 'd'), true},
        {"byChar d matches typed D", {Shift, 'd', true}, key('d', Shift, 'D'), true},
        {"code shortcut ignores the typed character", {0, 'd'}, key('x', 0, 'd'), false},
        {"key 0 never matches", {0, 0}, key(0, 0, 0), false},
        {"Alt+c is not c", {0, 'c'}, key('c', Alt), false},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new manager for each case keeps the callbacks and the log of earlier cases out of this
        // one.
        GestureManager m(list);
        m.add(c.shortcut, "hit");
        platform::KeyEvent e = c.event;
        m.keyDown(e);
        // The log is tested for emptiness first because front() on an empty vector is undefined.
        EXPECT_EQ(!m.log.empty() && m.log.front() == "hit", c.runs);
        EXPECT_FALSE(e.isHandled()) << "key callbacks never mark the key handled";
    }
}

TEST_F(TrackEventManagerTest, EveryMatchingCallbackRunsInRegistrationOrder) {
    GestureManager m(list);
    m.add({Cmd, 'v'}, "first");
    // Must stay silent for Cmd+v: modifiers are compared exactly, so a shortcut without any is not
    // a fallback for one with Cmd.
    m.add({0, 'v'}, "plain");
    m.add({Cmd, 'v'}, "second");
    platform::KeyEvent e = key('v', Cmd);
    m.keyDown(e);
    EXPECT_EQ(m.log, (std::vector<std::string>{"first", "second"}));
}

TEST_F(TrackEventManagerTest, HandledKeyRunsNoCallbackAndNoCancel) {
    GestureManager m(list);
    m.running = true;
    m.add({0, platform::Key::Escape}, "escape");
    platform::KeyEvent e = key(platform::Key::Escape);
    // An event that an earlier receiver has marked handled must pass without effect. If cancel ran
    // all the same, it would clear running and add to the log.
    e.setHandled();
    m.keyDown(e);
    EXPECT_TRUE(m.log.empty());
    EXPECT_TRUE(m.running);
}

TEST_F(TrackEventManagerTest, EscapeRunsItsCallbacksThenCancelsAndIsHandledOnlyWhenAGestureEnded) {
    // Both runs log the same two calls, so the handled flag can only come from what cancel
    // returns: true with a gesture running, false without.
    for (bool running : {true, false}) {
        GestureManager m(list);
        m.running = running;
        m.add({0, platform::Key::Escape}, "escape");
        platform::KeyEvent e = key(platform::Key::Escape);
        m.keyDown(e);
        EXPECT_EQ(m.log, (std::vector<std::string>{"escape", "cancel"}));
        EXPECT_EQ(e.isHandled(), running);
    }
}

TEST_F(TrackEventManagerTest, InactiveEditingManagerLeavesTheTrackListsAnswersAlone) {
    TrackGroupRef group = list->addGroup(DeviceConfig(136), "A");
    const TrackRef lane = group->getTracks().front();
    AbstractElementRef stored = solid(1000, 3000);
    lane->addElement(stored, false);
    list->selectElement(stored);
    Editing m(list);
    m.edited = {solid(5000, 5500)};
    // The main flag would make this element win if the manager's filters applied. The manager was
    // never set active, so the list still reports the selected element: 3000 - 1000 = 2000 long,
    // starting at 1000.
    m.edited.front()->setMain(true);
    EXPECT_EQ(list->getMainElement(), stored);
    EXPECT_EQ(list->getFilteredDuration(), 2000);
    EXPECT_EQ(list->getFilteredStartTime(), 1000);
}

TEST_F(TrackEventManagerTest, ActiveEditingManagerShowsItsEditedElements) {
    TrackGroupRef group = list->addGroup(DeviceConfig(136), "A");
    AbstractElementRef stored = solid(1000, 3000);
    group->getTracks().front()->addElement(stored, false);
    list->selectElement(stored);
    Editing m(list);
    m.setActive(true);

    // Held reversed by the gesture: the duration still comes out positive.
    AbstractElementRef ghost = solid(0, 0);
    // Start 7000 lies after end 6000, as when an edge is dragged past the other. The filtered
    // duration is still 1000, not -1000.
    ghost->setTimes(7000, 6000);
    ghost->setMain(true);
    AbstractElementRef other = solid(4000, 4500);
    m.edited = {other, ghost};
    EXPECT_EQ(list->getMainElement(), ghost);
    EXPECT_EQ(list->getFilteredDuration(), 1000);
    // The start is the earliest among the edited elements: 4000 from other, ahead of both ends of
    // the ghost. The stored element's 1000 no longer counts.
    EXPECT_EQ(list->getFilteredStartTime(), 4000);

    // Without a main flag among them the main element and duration stay, the start moves.
    ghost->setMain(false);
    EXPECT_EQ(list->getMainElement(), stored);
    EXPECT_EQ(list->getFilteredDuration(), 2000);
    EXPECT_EQ(list->getFilteredStartTime(), 4000);

    // With nothing edited, an active manager changes nothing either, and the stored start of 1000
    // is back.
    m.edited.clear();
    EXPECT_EQ(list->getFilteredStartTime(), 1000);
}

TEST_F(TrackEventManagerTest, EditedElementsAreDrawnInsideTheTrackListsDrawing) {
    list->addGroup(DeviceConfig(136), "A");
    Editing m(list);
    list->draw();
    // The manager was never set active, so its drawing does not depend on the active state as the
    // filters do.
    EXPECT_EQ(m.drawn, 1);
}

TEST_F(TrackEventManagerTest, AGoneManagersFiltersAndDrawingDoNothing) {
    TrackGroupRef group = list->addGroup(DeviceConfig(136), "A");
    AbstractElementRef stored = solid(1000, 3000);
    group->getTracks().front()->addElement(stored, false);
    list->selectElement(stored);
    {
        // The inner scope destroys the manager while the list lives on. Whatever the manager
        // registered with the list must then have no effect, or the calls below would reach a dead
        // object.
        Editing m(list);
        m.setActive(true);
        m.edited = {solid(5000, 5100)};
        m.edited.front()->setMain(true);
    }
    EXPECT_EQ(list->getMainElement(), stored);
    // Nothing is checked afterwards: the test passes if the call returns without touching the
    // destroyed manager.
    list->draw();
}
