/*
 * Tests the base Dialog and DialogStack: placement, closing, event order, modality, lifetime in
 * the list and drawing. A dialog is made as a shared_ptr and shown; the tests then take a copy of
 * the open list and pass events to that copy, newest dialog first. Handlers mark an event as
 * handled to keep it from whatever comes later. A closed ad hoc dialog leaves the list at the next
 * copy, so tests take a new copy after a change they want to see.
 */
#include <memory>
#include <stdexcept>
#include <string>

#include "TestAppWindow.h"
#include "TestWidgets.h"
#include "UiGlTest.h"
#include "core/Draw.h"
#include "core/EventCodes.h"
#include "core/EventQueue.h"
#include "platform/KeyCodes.h"
#include "ui/DialogStack.h"
#include "ui/SimpleWindow.h"

using namespace gm;
using namespace lwtest;
namespace Key = platform::Key;

namespace {

// An ad hoc dialog with one window holding a box, as the application's dialogs are built.
class BoxDialog : public Dialog {
public:
    explicit BoxDialog(const Format& format = Format()) : Dialog(format) {
        // The base constructor has already computed rect from the window size and the format, so
        // the inner window can be built from it here.
        auto window = std::make_shared<SimpleWindow>(rect);
        auto panel = std::make_shared<Content>(window->getContentRect(), window->getViewRect());
        // The box is kept in a member as well as in the panel, so that tests can read its
        // rectangle and its press count.
        box = std::make_shared<TestBox>(window->getContentRect(), window->getViewRect(), glm::vec2(10, 40),
                                        glm::vec2(40, 20));
        panel->addChild(box);
        window->addContent(panel);
        windows.push_back(window);
    }
    void onClose() override {
        // Counts the calls, so that a test can tell one close from a repeated one.
        ++closes;
        // Marks the dialog as done, so the stack drops it. A plain Dialog that is registered with
        // add() does not do this and stays listed after closing.
        finished = true;
    }
    std::shared_ptr<TestBox> box;
    int closes = 0;
};

class DialogTest : public UiGlTest {
protected:
    void SetUp() override {
        UiGlTest::SetUp();
        DialogStack::clear();
        // Escape codes live in a global queue, and one left over would close a dialog on its first
        // update.
        while (consumeEvent(EventCode::escape)) {}
    }
    void TearDown() override {
        DialogStack::clear();
        UiGlTest::TearDown();
    }
    TestAppWindow window{1280, 800};
};

// The UI root's order for one event: the dialogs of its copy of the list, then the panels.
template <typename Event>
void route(const DialogStack::List& list, void (*toDialogs)(const DialogStack::List&, Event&), Event& e,
           UiComponent* beneath, void (UiComponent::*handler)(Event&)) {
    // The component beneath is called even when a dialog has handled the event, so it must check
    // the mark itself. The modality test depends on this.
    toDialogs(list, e);
    if (beneath) (beneath->*handler)(e);
}

} // namespace

TEST_F(DialogTest, RectIsCentredNeverBelowItsMinimumAndFixedSidesIgnoreThePercentage) {
    struct Case {
        glm::ivec2 window;
        Dialog::Format format;
        Rectf expected;
    };
    // By default each side is half the window, raised to the minimum size. For 1000 by 560, half
    // is 500 by 280, so the minimum of 871 by 500 applies; the left edge (1000 - 871) / 2 = 64.5
    // becomes 65. A fixed side uses the minimum as its exact size: 400 wide in 1280 starts at 440.
    // The last row's size of 100 is a percentage and fills the window.
    const Case cases[] = {
        {{1280, 800}, Dialog::Format(), Rectf(320, 200, 960, 600)},
        {{1000, 560}, Dialog::Format().setMinSize({871, 500}), Rectf(65, 30, 936, 530)},
        // A window smaller than the minimum is overhung on both sides.
        {{600, 400}, Dialog::Format().setMinSize({800, 500}), Rectf(-100, -50, 700, 450)},
        {{1280, 800}, Dialog::Format().setMinSize({400, 300}).setFixedWidth(), Rectf(440, 200, 840, 600)},
        {{1280, 800}, Dialog::Format().setMinSize({400, 300}).setFixedHeight(), Rectf(320, 250, 960, 550)},
        {{1280, 800}, Dialog::Format().setSize({100, 100}).setMinSize({10, 10}), Rectf(0, 0, 1280, 800)},
    };
    for (const Case& c : cases) {
        // Must come before the dialog is made, since the rectangle is computed during
        // construction.
        window.size = c.window;
        auto dialog = std::make_shared<BoxDialog>(c.format);
        EXPECT_EQ(dialog->getRect(), c.expected) << c.window.x << "x" << c.window.y;
        // The close button sits 12 from the right edge and 10 below the top.
        EXPECT_EQ(dialog->getCloseButton().getRect(),
                  Rectf(c.expected.x2 - 32, c.expected.y1 + 10, c.expected.x2 - 12, c.expected.y1 + 30));
    }
}

TEST_F(DialogTest, CloseRulesForKeysClicksAndTheEscapeCode) {
    enum Action { escapeKey, otherKey, keyUp, clickOutside, clickInside, clickCloseButton, escapeCode };
    struct Case {
        const char* name;
        Action action;
        bool closeOnOutsideClick;
        bool showCloseButton;
        bool closes;
        // States whether the event ends up marked. A key that does not close the dialog is still
        // marked, which keeps it from the panels below, while a key-up is let through.
        bool handled;
    };
    const Case cases[] = {
        {"Escape", escapeKey, true, true, true, true},
        {"another key", otherKey, true, true, false, true},
        {"key-up passes unmarked", keyUp, true, true, false, false},
        {"outside click", clickOutside, true, true, true, true},
        {"outside click kept", clickOutside, false, true, false, true},
        {"inside click", clickInside, true, true, false, true},
        {"close button", clickCloseButton, false, true, true, true},
        {"hidden close button", clickCloseButton, false, false, false, true},
        {"escape code", escapeCode, false, false, true, false},
    };
    for (const Case& c : cases) {
        DialogStack::clear();
        auto dialog = std::make_shared<BoxDialog>();
        dialog->closeOnOutsideClick = c.closeOnOutsideClick;
        dialog->showCloseButton = c.showCloseButton;
        dialog->show();
        // One copy serves the whole action; the check at the end takes a new one to see whether
        // the dialog has left.
        const auto list = DialogStack::getOpenDialogs();
        const Rectf& r = dialog->getRect();
        const Rectf& button = dialog->getCloseButton().getRect();
        bool handled = false;
        switch (c.action) {
        case escapeKey:
        case otherKey: {
            KeyEvent e = keyPress(c.action == escapeKey ? Key::Escape : int('a'));
            DialogStack::keyDown(list, e);
            handled = e.isHandled();
            break;
        }
        case keyUp: {
            KeyEvent e = keyPress(Key::Escape);
            DialogStack::keyUp(list, e);
            handled = e.isHandled();
            break;
        }
        case clickOutside:
        case clickInside:
        case clickCloseButton: {
            // With the default rectangle of 320, 200 to 960, 600 these points are (5, 5) outside,
            // (520, 400) inside and (938, 220) on the close button.
            glm::ivec2 at = c.action == clickOutside  ? glm::ivec2(5, 5)
                            : c.action == clickInside ? glm::ivec2(int(r.x1 + 200), int(r.y1 + 200))
                                                      : glm::ivec2(int(button.x1 + 10), int(button.y1 + 10));
            MouseEvent e = pressAt(at.x, at.y);
            DialogStack::mouseDown(list, e);
            handled = e.isHandled();
            break;
        }
        case escapeCode:
            // The code closes the dialog even with both close options off. It has no event object
            // to mark, so handled stays false.
            postEvent(EventCode::escape);
            DialogStack::update(list);
            break;
        }
        EXPECT_EQ(!dialog->isVisible(), c.closes) << c.name;
        // onClose must run exactly once for a close and not at all otherwise.
        EXPECT_EQ(dialog->closes, c.closes ? 1 : 0) << c.name;
        EXPECT_EQ(handled, c.handled) << c.name;
        // A closed ad hoc dialog leaves the list at the next frame's copy.
        EXPECT_EQ(DialogStack::getOpenDialogs().size(), c.closes ? 0u : 1u) << c.name;
    }
}

TEST_F(DialogTest, NewestDialogTakesEventsFirstAndOnlyItCloses) {
    auto older = std::make_shared<BoxDialog>();
    older->show();
    auto newer = std::make_shared<BoxDialog>(Dialog::Format().setSize({30, 30}));
    newer->show();
    auto list = DialogStack::getOpenDialogs();
    ASSERT_EQ(list.size(), 2u);
    // The list is ordered newest first, and events are offered in that order.
    EXPECT_EQ(list[0], newer);
    EXPECT_EQ(list[1], older);

    // Outside both: only the newest closes, since it marks the press first.
    MouseEvent outside = pressAt(2, 2);
    // The older dialog also sees an outside press, but it arrives already marked and must not
    // close that dialog too.
    DialogStack::mouseDown(list, outside);
    EXPECT_FALSE(newer->isVisible());
    EXPECT_TRUE(older->isVisible());
    list = DialogStack::getOpenDialogs();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0], older);

    // One queued escape code is taken by the newest visible dialog only.
    auto third = std::make_shared<BoxDialog>();
    third->show();
    // The earlier copy does not contain the new dialog, so a fresh one is needed before the code
    // is delivered.
    list = DialogStack::getOpenDialogs();
    postEvent(EventCode::escape);
    // The first visible dialog removes the code from the queue, so the older one finds nothing to
    // act on.
    DialogStack::update(list);
    EXPECT_FALSE(third->isVisible());
    EXPECT_TRUE(older->isVisible());

    // Escape likewise.
    auto fourth = std::make_shared<BoxDialog>();
    fourth->show();
    list = DialogStack::getOpenDialogs();
    KeyEvent esc = keyPress(Key::Escape);
    DialogStack::keyDown(list, esc);
    EXPECT_FALSE(fourth->isVisible());
    EXPECT_TRUE(older->isVisible());
}

TEST_F(DialogTest, VisibleDialogIsModalForEverythingBeneathIt) {
    Rectf screen(0, 0, 1280, 800);
    // The box covers the whole window, so an event that gets past the dialog unmarked would show
    // up in its counters.
    TestBox beneath(screen, screen, {0, 0}, {1280, 800});
    auto dialog = std::make_shared<BoxDialog>();
    // Keeps the dialog open during the outside press, so that the test shows blocking and not
    // closing.
    dialog->closeOnOutsideClick = false;
    dialog->show();
    const auto list = DialogStack::getOpenDialogs();

    MouseEvent move = mouseAt(5, 5);
    route(list, &DialogStack::mouseMove, move, &beneath, &UiComponent::mouseMove);
    MouseEvent press = pressAt(5, 5);
    route(list, &DialogStack::mouseDown, press, &beneath, &UiComponent::mouseDown);
    MouseEvent wheel = mouseAt(5, 5, platform::MouseEvent::None, 0, 1.0f);
    route(list, &DialogStack::mouseWheel, wheel, &beneath, &UiComponent::mouseWheel);
    EXPECT_FALSE(beneath.hovered);
    EXPECT_EQ(beneath.presses, 0);
    EXPECT_EQ(beneath.wheels, 0);

    // The dialog's own box takes a press inside it.
    const Rectf& box = dialog->box->getRect();
    // The press lands on a box in the dialog and on the one beneath it at the same point; only the
    // dialog's box may count it.
    MouseEvent onBox = pressAt(int(box.x1 + 5), int(box.y1 + 5));
    route(list, &DialogStack::mouseDown, onBox, &beneath, &UiComponent::mouseDown);
    EXPECT_EQ(dialog->box->presses, 1);
    EXPECT_EQ(beneath.presses, 0);

    // Once closed, the dialog is inert and the panels act again.
    dialog->close();
    MouseEvent after = pressAt(5, 5);
    // This is the old copy, which still holds the closed dialog, so the dialog itself has to
    // ignore events once it is hidden.
    route(list, &DialogStack::mouseDown, after, &beneath, &UiComponent::mouseDown);
    EXPECT_EQ(beneath.presses, 1);
}

TEST_F(DialogTest, ShowWithoutSharedOwnerThrowsAndAddsNothing) {
    // An object on the stack has no shared_ptr owner, so asking for a shared pointer to itself
    // throws std::bad_weak_ptr. The checks below require that nothing changed before the throw.
    BoxDialog loose;
    EXPECT_THROW(loose.show(), std::bad_weak_ptr);
    EXPECT_FALSE(loose.isVisible());
    EXPECT_TRUE(DialogStack::getOpenDialogs().empty());

    // A registered dialog opens and closes any number of times and stays listed.
    auto registered = std::make_shared<Dialog>(Dialog::Format());
    DialogStack::add(registered);
    for (int i = 0; i < 3; ++i) {
        registered->open();
        EXPECT_TRUE(registered->isVisible());
        registered->close();
    }
    // The dialog is closed at this point and still counted, since being listed does not depend on
    // being visible here.
    EXPECT_EQ(DialogStack::getOpenDialogs().size(), 1u);
}

TEST_F(DialogTest, DrawsDimmedWindowAndFrameNewestOnTop) {
    window.size = {200, 100};
    Screen screen(200, 100);
    // Half of 200 by 100 is 100 by 50, and the minimum raises the height to 60, so the dialog
    // covers x 50 to 150 and y 20 to 80.
    auto first = std::make_shared<BoxDialog>(Dialog::Format().setMinSize({100, 60}));
    first->showCloseButton = false;
    first->show();
    auto list = DialogStack::getOpenDialogs();
    auto frame = screen.frame([&] { DialogStack::draw(list); }, Color(1, 1, 1));
    EXPECT_TRUE(pixelNear(frame, 5, 5, {128, 128, 128, 255}, 2));        // white under half black
    EXPECT_TRUE(pixelNear(frame, 60, 20 + 30, toRgba(ColorA(0.159f, 0.159f, 0.159f, 1)), 2)); // its panel
    const Rectf& box = first->box->getRect();
    EXPECT_TRUE(pixelNear(frame, int(box.x1 + 5), int(box.y1 + 5), {255, 0, 0, 255}, 2));

    // A second dialog dims again, over the first.
    auto second = std::make_shared<BoxDialog>(Dialog::Format().setMinSize({40, 20}).setSize({0, 0}));
    // Without its inner window the dialog shows only its own frame, whose colour differs from the
    // first dialog's panel.
    second->windows.clear();
    second->showCloseButton = false;
    second->show();
    list = DialogStack::getOpenDialogs();
    frame = screen.frame([&] { DialogStack::draw(list); }, Color(1, 1, 1));
    // Each visible dialog adds a half-black layer, so white goes from 255 to 128 and then to 64.
    EXPECT_TRUE(pixelNear(frame, 5, 5, {64, 64, 64, 255}, 2));
    EXPECT_TRUE(pixelNear(frame, 100, 50, toRgba(ColorA(0.22f, 0.22f, 0.22f, 1)), 2)); // the newest frame on top
}
