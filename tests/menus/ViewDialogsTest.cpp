/*
 * Runs the dialogs that create, copy and edit views, from the status bar's menu through typed
 * names and ticked rows to the stored views. A choice in the view menu opens a dialog; its confirm
 * button writes to the track list, makes the view active and leaves a status message, which the
 * tests read beside the button's text. The dialog lists a view's own groups first, so a row number
 * is a position in the show only for a new view. Status messages are global and are cleared around
 * each test and before a step whose message is checked.
 */
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "BarsTestSupport.h"
#include "app/StatusBar.h"
#include "core/EventCodes.h"
#include "core/Globals.h"
#include "core/StatusMessages.h"
#include "model/TrackList.h"
#include "options/FilterDialog.h"
#include "platform/KeyCodes.h"
#include "widgets/Button.h"
#include "widgets/CheckBox.h"
#include "widgets/Dropdown.h"
#include "widgets/TextArray.h"
#include "widgets/TextDrawable.h"

using namespace gm;
using namespace barstest;

namespace {

// The status bar without a preview panel: the views' dialogs reach the model only.
class ViewDialogsTest : public BarsTest {
protected:
    void SetUp() override {
        BarsTest::SetUp();
        clearMessages();
        trackList->setup(&tracksArea, &timelineView);
        // Tests pick dialog rows by number, so this order matters: in a new view's dialog Poi L is
        // row 0, Poi R 1, Hoop 2, Staff 3 and Club 4.
        for (const char* name : {"Poi L", "Poi R", "Hoop", "Staff", "Club"}) groups.push_back(addGroup(name));
        window = makeWindow(barRect);
        statusBar =
            std::make_shared<StatusBar>(window->getContentRect(), window->getViewRect(), trackList, nullptr, nullptr);
        window->addContent(statusBar);
        frame();
        // Events from building the bar are dropped, so that later checks of posted codes see only
        // what a test causes.
        drainEvents();
    }
    void TearDown() override {
        BarsTest::TearDown();
        statusBar.reset();
        window.reset();
        clearMessages();
    }
    static void clearMessages() {
        std::lock_guard<std::mutex> lock(statusMessagesMutex);
        statusMessages.clear();
    }
    static std::vector<std::string> messages() {
        std::lock_guard<std::mutex> lock(statusMessagesMutex);
        // The texts are copied under the lock, so the caller can compare them without holding it.
        std::vector<std::string> texts;
        for (const auto& m : statusMessages) texts.push_back(m.text);
        return texts;
    }
    std::vector<Window*> windows() override { return {window.get()}; }

    TrackGroupRef addGroup(const std::string& name) { return trackList->addGroup(DeviceConfig(136), name); }

    std::shared_ptr<AbstractMenuItem> row(const std::shared_ptr<Menu>& menu, const std::string& label) {
        for (const auto& r : menu->getItems())
            if (r->label.getText() == label) return r;
        ADD_FAILURE() << "no row " << label;
        return nullptr;
    }
    std::shared_ptr<Menu> openViewMenu() {
        click(centre(statusBar->getViewButton()->getButtonRow()->rect));
        return statusBar->getViewButton()->getList();
    }
    // Chooses a row of the view menu, or of its Edit Active View submenu, and returns the dialog
    // it opened.
    std::shared_ptr<FilterDialog> chooseInViewMenu(const std::string& label, bool inEditSubmenu = false) {
        std::shared_ptr<Menu> menu = openViewMenu();
        if (inEditSubmenu) {
            auto edit = row(menu, "Edit Active View");
            // The submenu's rows belong to the hovered row, so the pointer goes there first and
            // the label is then looked up in the submenu.
            moveTo(centre(edit->rect));
            menu = edit->getSubmenu();
        }
        click(centre(row(menu, label)->rect));
        const DialogStack::List open = DialogStack::getOpenDialogs();
        EXPECT_EQ(open.size(), 1u);
        // The size check reports a failure but does not stop, so the empty case is handled here. A
        // dialog of another type gives null as well.
        return open.empty() ? nullptr : std::dynamic_pointer_cast<FilterDialog>(open.front());
    }
    void type(const std::string& text) {
        // Each character goes to whatever has the focus. The tests type straight after opening a
        // dialog, so the name field must have the focus from the start.
        for (char ch : text) key(ch, 0, uint32_t(ch));
    }
    void clearNameField() {
        // The edit dialog opens with the view's name filled in; without this, typed text would not
        // stand alone in the field.
        key('a', platform::Mod::Cmd, 'a');
        key(platform::Key::Backspace);
    }
    void clickRow(const std::shared_ptr<FilterDialog>& dialog, size_t i) {
        // The number is the row in this dialog, not the group's place in the show; the two differ
        // once a view's groups are listed first.
        click(centre(dialog->getRowBox(i)->getBox().getRect()));
    }
    std::vector<std::string> names(const std::vector<TrackGroupRef>& list) {
        std::vector<std::string> out;
        for (const auto& g : list) out.push_back(g->getName());
        return out;
    }
    std::string buttonText() const { return statusBar->getViewButton()->getButtonRow()->label.getText(); }
    std::string buttonCount() const {
        auto* text = dynamic_cast<TextDrawable*>(statusBar->getViewButton()->getButtonRow()->rightDrawable.get());
        return text ? text->getLabel().getText() : "";
    }
    // Makes the view Drums of Poi R and Staff through the New View dialog.
    TrackFilter* createDrums() {
        std::shared_ptr<FilterDialog> dialog = chooseInViewMenu("New View");
        type("Drums");
        clickRow(dialog, 1);
        clickRow(dialog, 3);
        click(centre(dialog->getConfirmButton()->getRect()));
        // Confirming makes the new view active, so the active filter is the view just created; it
        // is null when none came about.
        return trackList->getFilter();
    }

    Rectf tracksArea{200.0f, 50.0f, 1200.0f, 700.0f};
    Rectf timelineView{200.0f, 30.0f, 1200.0f, 700.0f};
    Rectf barRect{0.0f, 776.0f, 1280.0f, 800.0f};
    std::shared_ptr<TrackList> trackList = std::make_shared<TrackList>();
    std::vector<TrackGroupRef> groups;
    std::unique_ptr<SimpleWindow> window;
    std::shared_ptr<StatusBar> statusBar;
};

using Names = std::vector<std::string>;

} // namespace

TEST_F(ViewDialogsTest, NewViewFromTheTickedGroups) {
    std::shared_ptr<FilterDialog> dialog = chooseInViewMenu("New View");
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->getRowCount(), 5u);
    for (size_t i = 0; i < 5; ++i) EXPECT_FALSE(dialog->isChecked(i)) << i;
    EXPECT_EQ(dialog->getNameField()->getText(), "");

    type("Drums");
    clickRow(dialog, 1);
    clickRow(dialog, 3);
    // Only the confirm click should be counted below, where one undo step is expected for creating
    // and selecting together.
    drainEvents();
    click(centre(dialog->getConfirmButton()->getRect()));
    EXPECT_TRUE(DialogStack::getOpenDialogs().empty());

    ASSERT_EQ(trackList->getFilters().size(), 1u);
    TrackFilter& view = trackList->editFilters().front();
    EXPECT_EQ(view.name, "Drums");
    EXPECT_EQ(names(view.groups), (Names{"Poi R", "Staff"}));
    // Indices are places in the whole show: Poi R is 1 and Staff is 3.
    EXPECT_EQ(view.indices, (std::vector<int>{1, 3}));
    EXPECT_EQ(trackList->getFilter(), &view);
    EXPECT_EQ(names(trackList->getGroups(false)), (Names{"Poi R", "Staff"}));
    EXPECT_EQ(buttonText(), "View: Drums");
    EXPECT_EQ(buttonCount(), "(2/5)");
    EXPECT_EQ(messages(), (Names{"View: Drums"}));
    EXPECT_EQ(postedCodes(), std::vector<int>{EventCode::historyChanged});
}

TEST_F(ViewDialogsTest, CancelledOrInvalidDialogsChangeNothing) {
    std::shared_ptr<FilterDialog> dialog = chooseInViewMenu("New View");
    type("Drums");
    // The name is given and a row is ticked, so this dialog could be confirmed; only the cancel
    // keeps the view from being made.
    clickRow(dialog, 0);
    click(centre(dialog->getCancelButton()->getRect()));
    EXPECT_TRUE(DialogStack::getOpenDialogs().empty());
    EXPECT_TRUE(trackList->getFilters().empty());

    // Nothing ticked: the dialog refuses and stays.
    dialog = chooseInViewMenu("New View");
    type("Empty");
    click(centre(dialog->getConfirmButton()->getRect()));
    EXPECT_TRUE(trackList->getFilters().empty());
    // The dialog can still be asked because the test holds a share of it. With a name typed, the
    // missing tick is the only reason to refuse.
    EXPECT_FALSE(dialog->finished);
    EXPECT_TRUE(messages().empty());
}

TEST_F(ViewDialogsTest, DuplicateListsTheViewsGroupsFirstAndAddsACopy) {
    TrackFilter* drums = createDrums();
    ASSERT_TRUE(drums);
    // Creating Drums left a message of its own, which would show up in the comparison at the end.
    clearMessages();

    std::shared_ptr<FilterDialog> dialog = chooseInViewMenu("Duplicate...", true);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->getNameField()->getText(), "Drums copy");
    // Poi R and Staff first, ticked; then Poi L, Hoop and Club in the show's order.
    FilterResult shown = dialog->getResult();
    // The flags follow the dialog's rows and not the show, where Poi R and Staff would be 1 and 3.
    EXPECT_EQ(shown.selection, (std::vector<bool>{true, true, false, false, false}));
    clickRow(dialog, 4); // Club
    click(centre(dialog->getConfirmButton()->getRect()));

    ASSERT_EQ(trackList->getFilters().size(), 2u);
    // The original is still the same object at the front, so adding the copy neither moved nor
    // changed it.
    EXPECT_EQ(&trackList->getFilters().front(), drums);
    EXPECT_EQ(drums->name, "Drums");
    EXPECT_EQ(names(drums->groups), (Names{"Poi R", "Staff"}));
    TrackFilter& copy = trackList->editFilters().back();
    EXPECT_EQ(copy.name, "Drums copy");
    // The added group comes after the copied ones, giving three of the show's five.
    EXPECT_EQ(names(copy.groups), (Names{"Poi R", "Staff", "Club"}));
    EXPECT_EQ(trackList->getFilter(), &copy);
    EXPECT_EQ(buttonText(), "View: Drums copy");
    EXPECT_EQ(buttonCount(), "(3/5)");
    EXPECT_EQ(messages(), (Names{"View: Drums copy"}));
}

TEST_F(ViewDialogsTest, EditReplacesNameAndGroupsInPlace) {
    TrackFilter* drums = createDrums();
    statusBar->selectView(nullptr);
    click(centre(row(openViewMenu(), "Drums")->rect));
    ASSERT_EQ(trackList->getFilter(), drums);
    // A second view after it keeps its place behind the edited one.
    std::shared_ptr<FilterDialog> dialog = chooseInViewMenu("Duplicate...", true);
    click(centre(dialog->getConfirmButton()->getRect()));
    // Confirming the copy made it the active view, and Edit works on the active one, so Drums has
    // to be chosen again.
    click(centre(row(openViewMenu(), "Drums")->rect));
    clearMessages();

    dialog = chooseInViewMenu("Edit...", true);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->getNameField()->getText(), "Drums");
    clearNameField();
    type("Beats");
    // The rows are Poi R, Staff, Poi L, Hoop, Club. Taking out row 0 and ticking row 2 leaves
    // Staff and then Poi L: the view keeps the order of the rows, although Poi L comes first in
    // the show.
    clickRow(dialog, 0); // Poi R off
    clickRow(dialog, 2); // Poi L on
    click(centre(dialog->getConfirmButton()->getRect()));

    ASSERT_EQ(trackList->getFilters().size(), 2u);
    // Editing must keep the object and its place, since the active filter and other holders point
    // at it.
    EXPECT_EQ(&trackList->getFilters().front(), drums);
    EXPECT_EQ(drums->name, "Beats");
    EXPECT_EQ(names(drums->groups), (Names{"Staff", "Poi L"}));
    EXPECT_EQ(trackList->getFilters().back().name, "Drums copy");
    EXPECT_EQ(trackList->getFilter(), drums);
    EXPECT_EQ(buttonText(), "View: Beats");
    EXPECT_EQ(messages(), (Names{"View: Beats"}));
}

TEST_F(ViewDialogsTest, EditOfAViewThatWentMeanwhileChangesNothing) {
    createDrums();
    std::shared_ptr<FilterDialog> dialog = chooseInViewMenu("Edit...", true);
    // A new show drops every view while the dialog is open.
    trackList->reset();
    // The new groups show that the confirm does not apply the old rows to whatever the show holds
    // now. It must neither bring the view back nor add another.
    for (const char* name : {"A", "B"}) addGroup(name);
    click(centre(dialog->getConfirmButton()->getRect()));
    EXPECT_TRUE(trackList->getFilters().empty());
    EXPECT_EQ(trackList->getFilter(), nullptr);
}

TEST_F(ViewDialogsTest, LongGroupNamesAreListedShortened) {
    // 120 wide letters go far beyond the label's limit, so the text has to be cut.
    const std::string longName(120, 'W');
    addGroup(longName);
    std::shared_ptr<FilterDialog> dialog = chooseInViewMenu("New View");
    ASSERT_EQ(dialog->getRowCount(), 6u);
    // The check box is as wide as its box and label: the label is at most 274 px.
    EXPECT_LT(dialog->getRowBox(5)->getWidth(), 274.0f + 40.0f);
    // The lower bound shows that the name was shortened to fill the space and not dropped.
    EXPECT_GT(dialog->getRowBox(5)->getWidth(), 200.0f);
    type("Long");
    clickRow(dialog, 5);
    click(centre(dialog->getConfirmButton()->getRect()));
    // The view holds the group itself, whatever its label.
    ASSERT_EQ(trackList->getFilters().size(), 1u);
    EXPECT_EQ(names(trackList->getFilters().front().groups), (Names{longName}));
}
