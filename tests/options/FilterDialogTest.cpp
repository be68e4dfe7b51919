// The track view filter dialog driven through the dialog stack with mouse and key events, as
// the application root hands them on.
#include <memory>
#include <string>
#include <vector>

#include "TestAppWindow.h"
#include "TestWidgets.h"
#include "UiGlTest.h"
#include "options/FilterDialog.h"
#include "platform/KeyCodes.h"
#include "platform/MouseEvent.h"
#include "ui/DialogStack.h"
#include "widgets/Button.h"
#include "widgets/CheckBox.h"
#include "widgets/ConfirmDialog.h"
#include "widgets/TextArray.h"

using namespace gm;
using namespace lwtest;

namespace {

// Events go to the stack of open dialogs rather than straight to the dialog under test, so an
// alert it opens takes part in handling keys and clicks.
class FilterDialogTest : public UiGlTest {
protected:
    void SetUp() override {
        UiGlTest::SetUp();
        // The stack is global, so dialogs left open by an earlier test are removed first.
        DialogStack::clear();
    }
    void TearDown() override {
        // Cleared before the base class ends, so the dialogs go while its setup is still in place.
        DialogStack::clear();
        UiGlTest::TearDown();
    }

    // Rows, option count and callback are set before show(), and one frame is drawn so that the
    // rectangles are laid out by the time a test clicks. The first optionRows rows are options,
    // the rest are tracks.
    std::shared_ptr<FilterDialog> make(const FilterDialog::Format& format,
                                       const std::vector<std::pair<std::string, bool>>& rows, int optionRows = 0) {
        auto dialog = std::make_shared<FilterDialog>(format);
        dialog->addItems(rows);
        dialog->optionRowCount = optionRows;
        // Collecting the results lets a test tell a refused confirm, which leaves the list empty,
        // from an accepted one, which adds an entry.
        dialog->addCallback([this](FilterResult r) { results.push_back(r); });
        dialog->show();
        frame();
        return dialog;
    }

    // One frame of the root: update, then drawing (which lays the windows out).
    void frame() {
        // The open dialogs are fetched anew for each call, since an update or an event may open or
        // close one.
        DialogStack::update(DialogStack::getOpenDialogs());
        screen.frame([] { DialogStack::draw(DialogStack::getOpenDialogs()); });
    }

    void clickAt(glm::vec2 p, unsigned modifiers = 0) {
        // The pointer is moved to the point before the press, as a real mouse would be. The frame
        // at the end lays out whatever the click has opened, so its rectangles can be used next.
        MouseEvent move = mouseAt(int(p.x), int(p.y));
        DialogStack::mouseMove(DialogStack::getOpenDialogs(), move);
        MouseEvent down = mouseAt(int(p.x), int(p.y), platform::MouseEvent::Left, modifiers);
        DialogStack::mouseDown(DialogStack::getOpenDialogs(), down);
        MouseEvent up = mouseAt(int(p.x), int(p.y), platform::MouseEvent::Left, modifiers);
        DialogStack::mouseUp(DialogStack::getOpenDialogs(), up);
        frame();
    }
    static glm::vec2 centre(const Rectf& r) { return {(r.x1 + r.x2) / 2.0f, (r.y1 + r.y2) / 2.0f}; }
    void clickRow(FilterDialog& d, size_t row, bool shift = false) {
        clickAt(centre(d.getRowBox(row)->getBox().getRect()), shift ? unsigned(platform::Mod::Shift) : 0u);
    }
    void pressKey(int code) {
        KeyEvent e = keyPress(code);
        DialogStack::keyDown(DialogStack::getOpenDialogs(), e);
        frame();
    }
    static std::vector<bool> checks(const FilterDialog& d) {
        std::vector<bool> v;
        for (size_t i = 0; i < d.getRowCount(); ++i)
            v.push_back(d.isChecked(i));
        return v;
    }
    // The text of the newest alert on the stack, or empty.
    static std::string alertText() {
        // Returns the first alert met in the stack's order. An empty text also tells a test that
        // the alert has been closed.
        for (const auto& dialog : DialogStack::getOpenDialogs())
            if (auto alert = std::dynamic_pointer_cast<ConfirmDialog>(dialog))
                return alert->text;
        return {};
    }

    static FilterDialog::Format viewFormat() {
        // With the name field, confirming requires a name. importFormat() leaves the field out,
        // and its result then carries an empty name.
        return FilterDialog::Format().setTitle("Create View").setListLabel("Select tracks:").setConfirmLabel(
            "Create View").setNameField(true).setNameLabel("Name:");
    }
    static FilterDialog::Format importFormat() {
        return FilterDialog::Format().setTitle("Import Project").setListLabel("Import options & tracks:")
            .setConfirmLabel("Import");
    }

    TestAppWindow window{1000, 800};
    Screen screen{1000, 800};
    std::vector<FilterResult> results;
};

} // namespace

TEST_F(FilterDialogTest, ShiftClicksApplyTheAnchorsStateToTheRangeAndUndoTheRest) {
    auto d = make(viewFormat(), {{"A", false}, {"B", false}, {"C", false}, {"D", false}, {"E", false}});
    // A shift-click with no anchor yet is a plain click that sets it.
    clickRow(*d, 1, true);
    EXPECT_EQ(checks(*d), (std::vector<bool>{false, true, false, false, false}));
    // Row 1 is the anchor and is checked, so rows 1 to 4 all take that state.
    clickRow(*d, 4, true);
    EXPECT_EQ(checks(*d), (std::vector<bool>{false, true, true, true, true}));
    // The range now ends at row 2, so rows 3 and 4, which only the previous shift-click had
    // checked, go back to unchecked.
    clickRow(*d, 2, true);
    EXPECT_EQ(checks(*d), (std::vector<bool>{false, true, true, false, false}));
    // A plain click moves the anchor.
    clickRow(*d, 0);
    EXPECT_EQ(checks(*d), (std::vector<bool>{true, true, true, false, false}));
}

TEST_F(FilterDialogTest, ANamedViewNeedsANameAndEnterConfirmsFromTheNameField) {
    auto d = make(viewFormat(), {{"A", true}, {"B", false}});
    clickAt(centre(d->getConfirmButton()->getRect()));
    EXPECT_EQ(alertText(), "Name is empty\n\nPlease provide a filter name.");
    EXPECT_TRUE(results.empty());
    EXPECT_TRUE(d->isVisible()) << "the dialog stays behind the alert";
    pressKey(platform::Key::Escape); // closes the alert
    ASSERT_TRUE(alertText().empty());

    d->setName("Name:", "Run");
    EXPECT_EQ(d->getNameField()->getText(), "Run");
    // Return is meant to arrive through the name field, so the field gets the focus first.
    d->getNameField()->focusWithoutSelection();
    pressKey(platform::Key::Return);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].name, "Run");
    EXPECT_EQ(results[0].selection, (std::vector<bool>{true, false}));
    EXPECT_FALSE(d->isVisible());
    EXPECT_TRUE(d->isFinished());
}

TEST_F(FilterDialogTest, ImportOptionsCountAsAChoiceButNotForSelectAll) {
    // With two option rows, the audio and the markers are options. Both are unchecked, yet only
    // the tracks A and B decide which of the two buttons is offered.
    auto d = make(importFormat(), {{"Audio: song.mp3", false}, {"Markers", false}, {"A", true}, {"B", true}}, 2);
    // Every track is checked: "Deselect All" is offered.
    EXPECT_TRUE(d->getSelectAllButton()->isHidden());
    EXPECT_FALSE(d->getDeselectAllButton()->isHidden());
    clickRow(*d, 0);
    // Clears A and B but must leave the audio option, checked just before, as it is.
    clickAt(centre(d->getDeselectAllButton()->getRect()));
    EXPECT_EQ(checks(*d), (std::vector<bool>{true, false, false, false}));
    EXPECT_FALSE(d->getSelectAllButton()->isHidden());
    EXPECT_TRUE(d->getDeselectAllButton()->isHidden());

    // Only the audio chosen: still a valid import.
    clickAt(centre(d->getConfirmButton()->getRect()));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].name, "");
    EXPECT_EQ(results[0].selection, (std::vector<bool>{true, false, false, false}));
}

TEST_F(FilterDialogTest, NothingCheckedIsRefusedAndSelectAllLeavesTheOptions) {
    auto d = make(importFormat(), {{"Views", false}, {"A", false}, {"B", false}}, 1);
    EXPECT_FALSE(d->getSelectAllButton()->isHidden());
    // Neither the option nor a track is checked, so this confirm must raise the alert and report
    // no result.
    clickAt(centre(d->getConfirmButton()->getRect()));
    EXPECT_EQ(alertText(), "Nothing selected\n\nPlease select at least one track.");
    EXPECT_TRUE(results.empty());
    pressKey(platform::Key::Escape);

    // Row 0 is the option row and stays unchecked, while both tracks become checked.
    clickAt(centre(d->getSelectAllButton()->getRect()));
    EXPECT_EQ(checks(*d), (std::vector<bool>{false, true, true}));
    EXPECT_TRUE(d->hasSelection());
    EXPECT_FALSE(d->getDeselectAllButton()->isHidden());
    // Cancel closes without a result.
    clickAt(centre(d->getCancelButton()->getRect()));
    // Two tracks are checked by now, so a confirm would have been accepted: the empty list is due
    // to Cancel.
    EXPECT_TRUE(results.empty());
    EXPECT_FALSE(d->isVisible());
}

TEST_F(FilterDialogTest, LaysOutTheHeaderListAndButtons) {
    auto named = make(viewFormat(), {{"A", true}});
    const Rectf& r = named->getRect();
    // Half the window high, at least 380 wide.
    EXPECT_FLOAT_EQ(r.getHeight(), 500.0f);
    EXPECT_FLOAT_EQ(r.getWidth(), 380.0f);
    // The list starts below the title, the name field and the list label, and ends 65 above.
    EXPECT_FLOAT_EQ(named->getListRect().y1, r.y1 + 126.0f);
    EXPECT_FLOAT_EQ(named->getListRect().y2, r.y2 - 65.0f);
    EXPECT_FLOAT_EQ(named->getListRect().x1, r.x1 + 35.0f);
    // Buttons sit 20 above the bottom: Cancel at the right edge, the confirm button left of it.
    EXPECT_FLOAT_EQ(named->getCancelButton()->getRect().y2, r.y2 - 20.0f);
    EXPECT_FLOAT_EQ(named->getCancelButton()->getRect().x2, r.x2 - 35.0f);
    EXPECT_FLOAT_EQ(named->getConfirmButton()->getRect().x2, named->getCancelButton()->getRect().x1 - 5.0f);
    // Closed so that the second dialog is laid out and measured without the first one on the
    // stack.
    named->close();

    auto plain = make(importFormat(), {{"A", true}});
    // Without the name field the list starts 126 - 90 = 36 higher.
    EXPECT_FLOAT_EQ(plain->getListRect().y1, plain->getRect().y1 + 90.0f);
    EXPECT_EQ(plain->getNameField(), nullptr);
}
