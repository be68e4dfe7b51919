// The context menus of the composition, driven by the pointer through the composition and the
// open menu: which menu a right-button release opens where and what it selects first, and the
// commands run by clicking the menu rows, each one undo step that undoes and redoes exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ContextMenuTestSupport.h"
#include "UiGlTest.h"
#include "core/EventCodes.h"
#include "effects/ImgElement.h"
#include "effects/ZoSolidElement.h"
#include "platform/LogCaptureSink.h"
#include "support/GlDrawEnvironment.h"
#include "timeline/TrackRightClicking.h"

using namespace gm;
using namespace timelinetest;

namespace {

const std::vector<std::string> trackMenuRows = {"Change device", "-", "Delete", "Duplicate"};
const std::vector<std::string> deviceMenuRows = {"ZO Device", "ZO2 Device", "Tesk Device", "Kiro Poi", "Kiro Hoop", "-",
                                                 DeviceConfig::getTypeName(DeviceConfig::TYPE_ZO2_CUSTOM)};
const std::vector<std::string> elementMenuRows = {"Select same", "Delete"};

class RightClickTest : public ContextMenuTest {
protected:
    // Three groups of one lane named G0..G2; each lane: red 30000-34000, red 40000-44000 and
    // red 70000-72000 (after the visible window).
    void makeGroups() { makeShow(3, 1, {{30000, 34000}, {40000, 44000}, {70000, 72000}}); }

    TrackGroupRef group(int i) const { return list->getGroups(false).at(size_t(i)); }
    glm::vec2 headerAt(int i) const {
        const Rectf& r = group(i)->getHandle()->getRect();
        return {r.x1 + 10.0f, r.y1 + 7.0f};
    }
    glm::vec2 elementAt(int row, int ms) const { return {xAt(ms), laneY(row)}; }
    // A point of the view that no lane and no header covers.
    glm::vec2 emptySpot() const {
        for (float y = view.y1 + 1.0f; y < view.y2; y += 1.0f) {
            const glm::vec2 p(600.0f, y);
            if (!list->isInsideTracks(p) && !list->isOverHandle(p)) return p;
        }
        ADD_FAILURE() << "no empty spot in the view";
        return {};
    }
    // Group names, * selected, ! active.
    std::string groupsState() const {
        std::string s;
        for (const TrackGroupRef& g : list->getGroups(false))
            s += (s.empty() ? "" : " ") + g->getName() + (g->isSelected() ? "*" : "") + (g->isActive() ? "!" : "");
        return s;
    }
    std::vector<std::string> openRows() const {
        std::shared_ptr<Menu> open = Menu::getOpenMenu();
        return open ? labelsOf(*open) : std::vector<std::string>{};
    }
};

} // namespace

TEST_F(RightClickTest, TheCompositionDispatchesToTheContextMenuManagerFirst) {
    EXPECT_NE(std::dynamic_pointer_cast<TrackRightClicking>(composition->getManager(ManagerSlot::trackRightClicking)),
              nullptr);
}

TEST_F(RightClickTest, WhichMenuOpensWhereAndWhatItSelectsFirst) {
    struct Case {
        const char* what;
        bool right;
        // 0 selected header, 1 unselected header, 2 empty spot, 3 unselected element, 4 selected element,
        // 5 a lane between elements
        int target;
        std::vector<std::string> rows;
        std::string groups;   // after the click
        std::string elements; // after the click
    };
    const Case cases[] = {
        {"header of a selected group of a multiple selection", true, 0, trackMenuRows, "G0* G1*! G2", ""},
        // Deselecting the groups deselects their elements too.
        {"header of an unselected group", true, 1, trackMenuRows, "G0 G1 G2*!",
         "0: 30000-34000 40000-44000 70000-72000\n1: 30000-34000 40000-44000 70000-72000\n2: 30000-34000 "
         "40000-44000 70000-72000\n"},
        {"empty spot", true, 2, deviceMenuRows, "", ""},
        {"unselected element", true, 3, elementMenuRows, "",
         "0: 30000-34000 40000-44000 70000-72000\n1: 30000-34000 40000-44000*! 70000-72000\n2: 30000-34000 "
         "40000-44000 70000-72000\n"},
        // Still the three selected, the clicked one now the main element.
        {"selected element of a multiple selection", true, 4, elementMenuRows, "G0*! G1* G2",
         "0: 30000-34000* 40000-44000*! 70000-72000\n1: 30000-34000 40000-44000 70000-72000\n2: 30000-34000* "
         "40000-44000 70000-72000\n"},
        {"empty part of a lane", true, 5, {}, "", ""},
        {"left release on a header", false, 0, {}, "", ""},
        {"left release on an empty spot", false, 2, {}, "", ""},
        {"left release on an element", false, 3, {}, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Menu::closeOpenMenu();
        list->clearGroups();
        makeGroups();
        // Elements 30000 and 40000 of lane 0 and 30000 of lane 2 selected, 30000 of lane 0 the main
        // one; groups G0 and G1 selected, G1 active.
        list->deselectAllGroups();
        list->activateGroup(group(0), true);
        group(1)->setSelected(true);
        list->activateGroup(group(1), false);
        for (const AbstractElementRef& e : {lane(0)->getElements()[0], lane(0)->getElements()[1], lane(2)->getElements()[0]})
            e->setSelected(true);
        lane(0)->getElements()[0]->setMain(true);
        ASSERT_EQ(groupsState(), "G0* G1*! G2");
        ASSERT_EQ(lanes(), "0: 30000-34000*! 40000-44000* 70000-72000\n1: 30000-34000 40000-44000 70000-72000\n"
                           "2: 30000-34000* 40000-44000 70000-72000\n");
        const std::string groupsBefore = groupsState();
        const std::string elementsBefore = lanes();

        glm::vec2 at;
        switch (c.target) {
        case 0: at = headerAt(1); break;
        case 1: at = headerAt(2); break;
        case 2: at = emptySpot(); break;
        case 3: at = elementAt(1, 42000); break;
        case 5: at = elementAt(1, 55000); break;
        default: at = elementAt(0, 42000); break;
        }
        clickWith(at, c.right);
        EXPECT_EQ(openRows(), c.rows);
        if (!c.rows.empty()) {
            EXPECT_EQ(Menu::getOpenMenu()->getRect().getUpperLeft(), glm::vec2(glm::ivec2(at)));
        }
        // What a left click selects is the other managers' business.
        if (!c.right) continue;
        EXPECT_EQ(groupsState(), c.groups.empty() ? groupsBefore : c.groups);
        EXPECT_EQ(lanes(), c.elements.empty() ? elementsBefore : c.elements);
    }
}

TEST_F(RightClickTest, AnEmptyViewAsksTheToolBarForItsMenuAndOpensNone) {
    history.setup(list);
    drainEvents();
    rightClick({500.0f, 200.0f});
    EXPECT_FALSE(Menu::isAnyMenuOpen());
    EXPECT_EQ(countEvents(EventCode::openNewTrackMenu), 1);
    drainEvents();
    // A left release asks for nothing.
    leftClick({500.0f, 200.0f});
    EXPECT_EQ(countEvents(EventCode::openNewTrackMenu), 0);
}

TEST_F(RightClickTest, DeleteAndDuplicateWorkOnTheWholeSelection) {
    struct Case {
        const char* row;
        std::string after;
    };
    const Case cases[] = {
        {"Delete", "G1"},
        // The copies come after their originals and end selected; none is active.
        {"Duplicate", "G0 G0* G1 G2 G2*"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        list->clearGroups();
        makeGroups();
        list->activateGroup(group(0), true);
        group(2)->setSelected(true);
        // Noted like the clicks that made it, so that the step below is the command alone.
        history.noteChanges();
        frame();
        rightClick(headerAt(2));
        ASSERT_EQ(groupsState(), "G0* G1 G2*!") << "the selection stays";
        history.noteChanges();
        frame();
        const int steps = history.getUndoCount();
        const std::string opened = groupsState();
        ASSERT_TRUE(choose({c.row}));
        EXPECT_FALSE(Menu::isAnyMenuOpen());
        EXPECT_EQ(groupsState(), c.after);
        // The command's undo brings back the group the right click made active; the step before
        // it, the group that was active before the click.
        EXPECT_EQ(history.getUndoCount(), steps + 2);
        undo();
        EXPECT_EQ(groupsState(), opened) << "undo";
        redo();
        EXPECT_EQ(groupsState(), c.after) << "redo";
        undo();
        EXPECT_EQ(groupsState(), opened) << "undo again";
        undo();
        EXPECT_EQ(groupsState(), "G0*! G1 G2*") << "the click's own step";
    }
}

TEST_F(RightClickTest, ChangeDeviceFromTheTrackMenuFlipsOnlyFrom10To11) {
    struct Case {
        DeviceTypeId from, to;
        bool flips;
    };
    for (const Case& c : {Case{10, 11, true}, Case{11, 10, false}}) {
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
        list->clearGroups();
        TrackGroupRef g = list->addGroup(DeviceConfig(c.from), "D");
        for (const TrackRef& l : g->getTracks()) {
            auto image = std::make_shared<ImgElement>();
            image->setTimes(30000, 34000);
            l->addElement(image, false);
        }
        list->relayout();
        list->layout();
        composition->show();
        list->deselectAllGroups();
        history.setup(list);
        drainEvents();
        auto flips = [this] {
            std::string s = std::to_string(list->getGroups(false).front()->getDeviceConfig().getType()) + ":";
            for (const TrackRef& l : list->getGroups(false).front()->getTracks())
                for (const AbstractElementRef& e : l->getElements())
                    s += static_cast<ImgElement*>(e.get())->getFlipY() ? "v" : "-";
            return s;
        };
        rightClick(headerAt(0));
        ASSERT_EQ(openRows(), trackMenuRows);
        history.noteChanges();
        frame();
        const int steps = history.getUndoCount();
        const std::string before = flips();
        platform::LogCaptureSink::Scope log;
        ASSERT_TRUE(choose({"Change device", "ZO2 Device", DeviceConfig::getTypeName(c.to)}));
        const std::string after = flips();
        EXPECT_EQ(after.substr(0, after.find(':')), std::to_string(c.to));
        EXPECT_EQ(after.back() == 'v', c.flips) << after;
        EXPECT_EQ(after.find('v') == after.size() - 1, c.flips) << "only the last lane";
        EXPECT_EQ(log->count("MENU CALLBACK"), 1u);
        EXPECT_EQ(log->count("FLIP TRACKS"), c.flips ? 1u : 0u);
        expectOneStep(steps, before, after, flips);
    }
}

TEST_F(RightClickTest, TheNewTrackMenuOfTheEmptySpotAddsAnActiveGroup) {
    makeGroups();
    list->activateGroup(group(0), true);
    history.noteChanges();
    frame();
    rightClick(emptySpot());
    ASSERT_EQ(openRows(), deviceMenuRows);
    const int steps = history.getUndoCount();
    const std::string before = groupsState();
    ASSERT_TRUE(choose({"Kiro Poi", DeviceConfig::getTypeName(72)}));
    ASSERT_EQ(list->getGroupsSize(), 4u);
    EXPECT_EQ(list->getGroups(false).back()->getDeviceConfig().getType(), 72);
    const std::string after = groupsState();
    EXPECT_EQ(after.substr(0, 9), "G0 G1 G2 ") << "the others deselected";
    EXPECT_EQ(after.substr(after.size() - 2), "*!") << "the new group selected and active";
    expectOneStep(steps, before, after, [this] { return groupsState(); });
}

TEST_F(RightClickTest, SelectSameSelectsOnlyTheSameElementsInTheVisibleWindow) {
    makeGroups();
    // A blue element on lane 1 is not the same as the red ones.
    auto blue = std::make_shared<ZoSolidElement>(Color(0.0f, 0.0f, 1.0f));
    blue->setTimes(50000, 52000);
    lane(1)->addElement(blue, false);
    list->relayout();
    list->layout();
    // The red element after the visible window starts selected: it must end deselected.
    lane(2)->getElements()[2]->setSelected(true);
    history.noteChanges();
    frame();
    rightClick(elementAt(1, 32000));
    ASSERT_EQ(openRows(), elementMenuRows);
    history.noteChanges();
    frame();
    const int steps = history.getUndoCount();
    ASSERT_TRUE(choose({"Select same"}));
    const std::string expected = "0: 30000-34000* 40000-44000* 70000-72000\n"
                                 "1: 30000-34000*! 40000-44000* 50000-52000 70000-72000\n"
                                 "2: 30000-34000* 40000-44000* 70000-72000\n";
    EXPECT_EQ(lanes(), expected);
    // A selection, like a click on an element: no undo step of its own.
    EXPECT_EQ(history.getUndoCount(), steps);
}

TEST_F(RightClickTest, DeleteInTheElementMenuDeletesTheSelectionThroughTheEventQueue) {
    makeGroups();
    lane(0)->getElements()[0]->setSelected(true);
    history.noteChanges();
    frame();
    rightClick(elementAt(2, 42000));
    ASSERT_EQ(openRows(), elementMenuRows);
    history.noteChanges();
    frame();
    const std::string before = times();
    const int steps = history.getUndoCount();
    // The row posts the code; the list deletes in its next update.
    std::shared_ptr<AbstractMenuItem> row = rowOf(*Menu::getOpenMenu(), "Delete");
    ASSERT_NE(row, nullptr);
    pointTo(centreOf(*row));
    platform::MouseEvent d = press(centreOf(*row).x, centreOf(*row).y);
    Menu::getOpenMenu()->mouseDown(d);
    platform::MouseEvent u = release(centreOf(*row).x, centreOf(*row).y);
    Menu::getOpenMenu()->mouseUp(u);
    EXPECT_EQ(countEvents(EventCode::deleteElements), 1);
    EXPECT_EQ(times(), before) << "nothing deleted before the list's update";
    history.noteChanges();
    frame();
    EXPECT_EQ(times(), "30000-34000 40000-44000 70000-72000 | 30000-34000 40000-44000 70000-72000 | "
                       "30000-34000 70000-72000 | ");
    const std::string deleted = times();
    expectOneStep(steps, before, deleted, [this] { return times(); });
}

TEST_F(RightClickTest, AnUndoRightAfterTheMenusDeleteBringsBackTheDeletedElementOnly) {
    makeGroups();
    // An earlier edit that must survive the undo of the deletion.
    lane(1)->addElement(solid(50000, 52000), false);
    history.noteChanges();
    frame();
    const int steps = history.getUndoCount();
    rightClick(elementAt(2, 42000));
    ASSERT_EQ(openRows(), elementMenuRows);
    const std::string before = times();
    ASSERT_TRUE(choose({"Delete"}));
    frame();
    const std::string deleted = times();
    ASSERT_NE(deleted, before);
    // Ctrl+Z before any other release.
    undo();
    EXPECT_EQ(times(), before);
    redo();
    EXPECT_EQ(times(), deleted);
    EXPECT_EQ(history.getUndoCount(), steps + 2) << "the selection by the right click, then the deletion";
}

namespace {

class RightClickGlTest : public RightClickTest {
protected:
    void SetUp() override { lwtest::useInstalledGlDrawBackend(); }
    void TearDown() override { lwtest::unwindDrawStack(); }
};

// The brightest channel over the rect's pixels.
int brightest(const platform::Surface8u& shot, const Rectf& r) {
    int most = 0;
    for (int y = int(r.y1) + 1; y < int(r.y2); ++y)
        for (int x = int(r.x1) + 1; x < int(r.x2); ++x) {
            const lwtest::Rgba p = lwtest::pixelAt(shot, x, y);
            most = std::max({most, p.r, p.g, p.b});
        }
    return most;
}

} // namespace

TEST_F(RightClickGlTest, TheTrackMenuAndItsDeviceRowsAreDrawnAtThePointer) {
    makeGroups();
    const glm::vec2 at = headerAt(1);
    rightClick(at);
    std::shared_ptr<Menu> menu = Menu::getOpenMenu();
    ASSERT_NE(menu, nullptr);
    // Open "Change device", then the ZO2 family.
    pointTo(centreOf(*rowOf(*menu, "Change device")));
    std::shared_ptr<Menu> change = rowOf(*menu, "Change device")->getSubmenu();
    ASSERT_TRUE(menu->hasOpenSubmenu());
    pointTo(centreOf(*rowOf(*change, "ZO2 Device")));
    std::shared_ptr<Menu> family = rowOf(*change, "ZO2 Device")->getSubmenu();
    ASSERT_TRUE(change->hasOpenSubmenu());

    lwtest::Screen screen(1016, 500);
    const platform::Surface8u shot = screen.frame([&] { menu->draw(); });
    const AbstractMenuItem& deleteRow = *rowOf(*menu, "Delete");
    const AbstractMenuItem& changeRow = *rowOf(*menu, "Change device");
    // The menu's upper-left corner at the pointer, its background dark grey, the row under the
    // pointer's way in the hover blue, the labels white.
    EXPECT_TRUE(lwtest::pixelNear(shot, int(at.x) + 2, int(at.y) + 1, {26, 26, 26, 255}, 2));
    EXPECT_TRUE(lwtest::pixelNear(shot, int(at.x) - 2, int(at.y) - 2, {0, 0, 0, 255}, 1)) << "nothing above-left";
    EXPECT_TRUE(lwtest::pixelNear(shot, int(deleteRow.rect.x2) - 4, int(deleteRow.rect.y1) + 3, {26, 26, 26, 255}, 2));
    EXPECT_TRUE(lwtest::pixelNear(shot, int(changeRow.rect.x1) + 4, int(changeRow.rect.y1) + 3, {0, 122, 203, 255}, 2));
    EXPECT_GT(brightest(shot, deleteRow.rect), 200) << "the label";
    // Each device row shows its LED count in the icon column, in grey: not white, not background.
    for (const auto& row : family->getItems()) {
        ASSERT_NE(row->icon, nullptr);
        const float column = family->getIconColumnWidth();
        const Rectf iconArea(row->rect.x1, row->rect.y1, row->rect.x1 + column, row->rect.y2);
        if (row->hovered) continue;
        const int most = brightest(shot, iconArea);
        EXPECT_GT(most, 80) << row->label.getText();
        EXPECT_LT(most, 160) << row->label.getText();
    }
}
