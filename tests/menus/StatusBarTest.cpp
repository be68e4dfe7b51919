/*
 * Drives the status bar on a real track list and preview: its counts, mode and OSC labels, the
 * start and end mark fields, and the button and menu that choose a view. A test changes the model
 * or a global, runs a frame where the bar takes its values during one, and reads back texts,
 * rectangles or drawn pixels. Views are stored in the track list, and the bar, its menu and the
 * digit keys all set the same active filter there. Marks, view mode, OSC flag and status messages
 * are globals, so the fixture clears them around each test. Undo steps are counted through the
 * event queue, which has to be free of older events first.
 */
#include <memory>
#include <string>
#include <vector>

#include "BarsTestSupport.h"
#include "app/Keyboard.h"
#include "app/StatusBar.h"
#include "core/Actions.h"
#include "core/EventCodes.h"
#include "core/Globals.h"
#include "core/StatusMessages.h"
#include "effects/ZoSolidElement.h"
#include "model/PreviewSettings.h"
#include "model/TrackList.h"
#include "preview/Preview.h"
#include "widgets/Dropdown.h"
#include "widgets/PlusIcon.h"
#include "widgets/SimpleText.h"
#include "widgets/TextArrayTime.h"
#include "widgets/TextDrawable.h"
#include "widgets/TextureIcon.h"

using namespace gm;
using namespace barstest;

namespace {

class StatusBarTest : public BarsTest {
protected:
    void SetUp() override {
        BarsTest::SetUp();
        resetGlobals();
        trackList->setup(&tracksArea, &timelineView);
        // The preview comes first because the bar takes it as an argument.
        previewWindow = makeWindow(previewRect);
        preview = std::make_shared<Preview>(previewWindow->getContentRect(), previewWindow->getViewRect(), trackList,
                                            previewSettings);
        previewWindow->addContent(preview);
        window = makeWindow(barRect);
        statusBar = std::make_shared<StatusBar>(window->getContentRect(), window->getViewRect(), trackList, preview,
                                                nullptr);
        window->addContent(statusBar);
        frame();
        // The first frame and the setup may have posted events; tests that compare posted codes
        // need an empty queue.
        drainEvents();
    }
    void TearDown() override {
        BarsTest::TearDown();
        statusBar.reset();
        window.reset();
        resetGlobals();
        // The messages are shared under this mutex, so even the clean-up takes it; the lock lasts
        // to the end of the function.
        std::lock_guard<std::mutex> lock(statusMessagesMutex);
        statusMessages.clear();
    }
    // Globals outlive a test, so this runs in SetUp and again in TearDown, leaving nothing for the
    // next test in the same process.
    static void resetGlobals() {
        trackViewMode = 0;
        oscEnabled = false;
        startMark = endMark = timeCursor = 0;
    }
    // The preview's window is left out, so the base class is given the bar's window alone.
    std::vector<Window*> windows() override { return {window.get()}; }

    TrackGroupRef addGroup(const std::string& name, int elements) {
        TrackGroupRef group = trackList->addGroup(DeviceConfig(136), name);
        for (int i = 0; i < elements; ++i) {
            auto element = std::make_shared<ZoSolidElement>(Color(1, 0, 0));
            // Each element lasts 500 and starts 1000 after the one before, so none overlap on the
            // shared first track: the third runs from 2000 to 2500.
            element->setTimes(i * 1000, i * 1000 + 500);
            group->getTracks().front()->addElement(element, false);
        }
        return group;
    }
    TrackFilter* addView(const std::string& name, const std::vector<TrackGroupRef>& groups) {
        TrackFilter view;
        view.name = name;
        view.groups = groups;
        // The result points at the list's stored entry, not at the local view, and is what
        // getFilter() is compared with. Tests keep it while adding further views, so stored
        // entries must not move.
        TrackFilter* stored = trackList->addFilter(view);
        trackList->updateFilterIndices();
        // The model is changed directly here, so listeners have to be told; the indices are
        // brought up to date first, for them to read.
        trackListChangedAction.invoke();
        return stored;
    }
    std::shared_ptr<Menu> viewMenu() { return statusBar->getViewButton()->getList(); }
    // Opens the view menu with a click on the button.
    std::shared_ptr<Menu> openViewMenu() {
        click(centre(statusBar->getViewButton()->getButtonRow()->rect));
        EXPECT_EQ(Menu::getOpenMenu(), statusBar->getViewButton());
        return viewMenu();
    }
    static std::shared_ptr<AbstractMenuItem> row(const std::shared_ptr<Menu>& menu, const std::string& label) {
        // The first row with the label wins. When there is none the test is marked as failed and
        // null comes back.
        for (const auto& r : menu->getItems())
            if (r->label.getText() == label) return r;
        ADD_FAILURE() << "no row " << label;
        return nullptr;
    }
    static std::string rightText(const AbstractMenuItem& r) {
        // The right side may hold an icon or nothing; the cast then gives null and the text is
        // empty.
        auto* text = dynamic_cast<TextDrawable*>(r.rightDrawable.get());
        return text ? text->getLabel().getText() : "";
    }
    std::string buttonText() const { return statusBar->getViewButton()->getButtonRow()->label.getText(); }
    std::string buttonCount() const { return rightText(*statusBar->getViewButton()->getButtonRow()); }

    // These rectangles are declared before the track list, which is given their addresses, so they
    // are destroyed after the fixture's hold on it.
    Rectf tracksArea{200.0f, 50.0f, 1200.0f, 700.0f};
    Rectf timelineView{200.0f, 30.0f, 1200.0f, 700.0f};
    Rectf previewRect{0.0f, 30.0f, 600.0f, 330.0f};
    Rectf barRect{0.0f, 776.0f, 1280.0f, 800.0f};
    std::shared_ptr<TrackList> trackList = std::make_shared<TrackList>();
    std::shared_ptr<PreviewSettings> previewSettings = std::make_shared<PreviewSettings>();
    std::unique_ptr<SimpleWindow> previewWindow;
    std::shared_ptr<Preview> preview;
    std::unique_ptr<SimpleWindow> window;
    std::shared_ptr<StatusBar> statusBar;
};

// Pixels of the frame inside the rect close to the colour.
int pixelsLike(const platform::Surface8u& s, const Rectf& r, lwtest::Rgba want, int tolerance = 40) {
    int n = 0;
    // The rectangle is clipped to the surface, so one that reaches past an edge counts only the
    // pixels that exist. The right and bottom bounds are exclusive.
    for (int y = std::max(0, int(r.y1)); y < std::min(int(s.getHeight()), int(r.y2)); ++y)
        for (int x = std::max(0, int(r.x1)); x < std::min(int(s.getWidth()), int(r.x2)); ++x) {
            const lwtest::Rgba p = lwtest::pixelAt(s, x, y);
            // Each channel is compared by itself and alpha is ignored. With a tolerance of 40, a
            // wanted 0, 255, 0 accepts 40, 215, 40 but not 41, 215, 40.
            if (std::abs(p.r - want.r) <= tolerance && std::abs(p.g - want.g) <= tolerance &&
                std::abs(p.b - want.b) <= tolerance)
                ++n;
        }
    return n;
}

} // namespace

TEST_F(StatusBarTest, CountsFollowTheActiveView) {
    // C is empty: it counts as a track but adds no elements. The whole show has 5 + 2 + 0 = 7, and
    // the view of B and C has 2 + 0 = 2.
    TrackGroupRef a = addGroup("A", 5), b = addGroup("B", 2), c = addGroup("C", 0);
    frame();
    EXPECT_EQ(statusBar->getCountText(), "Tracks: 3  Elements: 7");
    EXPECT_EQ(statusBar->getCountLabel()->getDisplayText(), "Tracks: 3  Elements: 7");

    TrackFilter* view = addView("Two", {b, c});
    statusBar->selectView(view);
    frame();
    EXPECT_EQ(statusBar->getCountText(), "Tracks: 2  Elements: 2");
    statusBar->selectView(nullptr);
    frame();
    EXPECT_EQ(statusBar->getCountText(), "Tracks: 3  Elements: 7");
    (void)a;
}

TEST_F(StatusBarTest, ModeAndOscTexts) {
    struct Case {
        int mode;
        bool osc;
        const char* proportional;
        const char* oscText;
    };
    // Modes 0 and 1 have no proportional text. OSC goes on, off and on again down the table, so
    // its text must also clear and not just appear.
    const Case cases[] = {
        {0, false, "", ""},
        {1, true, "", "OSC ON"},
        {2, false, "Proportional: All", ""},
        {3, true, "Proportional: Group", "OSC ON"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        trackViewMode = c.mode;
        oscEnabled = c.osc;
        frame();
        EXPECT_EQ(statusBar->getProportionalText(), c.proportional);
        EXPECT_EQ(statusBar->getProportionalLabel()->getDisplayText(), c.proportional);
        EXPECT_EQ(statusBar->getOscText(), c.oscText);
        EXPECT_EQ(statusBar->getOscLabel()->getDisplayText(), c.oscText);
    }
}

TEST_F(StatusBarTest, OscLabelIsDrawnGreenOnlyWhileOscIsOn) {
    const lwtest::Rgba green{0, 255, 0, 255};
    frame();
    platform::Surface8u off = draw();
    // A strip 60 px wide from the start of the right group covers the whole label, which ends 50
    // px in. The count of zero before OSC is on shows that nothing else there is green.
    const Rectf labelArea(statusBar->getRightArea().x1, barRect.y1, statusBar->getRightArea().x1 + 60, barRect.y2);
    EXPECT_EQ(pixelsLike(off, labelArea, green), 0);
    oscEnabled = true;
    frame();
    platform::Surface8u on = draw();
    EXPECT_GT(pixelsLike(on, labelArea, green), 10);
    // The label ends 595 px before the right group's end: 50 px after its start.
    EXPECT_NEAR(statusBar->getOscLabel()->getRect().x2, statusBar->getRightArea().x1 + 50, 1);
}

TEST_F(StatusBarTest, StartMarkNeverLiesAfterTheEndMark) {
    startMark = 900;
    endMark = 500;
    frame();
    EXPECT_EQ(startMark, 500);
    // The frame above corrects the mark; the fields are read after one more. A mark of 500 is half
    // a second, hence "00:00.500".
    frame();
    EXPECT_EQ(statusBar->getStartField()->getText(), "00:00.500");
    EXPECT_EQ(statusBar->getEndField()->getText(), "00:00.500");
}

TEST_F(StatusBarTest, TypedTimesWriteTheMarks) {
    // The start mark is pulled back to the end mark when it lies after it, so the end has to be
    // beyond the 12250 typed below.
    endMark = 60000;
    frame();
    click(centre(statusBar->getStartField()->getRect()));
    EXPECT_TRUE(statusBar->getStartField()->isEditing());
    // Selecting everything first makes the typed characters replace the old time instead of
    // joining it.
    key('a', platform::Mod::Cmd, 'a');
    for (char ch : std::string("00:12.250")) key(ch, 0, uint32_t(ch));
    EXPECT_EQ(statusBar->getStartField()->getText(), "00:12.250");
    key(platform::Key::Return);
    // 12 seconds and 250 thousandths give 12 * 1000 + 250 = 12250.
    EXPECT_EQ(startMark, 12250);
}

TEST_F(StatusBarTest, LayoutFollowsTheViewButtonAndTheWidth) {
    frame();
    const float buttonWidth = statusBar->getViewButton()->getWidth();
    ASSERT_GT(buttonWidth, 0.0f);
    // The view area starts at 240 and is the button's width plus 10. The proportional area follows
    // directly and is 115 wide. The right group keeps 645 px at the window's end, so it starts at
    // 635.
    EXPECT_EQ(statusBar->getViewArea(), Rectf(240, 776, 240 + buttonWidth + 10, 800));
    EXPECT_EQ(statusBar->getProportionalArea(), Rectf(250 + buttonWidth, 776, 365 + buttonWidth, 800));
    EXPECT_EQ(statusBar->getRightArea(), Rectf(1280 - 645, 776, 1280, 800));
    EXPECT_EQ(statusBar->getEndField()->getRect().x2, 1280.0f - 12.0f);
    EXPECT_EQ(statusBar->getStartField()->getRect().x2, 1280.0f - 110.0f);
    EXPECT_EQ(statusBar->getCountLabel()->getRect().x2, 1280.0f - 230.0f);

    // Too narrow for all three: the right group starts after the proportional area.
    barRect = Rectf(0, 776, 900, 800);
    window->resize();
    // At a width of 900 the right group would start at 900 - 645 = 255, inside the areas to its
    // left. It starts at their end instead and keeps its full width, even past the window's edge:
    // a button of 100 px gives 465 to 1110.
    const float start = statusBar->getProportionalArea().x2;
    EXPECT_EQ(statusBar->getRightArea(), Rectf(start, 776, start + 645, 800));

    // A longer button text widens the areas from the next frame on.
    TrackGroupRef g = addGroup("G", 0);
    statusBar->selectView(addView("A rather long view name", {g}));
    frame();
    EXPECT_GT(statusBar->getViewButton()->getWidth(), buttonWidth);
    EXPECT_EQ(statusBar->getViewArea().x2, 240 + statusBar->getViewButton()->getWidth() + 10);
}

TEST_F(StatusBarTest, ViewButtonShowsTheActiveView) {
    std::vector<TrackGroupRef> groups;
    for (const char* name : {"A", "B", "C", "D", "E"}) groups.push_back(addGroup(name, 0));
    frame();
    EXPECT_EQ(buttonText(), "View: All");
    EXPECT_NE(dynamic_cast<TextureIcon*>(statusBar->getViewButton()->getButtonRow()->rightDrawable.get()), nullptr);
    const Rectf buttonRect = statusBar->getViewButton()->getButtonRow()->rect;
    const lwtest::Rgba lightBlue{70, 191, 255, 255};
    // No light blue while all tracks are shown, so the pixels counted further down can only come
    // from the active view's look.
    EXPECT_EQ(pixelsLike(draw(), buttonRect, lightBlue, 30), 0);

    statusBar->selectView(addView("Drums", {groups[1], groups[3]}));
    frame();
    EXPECT_EQ(buttonText(), "View: Drums");
    // Two of the show's five groups are in the view; this count takes the place of the icon
    // checked above.
    EXPECT_EQ(buttonCount(), "(2/5)");
    EXPECT_GT(pixelsLike(draw(), statusBar->getViewButton()->getButtonRow()->rect, lightBlue, 30), 10);
}

TEST_F(StatusBarTest, ViewMenuListsTheViewsWithTheirDigits) {
    TrackGroupRef g = addGroup("G", 0);
    for (int i = 1; i <= 11; ++i) addView("V" + std::to_string(i), {g});
    std::shared_ptr<Menu> menu = openViewMenu();
    ASSERT_TRUE(menu);
    const auto& rows = menu->getItems();
    // Edit and New, one row between, eleven views, another row between and All Tracks make 16.
    // View i is at index 2 + i, so V1 is at 3 and V11 at 13.
    ASSERT_EQ(rows.size(), 2u + 1u + 11u + 1u + 1u);
    EXPECT_EQ(rows[0]->label.getText(), "Edit Active View");
    // addView() stores a view without selecting it, so there is no active view to edit yet.
    EXPECT_FALSE(rows[0]->enabled);
    EXPECT_FALSE(rows[0]->hasSubmenu());
    EXPECT_EQ(rows[1]->label.getText(), "New View");
    EXPECT_NE(dynamic_cast<PlusIcon*>(rows[1]->icon.get()), nullptr);
    for (int i = 1; i <= 11; ++i) {
        const auto& r = rows[size_t(2 + i)];
        EXPECT_EQ(r->label.getText(), "V" + std::to_string(i));
        // There are digits for the first nine views only, since 0 belongs to All Tracks; V10 and
        // V11 show none.
        EXPECT_EQ(rightText(*r), i <= 9 ? std::to_string(i) : "") << i;
    }
    EXPECT_EQ(rows.back()->label.getText(), "All Tracks");
    EXPECT_EQ(rightText(*rows.back()), "0");
    // The list opens above the button.
    EXPECT_LE(menu->getRect().y2, statusBar->getViewButton()->getRect().y1 + 1);
}

TEST_F(StatusBarTest, ChoosingViewsFromTheMenu) {
    TrackGroupRef a = addGroup("A", 1), b = addGroup("B", 2), c = addGroup("C", 3);
    TrackFilter* first = addView("First", {a, b});
    TrackFilter* second = addView("Second", {c});

    click(centre(row(openViewMenu(), "Second")->rect));
    EXPECT_FALSE(Menu::isAnyMenuOpen());
    EXPECT_EQ(trackList->getFilter(), second);
    EXPECT_EQ(buttonText(), "View: Second");
    EXPECT_EQ(buttonCount(), "(1/3)");
    // Called with false, the count takes in only groups the active view shows: one here, and three
    // again at the end with all tracks.
    EXPECT_EQ(trackList->getGroupCount(false), 1u);
    // Each change of the view is an undo step.
    EXPECT_EQ(postedCodes(), std::vector<int>{EventCode::historyChanged});

    // With a view active its submenu edits, copies or removes it.
    std::shared_ptr<Menu> menu = openViewMenu();
    auto edit = row(menu, "Edit Active View");
    ASSERT_TRUE(edit->enabled);
    moveTo(centre(edit->rect));
    auto editMenu = edit->getSubmenu();
    std::vector<std::string> labels;
    for (const auto& r : editMenu->getItems()) labels.push_back(r->label.getText());
    EXPECT_EQ(labels, (std::vector<std::string>{"Edit...", "Duplicate...", "Remove"}));
    // Removing the active view also ends its use, so the filter goes to null. The pointer in
    // second is not to be followed after this.
    click(centre(row(editMenu, "Remove")->rect));
    EXPECT_EQ(trackList->getFilter(), nullptr);
    ASSERT_EQ(trackList->getFilters().size(), 1u);
    // The remaining view is still the same object, so removal leaves pointers to the others valid.
    EXPECT_EQ(&trackList->getFilters().front(), first);
    EXPECT_EQ(buttonText(), "View: All");
    for (const auto& r : viewMenu()->getItems()) EXPECT_NE(r->label.getText(), "Second");

    click(centre(row(openViewMenu(), "First")->rect));
    EXPECT_EQ(trackList->getFilter(), first);
    click(centre(row(openViewMenu(), "All Tracks")->rect));
    EXPECT_EQ(trackList->getFilter(), nullptr);
    EXPECT_EQ(trackList->getGroupCount(false), 3u);
}

TEST_F(StatusBarTest, ViewKeysSelectByPosition) {
    TrackGroupRef a = addGroup("A", 0), b = addGroup("B", 0);
    TrackFilter* first = addView("First", {a});
    TrackFilter* second = addView("Second", {b});
    Keyboard keyboard;
    keyboard.setup();
    // A key the windows leave goes on to the global shortcuts, as the UI root passes it.
    auto press = [&](int code, uint32_t character) {
        KeyEvent e(code, character, 0);
        route(e, &UiComponent::keyDown, &DialogStack::keyDown, &Window::keyDown);
        keyboard.keyDown(e);
        keyboard.update();
        frame();
    };
    struct Case {
        char key;
        TrackFilter* before;
        TrackFilter* after;
    };
    // With two views, 3 and 9 match none and leave the filter as it was, while 0 and the backquote
    // both go back to all tracks.
    const Case cases[] = {
        {'2', nullptr, second}, {'1', second, first},  {'3', first, first},
        {'0', first, nullptr},  {'`', second, nullptr}, {'9', nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.key));
        statusBar->selectView(c.before);
        // Selecting the starting view can post an undo step of its own. Those are used up here, so
        // the count below belongs to the key press.
        while (gm::eventQueue.consumeEvent(EventCode::historyChanged)) {}
        // The digit matches its key entry and its character entry: one change, one undo step.
        press(c.key, uint32_t(c.key));
        EXPECT_EQ(trackList->getFilter(), c.after);
        EXPECT_EQ(buttonText(), c.after ? "View: " + c.after->name : "View: All");
        const auto& codes = postedCodes();
        // A key that leaves the view as it was must add no undo step: 3 pressed with First active
        // expects 0, and 1 pressed with Second active expects 1.
        EXPECT_EQ(std::count(codes.begin(), codes.end(), int(EventCode::historyChanged)), c.before != c.after ? 1 : 0);
    }
}

TEST_F(StatusBarTest, ModelChangesRefreshTheButton) {
    TrackGroupRef a = addGroup("A", 0), b = addGroup("B", 0);
    statusBar->selectView(addView("Pair", {a, b}));
    EXPECT_EQ(buttonCount(), "(2/2)");
    // The new-track command adds the group to the active view too.
    trackList->addGroup(DeviceConfig(136));
    // Read without a frame in between, so the button has to follow the model change itself. Both
    // numbers rise, as the new group joins the show and the view.
    EXPECT_EQ(buttonCount(), "(3/3)");
    // A new show drops the views: the button goes back to all tracks.
    trackList->reset();
    EXPECT_EQ(buttonText(), "View: All");
    // Without views the row that set them off from All Tracks goes too: Edit, New, one row between
    // and All Tracks.
    EXPECT_EQ(viewMenu()->getItems().size(), 4u);
}
