// Edits as a person makes them: a colour dragged over several frames, the number keys, l, k,
// x and Shift+x, each followed through the undo history where it is an edit of the show.
#include "OptionsGuiSupport.h"

#include "core/Actions.h"
#include "effects/ZoFlashElement.h"
#include "effects/ZoGradientElement.h"
#include "effects/ZoSolidElement.h"
#include "options/ZoFlashOptions.h"
#include "options/ZoGradientOptions.h"
#include "options/ZoSolidOptions.h"
#include "platform/Log.h"
#include "platform/LogCaptureSink.h"
#include "widgets/ColorEdit.h"
#include "widgets/ColorWheel.h"
#include "widgets/TextArrayColor.h"

using namespace gm;
using namespace optionstest;

namespace {

// Counts the edits that elementEditedAction reports with true. The static initialiser registers
// the callback once, at the first call, so a test has to call this before the gesture it measures.
// The count is never reset, so compare differences and not totals.
int& appliedCount() {
    static int count = 0;
    static const bool registered = [] {
        elementEditedAction.registerCallback([](bool on) {
            if (on) ++count;
        });
        return true;
    }();
    (void)registered;
    return count;
}

class EditGesturesTest : public OptionsGuiTest {
protected:
    void SetUp() override {
        OptionsGuiTest::SetUp();
        lane = addGroup(136, "A")->getFirstTrack();
    }
    // Undo and redo rebuild the lanes: always the current ones.
    AbstractElementRef element(size_t i) const { return list->getTracks(false).at(0)->getElements().at(i); }
    TrackRef lane;
};

TEST_F(EditGesturesTest, AColourDraggedOverFramesAppliesPerChangedFrameAndIsOneUndoStep) {
    put(lane, std::make_shared<ZoSolidElement>(Color(1.0f, 0.0f, 0.0f)), 0, 1000);
    put(lane, std::make_shared<ZoSolidElement>(Color(1.0f, 0.0f, 0.0f)), 1000, 2000);
    frame();
    select(element(1));
    select(element(0), platform::Mod::Shift);
    auto solidPanel = panel<ZoSolidOptions>(solidElement);
    ASSERT_EQ(shown(), solidPanel);
    // The rectangle is passed as a function, since scrolling moves the wheel.
    scrollIntoView([&]() -> Rectf { return solidPanel->getColorEdit()->getWheel().getRect(); });
    const ColorWheel& wheel = solidPanel->getColorEdit()->getWheel();
    const int undoBefore = history->getUndoCount();
    const int appliedBefore = appliedCount();
    // Along the hue ring: each step is another colour.
    const glm::vec2 c = wheel.getCenter();
    // Halfway between the ring's edges, so the points to the right of, above and left of the
    // centre all lie on the hue ring.
    const float r = (wheel.getInnerRadius() + wheel.getOuterRadius()) / 2.0f;
    move({c.x + r, c.y});
    down({c.x + r, c.y});
    frame();
    dragTo({c.x, c.y - r});
    frame();
    frame(); // a frame without movement applies nothing
    dragTo({c.x - r, c.y});
    frame();
    up({c.x - r, c.y});
    frame();
    const Color dragged = std::static_pointer_cast<ZoSolidElement>(element(0))->getColor();
    // The press and the two moves each apply a colour, while the frame without movement and the
    // release at the last point add nothing. All three applications still have to share one undo
    // step.
    EXPECT_EQ(appliedCount() - appliedBefore, 3) << "press, two drags";
    EXPECT_EQ(std::static_pointer_cast<ZoSolidElement>(element(1))->getColor(), dragged);
    EXPECT_NE(dragged, Color(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(history->getUndoCount() - undoBefore, 1);

    undo();
    EXPECT_EQ(std::static_pointer_cast<ZoSolidElement>(element(0))->getColor(), Color(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(std::static_pointer_cast<ZoSolidElement>(element(1))->getColor(), Color(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(solidPanel->getColor(), Color(1.0f, 0.0f, 0.0f)) << "the panel follows the restored element";
    redo();
    EXPECT_EQ(std::static_pointer_cast<ZoSolidElement>(element(0))->getColor(), dragged);
    EXPECT_EQ(std::static_pointer_cast<ZoSolidElement>(element(1))->getColor(), dragged);
}

TEST_F(EditGesturesTest, ANumberKeyLocksEverySelectedElementAndRepeatsOnlyTheFlash) {
    put(lane, std::make_shared<ZoGradientElement>(), 0, 1000);
    put(lane, std::make_shared<ZoFlashElement>(), 1000, 2000);
    frame();
    select(element(0));
    select(element(1), platform::Mod::Shift);
    auto flashPanel = panel<ZoFlashOptions>(flashElement);
    // The gradient was selected first and the flash last, and the panel belongs to the element
    // selected last.
    ASSERT_EQ(shown(), flashPanel);
    const int undoBefore = history->getUndoCount();
    typeKey('4', platform::Mod::Cmd);
    auto flash = std::static_pointer_cast<ZoFlashElement>(element(1));
    EXPECT_TRUE(element(0)->getLockSizing());
    EXPECT_TRUE(flash->getLockSizing());
    // The flash lasts 2000 - 1000 = 1000, so four repeats give a period of 1000 / 4 = 250 and a
    // frequency of 1000 / 250 = 4 Hz.
    EXPECT_EQ(flash->getPeriod(), 250);
    EXPECT_DOUBLE_EQ(flashPanel->getRepeats(), 4.0) << "the panel reloaded";
    EXPECT_EQ(flashPanel->getPeriod(), 250.0);
    EXPECT_EQ(flashPanel->getFrequencyText(), "4 Hz");
    EXPECT_TRUE(flashPanel->isLockSizing());
    // One key press on two elements is a single undo step.
    EXPECT_EQ(history->getUndoCount() - undoBefore, 1);
}

TEST_F(EditGesturesTest, LTwiceLocksThenUnlocksAndKLogsWithoutAnImage) {
    put(lane, std::make_shared<ZoSolidElement>(), 0, 1000);
    put(lane, std::make_shared<ZoSolidElement>(), 1000, 2000);
    frame();
    select(element(1));
    element(1)->setLockSizing(true); // the key sets one state for all, whatever each had
    select(element(0), platform::Mod::Shift);
    ASSERT_EQ(currentOptionsKey, solidElement);
    // Element 1 is locked already. If the key toggled each element by itself, this press would
    // unlock it; instead both must end up locked, and the second press unlocks both.
    typeKey('l');
    EXPECT_TRUE(element(0)->getLockSizing());
    EXPECT_TRUE(element(1)->getLockSizing());
    typeKey('l');
    EXPECT_FALSE(element(0)->getLockSizing());
    EXPECT_FALSE(element(1)->getLockSizing());

    auto sink = std::make_shared<platform::LogCaptureSink>();
    // The sink is attached just around the key press, so the count of 1 comes from this k alone.
    platform::Log::addSink(sink);
    typeKey('k');
    platform::Log::removeSink(sink);
    EXPECT_EQ(sink->count("Toggle original size"), 1u);
}

// Element 0 is selected last, so the panel shows its red as colour A and its blue as colour B.
// Plain x changes only which of the two is edited; Shift+x must also reach element 1, which the
// panel does not show.
TEST_F(EditGesturesTest, XSwitchesTheEditedColourAndShiftXSwapsThemInEveryFlash) {
    put(lane, std::make_shared<ZoFlashElement>(Color(1, 0, 0), Color(0, 0, 1), 30, 200), 0, 1000);
    put(lane, std::make_shared<ZoFlashElement>(Color(0, 1, 0), Color(1, 1, 1), 70, 400), 1000, 2000);
    frame();
    select(element(1));
    select(element(0), platform::Mod::Shift);
    auto flashPanel = panel<ZoFlashOptions>(flashElement);
    ASSERT_EQ(shown(), flashPanel);
    const TwoColorHeader& header = flashPanel->getHeader();
    const glm::vec2 origin = options()->getContentRect().getUpperLeft();
    // The edited colour is drawn with radius 15 and the other with 10, so x exchanges the two
    // sizes.
    EXPECT_EQ(header.radii[0], 15.0f);
    EXPECT_EQ(header.bar.x1 - origin.x, 55.0f);
    typeKey('x');
    EXPECT_EQ(flashPanel->getEditedColor(), 1);
    EXPECT_EQ(header.radii[0], 10.0f);
    EXPECT_EQ(header.radii[1], 15.0f);
    EXPECT_EQ(header.bar.x1 - origin.x, 45.0f) << "the bar's left end moves";
    EXPECT_EQ(header.bar.x2 - origin.x, 175.0f);
    // Colour B is blue (0, 0, 1), so its red field reads "0"; colour A is pure red and would show
    // another value.
    EXPECT_EQ(flashPanel->getCurrentColorEdit()->getRedField().getText(), "0") << "colour B's editor";

    typeKey('x', platform::Mod::Shift);
    auto a = std::static_pointer_cast<ZoFlashElement>(element(0));
    auto b = std::static_pointer_cast<ZoFlashElement>(element(1));
    EXPECT_EQ(a->getColorA(), Color(0, 0, 1));
    EXPECT_EQ(a->getColorB(), Color(1, 0, 0));
    EXPECT_EQ(a->getDuty(), 30);
    EXPECT_EQ(a->getPeriod(), 200);
    EXPECT_EQ(b->getColorA(), Color(1, 1, 1));
    EXPECT_EQ(b->getColorB(), Color(0, 1, 0));
    EXPECT_EQ(b->getPeriod(), 400);
    EXPECT_EQ(flashPanel->getColorA(), Color(0, 0, 1)) << "the panel shows the swap without applying it again";
    // Another frame gives the panel a chance to write its colours back. Were the swap applied a
    // second time, element 1's colour A would be green again.
    frame();
    EXPECT_EQ(b->getColorA(), Color(1, 1, 1));

    // A press 18 px from colour A's centre picks it; 19 px away does not.
    const glm::vec2 centreA = header.centres[0];
    // Colour B is being edited, so a miss leaves 1 and a hit changes it to 0. The miss comes
    // first, because after a hit it could no longer be told apart.
    click(centreA + glm::vec2(0.0f, 19.0f));
    EXPECT_EQ(flashPanel->getEditedColor(), 1);
    click(centreA + glm::vec2(0.0f, 18.0f));
    EXPECT_EQ(flashPanel->getEditedColor(), 0);
}

} // namespace
