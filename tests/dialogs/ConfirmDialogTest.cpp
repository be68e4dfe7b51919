/*
 * Drives the ready-made confirmation dialogs through DialogStack with synthetic keys and clicks,
 * then checks which callback ran, whether the dialog closed and what it drew. The fixture's
 * helpers take a fresh copy of the open-dialog list for each input, run one update on it and send
 * the event to that copy. The dialog list, the event queue and Focusable::focusedId are shared by
 * all tests, so they are reset around each one. Table-driven tests also clear the stack between
 * rows.
 */
#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "TestAppWindow.h"
#include "TestWidgets.h"
#include "UiGlTest.h"
#include "core/Draw.h"
#include "core/EventCodes.h"
#include "core/EventQueue.h"
#include "core/Focusable.h"
#include "platform/KeyCodes.h"
#include "platform/LogCaptureSink.h"
#include "ui/DialogStack.h"
#include "widgets/Button.h"
#include "widgets/ConfirmDialog.h"
#include "widgets/KeyShortcutListener.h"
#include "widgets/TextArray.h"
#include "widgets/TextArrayNumeric.h"

using namespace gm;
using namespace lwtest;
namespace Key = platform::Key;

namespace {

class ConfirmDialogTest : public UiGlTest {
protected:
    void SetUp() override {
        UiGlTest::SetUp();
        DialogStack::clear();
        // An escape code still queued from an earlier test would be taken by the first dialog
        // updated here and close it.
        while (consumeEvent(EventCode::escape)) {}
        Focusable::focusedId = -1;
    }
    void TearDown() override {
        DialogStack::clear();
        Focusable::focusedId = -1;
        UiGlTest::TearDown();
    }

    // Events go where the UI root sends them: to its copy of the dialog list, taken each frame.
    DialogStack::List frame() {
        // The copy is taken before the update, so a dialog that the update closes is still in the
        // returned list and drops out at the next call.
        auto list = DialogStack::getOpenDialogs();
        DialogStack::update(list);
        return list;
    }
    void click(int x, int y) {
        // Press and release use the same copy of the list, so a dialog that closes on the press is
        // still listed for the release.
        auto list = frame();
        MouseEvent down = pressAt(x, y);
        DialogStack::mouseDown(list, down);
        MouseEvent up = pressAt(x, y);
        DialogStack::mouseUp(list, up);
    }
    void key(int code, uint32_t character = 0, unsigned modifiers = 0) {
        // Each key gets its own copy of the list. A dialog closed by one key is therefore gone for
        // the next, which lets two Returns in a row reach two stacked dialogs.
        auto list = frame();
        KeyEvent e(code, character, modifiers);
        DialogStack::keyDown(list, e);
    }
    void type(const std::string& text) {
        // The key code is the lower-case letter while the character keeps its case: 'K' is sent as
        // code 'k' with character 'K' and no Shift. Tests of letter case rest on the character.
        for (char c : text) key(int(std::tolower(c)), uint32_t(c), 0);
    }
    // Returns the buttons in child order, which the password test relies on when it takes the
    // first one as the rightmost.
    static std::vector<Button*> buttons(const ConfirmDialog& dialog) {
        std::vector<Button*> found;
        for (const auto& child : dialog.getContent()->getChildren())
            if (auto* b = dynamic_cast<Button*>(child.get())) found.push_back(b);
        return found;
    }
    // Finds a button by its exact label and gives null when there is none, so callers check the
    // result before using it.
    static Button* button(const ConfirmDialog& dialog, const std::string& label) {
        for (Button* b : buttons(dialog))
            if (b->getLabel().getText() == label) return b;
        return nullptr;
    }
    void clickButton(const ConfirmDialog& dialog, const std::string& label) {
        Button* b = button(dialog, label);
        // A failed ASSERT returns from this helper only; the calling test goes on with its next
        // statement.
        ASSERT_NE(b, nullptr) << label;
        const Rectf& r = b->getRect();
        click(int(r.x1 + r.getWidth() / 2), int(r.y1 + r.getHeight() / 2));
    }
    // Clicks 3 in from the left edge at half height, which is inside a rectangle even when it is
    // narrow.
    void clickRect(const Rectf& r) { click(int(r.x1 + 3), int(r.y1 + r.getHeight() / 2)); }

    // The fixed size lets tests write centred rectangles as plain numbers; the drawing test
    // changes it before it opens a dialog.
    TestAppWindow window{1280, 800};
};

} // namespace

TEST_F(ConfirmDialogTest, IsAlwaysThreeHundredByHundredFiftyWithButtonsFromTheRight) {
    auto dialog = ConfirmDialog::showConfirm("Delete?", "Delete everything", [] {});
    // Centred in 1280 by 800: (1280 - 300) / 2 = 490 and (800 - 150) / 2 = 325.
    EXPECT_EQ(dialog->getRect(), Rectf(490, 325, 790, 475));
    Button* cancel = button(*dialog, "Cancel");
    Button* act = button(*dialog, "Delete everything");
    ASSERT_TRUE(cancel && act);
    // A button is as wide as its label at size 13 plus 20, but at least 60. The expected widths
    // are measured here because they depend on the font.
    const float cancelWidth = std::max(Draw::measureText("Cancel", 13).x + 20, 60.0f);
    const float actWidth = std::max(Draw::measureText("Delete everything", 13).x + 20, 60.0f);
    EXPECT_EQ(cancelWidth, 60); // a short label gets the minimum
    EXPECT_GT(actWidth, 60);
    // Cancel ends 20 from the right and bottom edges, so with width 60 it spans x 710 to 770 and y
    // 435 to 455.
    EXPECT_EQ(cancel->getRect(), Rectf(790 - 20 - cancelWidth, 475 - 40, 790 - 20, 475 - 20));
    // The action button ends 5 to the left of Cancel: 790 - 25 - 60 = 705 is its right edge.
    EXPECT_EQ(act->getRect(), Rectf(790 - 25 - cancelWidth - actWidth, 435, 790 - 25 - cancelWidth, 455));
    // The running total includes a gap of 5 after each button, the last one too.
    EXPECT_EQ(dialog->buttonsWidth, cancelWidth + 5 + actWidth + 5);
    EXPECT_FALSE(dialog->showCloseButton);
}

TEST_F(ConfirmDialogTest, EachFormReachesItsCallbackOrClosesAsItsRulesSay) {
    enum Form { alert, info, confirm, confirmWithCancel, format, erase };
    enum Input { enter, shiftEnter, escape, escapeCode, actionButton, cancelButton, outside, closeButtonSpot };
    struct Case {
        Form form;
        Input input;
        // The number of times each callback must run. Alert and info are given no callback, so
        // their rows expect 0 for both.
        int actions, cancels;
        bool closed;
    };
    const Case cases[] = {
        {alert, enter, 0, 0, true},          {alert, actionButton, 0, 0, true},
        {alert, outside, 0, 0, true},        {alert, closeButtonSpot, 0, 0, true},
        {alert, escape, 0, 0, true},         {alert, shiftEnter, 0, 0, false},
        {info, enter, 0, 0, true},           {info, actionButton, 0, 0, true},
        {info, escape, 0, 0, true},          {info, escapeCode, 0, 0, true},
        {info, outside, 0, 0, false},        {info, closeButtonSpot, 0, 0, false},
        {confirm, enter, 1, 0, true},        {confirm, shiftEnter, 0, 0, false},
        {confirm, actionButton, 1, 0, true}, {confirm, cancelButton, 0, 0, true},
        {confirm, outside, 0, 0, true},      {confirm, escape, 0, 0, true},
        {confirmWithCancel, cancelButton, 0, 1, true},
        {confirmWithCancel, enter, 1, 0, true},
        {format, actionButton, 1, 0, true},  {erase, enter, 1, 0, true},
        {erase, cancelButton, 0, 0, true},
    };
    for (const Case& c : cases) {
        // An info dialog stays open after an outside click. Left in the stack, it would make the
        // next row's size check count one dialog too many.
        DialogStack::clear();
        int actions = 0, cancels = 0;
        auto onAction = [&] { ++actions; };
        std::shared_ptr<ConfirmDialog> dialog;
        std::string actionLabel = "Ok";
        switch (c.form) {
        case alert: dialog = ConfirmDialog::showAlert("Something happened."); break;
        case info: dialog = ConfirmDialog::showInfo("Working..."); break;
        case confirm:
            actionLabel = "Go";
            dialog = ConfirmDialog::showConfirm("Go on?", "Go", onAction);
            break;
        case confirmWithCancel:
            actionLabel = "Go";
            dialog = ConfirmDialog::showConfirm("Go on?", "Go", onAction, [&] { ++cancels; });
            break;
        case format:
            actionLabel = "Format";
            dialog = ConfirmDialog::confirmFormat(onAction);
            EXPECT_EQ(dialog->text, "Are you sure you want to format this device?\n\nIt may take up to one minute.");
            break;
        case erase:
            actionLabel = "Erase";
            dialog = ConfirmDialog::confirmEraseShows(onAction);
            EXPECT_EQ(dialog->text, "\nAre you sure you want to erase all shows?");
            break;
        }
        // Names a failing row by its enum values: "1/6" is info with an outside click.
        const std::string name = std::to_string(int(c.form)) + "/" + std::to_string(int(c.input));
        switch (c.input) {
        case enter: key(Key::Return, '\r'); break;
        // The dialogs' Return shortcut wants no modifiers, so Shift+Return must neither run the
        // action nor close the dialog.
        case shiftEnter: key(Key::Return, '\r', platform::Mod::Shift); break;
        case escape: key(Key::Escape, 27); break;
        case escapeCode:
            // The code travels through the event queue, not as a key event, and is picked up by
            // the update inside frame().
            postEvent(EventCode::escape);
            frame();
            break;
        case actionButton: clickButton(*dialog, actionLabel); break;
        case cancelButton: clickButton(*dialog, "Cancel"); break;
        // The point (5, 5) lies outside the dialog, which covers x 490 to 790 and y 325 to 475.
        case outside: click(5, 5); break;
        // The rectangle exists whether or not the button is shown, so this also checks that the
        // spot does nothing on an info dialog, while an alert closes.
        case closeButtonSpot: clickRect(dialog->getCloseButton().getRect()); break;
        }
        EXPECT_EQ(actions, c.actions) << name;
        EXPECT_EQ(cancels, c.cancels) << name;
        EXPECT_EQ(!dialog->isVisible(), c.closed) << name;
        // A closed confirmation drops out of the stack at the next frame.
        EXPECT_EQ(DialogStack::getOpenDialogs().size(), c.closed ? 0u : 1u) << name;
    }
}

// Three rounds with a start value of 42: Cancel must report nothing, Return must report the
// untouched 42, and an edited field must report the new number.
TEST_F(ConfirmDialogTest, SetIntHandsTheFieldValueToItsCallback) {
    std::vector<int> values;
    auto dialog = ConfirmDialog::showSetInt("Brightness", "Set", [&](int v) { values.push_back(v); }, 42);
    TextArray* field = nullptr;
    for (const auto& child : dialog->getContent()->getChildren())
        if (auto* f = dynamic_cast<TextArray*>(child.get())) field = f;
    ASSERT_NE(field, nullptr);
    frame();
    EXPECT_EQ(field->getText(), "42");
    clickButton(*dialog, "Cancel");
    EXPECT_TRUE(values.empty());

    DialogStack::clear();
    dialog = ConfirmDialog::showSetInt("Brightness", "Set", [&](int v) { values.push_back(v); }, 42);
    key(Key::Return, '\r');
    EXPECT_EQ(values, std::vector<int>{42});
    EXPECT_FALSE(dialog->isVisible());

    // A typed value goes through the field's range and reaches the callback on "Set".
    DialogStack::clear();
    // The Return round left 42 in the list, and the comparison below expects the typed value
    // alone.
    values.clear();
    dialog = ConfirmDialog::showSetInt("Brightness", "Set", [&](int v) { values.push_back(v); }, 42);
    // This dialog has a field of its own, so the pointer from the first round must be replaced
    // before it is used.
    for (const auto& child : dialog->getContent()->getChildren())
        if (auto* f = dynamic_cast<TextArray*>(child.get())) field = f;
    clickRect(field->getBoxScreenRect());
    ASSERT_TRUE(field->isEditing());
    // Selects the whole text first, so that the typed digits replace "42" and the result is 77
    // rather than a longer number.
    key('a', 'a', platform::Mod::Cmd);
    type("77");
    // The field is still being edited at this click, so "Set" has to pick up text that no Return
    // has confirmed.
    clickButton(*dialog, "Set");
    EXPECT_EQ(values, std::vector<int>{77});
    // Closing the dialog must also release the keyboard focus, or later keys would still belong to
    // a field that is gone from view.
    EXPECT_EQ(Focusable::focusedId, -1);
}

TEST_F(ConfirmDialogTest, PasswordPromptAcceptsOnlyTheCallersCodeAndLogsNeither) {
    // Opened before any prompt, so the counts at the end cover the log output of all the rows.
    platform::LogCaptureSink::Scope capture;
    const std::string code = "Kx7-orbit";
    // okButton ends the editing before the click, while okWhileFocused clicks with the field still
    // active; both must see the full text.
    enum Submit { okButton, enterKey, okWhileFocused };
    struct Case {
        std::string typed;
        Submit submit;
        bool accepted;
    };
    // The rejected rows are an empty entry, a wrong letter case, a code one character short and a
    // code with a trailing space, so the comparison must be exact and must not trim.
    const Case cases[] = {
        {"", okButton, false},
        {"kx7-orbit", okButton, false}, // letter case counts
        {"Kx7-orbi", enterKey, false},
        {"Kx7-orbit ", enterKey, false},
        {"Kx7-orbit", okButton, true},
        {"Kx7-orbit", enterKey, true},
        {"Kx7-orbit", okWhileFocused, true},
    };
    for (const Case& c : cases) {
        DialogStack::clear();
        int successes = 0;
        auto dialog = ConfirmDialog::showPasswordPrompt("Enter password to allow device config.", code,
                                                        [&] { ++successes; });
        TextArray* field = dialog->getPasswordField();
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(buttons(*dialog)[0]->getLabel().getText(), "Cancel"); // the rightmost
        EXPECT_TRUE(field->isEditing()) << "the field takes the keys as the prompt opens";
        // A click on the field that is already active must leave it in editing.
        clickRect(field->getBoxScreenRect());
        ASSERT_TRUE(field->isEditing());
        type(c.typed);
        if (c.submit == enterKey) {
            key(Key::Return, '\r');
        } else {
            if (c.submit == okButton) {
                field->finishEditing();
                ASSERT_FALSE(field->isEditing());
            }
            clickButton(*dialog, "Ok");
        }
        EXPECT_EQ(successes, c.accepted ? 1 : 0) << "'" << c.typed << "'";
        EXPECT_EQ(dialog->isVisible(), !c.accepted) << "'" << c.typed << "'";
        // A rejected entry keeps the prompt open and ready for another try, so the user need not
        // click the field again.
        if (!c.accepted) {
            EXPECT_EQ(field->getText(), "") << "a wrong code empties the field";
            EXPECT_TRUE(field->isEditing()) << "and the field takes the keys again";
        } else {
            EXPECT_TRUE(dialog->expectedPassword.empty()); // the closed prompt keeps no code
        }
    }
    // An empty field never matches a non-empty code; Escape closes the prompt unanswered.
    DialogStack::clear();
    int successes = 0;
    auto dialog = ConfirmDialog::showPasswordPrompt("Enter password.", code, [&] { ++successes; });
    // Escape closes the prompt without calling the success callback.
    key(Key::Escape, 27);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(successes, 0);
    EXPECT_EQ(capture->count(code), 0u);
    // Rejected entries must stay out of the log as well, so one of the wrong inputs is counted
    // too.
    EXPECT_EQ(capture->count("kx7-orbit"), 0u);
}

TEST_F(ConfirmDialogTest, NewestConfirmationTakesEventsBeforeAnOlderDialog) {
    int older = 0, newer = 0;
    auto first = ConfirmDialog::showConfirm("First?", "A", [&] { ++older; });
    auto second = ConfirmDialog::showConfirm("Second?", "B", [&] { ++newer; });
    key(Key::Return, '\r');
    EXPECT_EQ(newer, 1);
    EXPECT_EQ(older, 0);
    EXPECT_TRUE(first->isVisible());
    // The second dialog closed at the first Return and is not in this key's copy of the list, so
    // the older one now gets the event.
    key(Key::Return, '\r');
    EXPECT_EQ(older, 1);
}

TEST_F(ConfirmDialogTest, ShortcutListenerNeedsAFreeEventAndExactModifiers) {
    int runs = 0;
    // A modifier value of 0 means that no modifier may be held, not that modifiers are ignored.
    KeyShortcutListener listener(KeyShortcut(0, Key::Return), [&] { ++runs; });
    KeyEvent plain(Key::Return, '\r', 0);
    listener.keyDown(plain);
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(plain.isHandled());
    KeyEvent taken(Key::Return, '\r', 0);
    // An event that something else has already handled must not trigger the shortcut.
    taken.setHandled();
    listener.keyDown(taken);
    KeyEvent shifted(Key::Return, '\r', platform::Mod::Shift);
    listener.keyDown(shifted);
    EXPECT_EQ(runs, 1);
    // A key that does not match stays unmarked, so that other listeners can still use it.
    EXPECT_FALSE(shifted.isHandled());
}

TEST_F(ConfirmDialogTest, DrawsTheMessageOverTheDimmedWindow) {
    // The window and the render target have the same size, so dialog coordinates can be used
    // directly as pixel positions.
    window.size = {400, 300};
    Screen screen(400, 300);
    auto dialog = ConfirmDialog::showAlert("HHHH");
    auto list = frame();
    const auto image = screen.frame([&] { DialogStack::draw(list); }, Color(1, 1, 1));
    // The white background under a half-transparent black layer comes out at about 128.
    EXPECT_TRUE(pixelNear(image, 5, 5, {128, 128, 128, 255}, 2));
    // The message starts 30 in from the dialog's top-left corner: lit pixels there.
    const Rectf& r = dialog->getRect();
    // At 300 by 150 in a 400 by 300 window the dialog starts at (50, 75), so the loops scan x 80
    // to 129 and y 105 to 124.
    int lit = 0;
    for (int y = int(r.y1 + 30); y < int(r.y1 + 50); ++y)
        for (int x = int(r.x1 + 30); x < int(r.x1 + 80); ++x) {
            const Rgba p = pixelAt(image, x, y);
            // The limit of 200 lies well above the dimmed background's 128, so only bright text
            // pixels are counted.
            lit += p.r > 200 ? 1 : 0;
        }
    EXPECT_GT(lit, 20);
}
