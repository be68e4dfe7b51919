// The live-control dialog in the test window against simulated remotes: what each control
// sends (read back from the remotes' transcripts), driven with xdotool through the dialog.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "LiveTestSupport.h"
#include "live/LiveControlContent.h"
#include "live/LiveControlDialog.h"
#include "live/CompactDynamicModeSelector.h"
#include "live/DynamicModeSelector.h"
#include "live/SetIntSelector.h"
#include "model/LiveControlVariables.h"
#include "platform/LogCaptureSink.h"
#include "ui/DialogStack.h"
#include "widgets/Button.h"
#include "widgets/CheckBox.h"
#include "widgets/ColorEdit.h"
#include "widgets/ColorWheel.h"
#include "widgets/FavoriteColorSelector.h"
#include "widgets/FavoriteModeSelector.h"

using namespace gm;
using lwtest::Commands;
using lwtest::DialogHost;
using lwtest::SimRemote;
using Step = DialogHost::Step;

namespace {

// The page's children in building order.
enum Child { blackout, standby, colorEdit, favoriteColors, favoriteModes, modes, compactModes, abMode, brightness, speed,
             // The values are positions in getChildren(), which child() looks up, so a control
             // added or moved on the page needs the same change here.
             compactSwitch };

// Holds what outlives the dialog: run() creates and drops the dialog, while the device list and
// the variables stay, so a test can still read state and transcripts after run() returns. A test
// that wants remotes declares them itself and hands them to deviceList before run().
class LiveControlDialogTest : public ::testing::Test {
protected:
    // Runs before the members are destroyed, so the list stops while the ports file and its
    // directory still exist.
    void TearDown() override { deviceList->stop(); }

    // The steps are put together before the first callback has created the dialog, so they must
    // not touch it until they execute; that is why the position helpers below return functions
    // instead of points.
    void run(const std::vector<Step>& steps, const std::function<void()>& everyFrame = {}) {
        DialogHost::run(
            [this] {
                dialog = std::make_shared<LiveControlDialog>(
                    deviceList, variables,
                    Dialog::Format().setSize({50, 50}).setMinSize({1000, 650}).setCloseButtonOffset({12, 10}));
                DialogStack::add(dialog);
                dialog->open();
            },
            steps, [this] { dialog.reset(); }, everyFrame);
    }
    std::shared_ptr<UiComponent> child(Child c) const { return dialog->getContent()->getChildren().at(size_t(c)); }
    // The centre of cell `index` of the selector that is child c.
    std::function<glm::vec2()> cell(Child c, size_t index) const {
        return [this, c, index] {
            // The cast gives null for a child that is not a ValueSelector, and the next line
            // dereferences it, so c has to be a selector; plain controls such as blackout go
            // through centreOf().
            auto selector = std::dynamic_pointer_cast<ValueSelector>(child(c));
            return lwtest::centre(selector->getCells().at(index)->getScreenRect());
        };
    }
    std::function<glm::vec2()> centreOf(Child c) const {
        return [this, c] { return lwtest::centre(child(c)->getRect()); };
    }
    // A point on the colour wheel's ring at the angle.
    std::function<glm::vec2()> ring(float degrees) const {
        return [this, degrees] {
            const ColorWheel& wheel = dialog->getContent()->getColorEdit()->getWheel();
            // Halfway between the two radii, so the point lies on the ring and not on its edge.
            // With radii 80 and 100, r is 90 and ring(0) is the centre plus (90, 0).
            const float r = (wheel.getInnerRadius() + wheel.getOuterRadius()) * 0.5f;
            const float a = degrees * 3.14159265f / 180.0f;
            return wheel.getCenter() + r * glm::vec2(std::cos(a), std::sin(a));
        };
    }
    // count is the total since the remote started, not the number for the last click. The remote
    // is captured by reference and has to outlive run().
    static Step sent(SimRemote& remote, size_t count) {
        return DialogHost::until([&remote, count] { return remote.hasReceived(count); },
                                 std::to_string(count) + " commands");
    }
    // Frames pass and nothing more arrives.
    static std::vector<Step> nothingMore(SimRemote& remote, size_t count) {
        // The ten frames give a late or repeated command time to arrive, and the exact size then
        // catches it.
        return {DialogHost::waitFrames(10),
                DialogHost::act([&remote, count] { EXPECT_EQ(remote.received().size(), count) << "sent more"; })};
    }

    // Declared first because members are initialised in order of declaration, and this one has to
    // set the environment before deviceList exists.
    lwtest::NoSessionBusLaunch noBusLaunch;
    lwtest::ScopedHome home;
    // Remotes are handed over with their ports listed here, before the list looks for ports.
    lwtest::TempDir portsDir;
    // Built from portsDir, so it must be declared after it; destruction in reverse order then
    // keeps the directory until this object is gone.
    lwsim::ExtraPortsFile ports{portsDir.path() / "ports"};
    // The list's clock stands still: no periodic scan asks the remotes for their information
    // in the middle of what a test counts.
    std::shared_ptr<DeviceList> deviceList = std::make_shared<DeviceList>([] { return 0.0; });
    std::shared_ptr<LiveControlVariables> variables = std::make_shared<LiveControlVariables>();
    std::shared_ptr<LiveControlDialog> dialog;
};

// Mode m of the full selector is its cell 5 + m.
size_t modeCell(int mode) { return 5 + size_t(mode); }

} // namespace

// Each click waits for its command before the next one is made, so the transcript has a fixed
// order and can be compared as a whole. The commands build on each other: a program line carries
// the settings left by earlier clicks.
TEST_F(LiveControlDialogTest, EachControlSendsItsProgramToTheRemote) {
    SimRemote remote(ports, {});
    SimRemote::handTo(*deviceList, {&remote});
    std::vector<Step> steps = {DialogHost::waitFrames(3),
                               DialogHost::check([this](const platform::Surface8u& frame) {
                                   EXPECT_EQ(dialog->getCurrentTab(), 0);
                                   EXPECT_TRUE(dialog->getContent()->isVisible());
                                   // The page's background under the dialog's header.
                                   EXPECT_TRUE(lwtest::pixelNear(frame, int(dialog->getRect().x2) - 30,
                                                                 int(dialog->getRect().y2) - 30, {41, 41, 41, 255}, 2));
                               })};
    auto add = [&steps](std::vector<Step> more) { steps.insert(steps.end(), more.begin(), more.end()); };
    add(nothingMore(remote, 0)); // opening sends nothing
    // Mode 13 is cell 5 + 13 = 18 and travels as e15, so mode numbers and the numbers in the
    // program text differ. Brightness goes out alone as b2, the other clicks as whole programs.
    // abMode 2 sends both halves and makes B the edited one; abMode 0 joins them and keeps B's
    // colour 0xff00ff.
    add({DialogHost::click(cell(modes, modeCell(13))), sent(remote, 1),
         DialogHost::click(cell(speed, 3)), sent(remote, 2),
         DialogHost::click(cell(brightness, 2)), sent(remote, 3),
         DialogHost::click(cell(abMode, 2)), sent(remote, 4),
         DialogHost::click(cell(abMode, 0)), sent(remote, 5),
         DialogHost::click(cell(favoriteColors, 0)), sent(remote, 6)});
    add(nothingMore(remote, 6)); // the favourite's colour is not sent a second time
    // One selector takes the other's place, so the next clicks have to wait for both flags.
    // Changing the view must not send anything either.
    add({DialogHost::click(centreOf(compactSwitch)),
         DialogHost::until([this] { return child(modes)->isHidden() && !child(compactModes)->isHidden(); },
                           "the compact selector")});
    add(nothingMore(remote, 6));
    // The first favourite click repeats command 7, since it stores e16 and applies it at once;
    // after e20 has been sent, the same favourite brings e16 back. Standby after blackout sends
    // two commands, lstop 0 and gmute 0, hence the jump from 11 to 13.
    add({// "next" of the compact selector's row 1: mode 9.
         DialogHost::click(cell(compactModes, 5 + 3 + 1)), sent(remote, 7),
         // An empty favourite stores the set-up and applies it.
         DialogHost::click(cell(favoriteModes, 0)), sent(remote, 8),
         DialogHost::click(cell(compactModes, 2)), sent(remote, 9),
         DialogHost::click(cell(favoriteModes, 0)), sent(remote, 10),
         DialogHost::click(centreOf(blackout)), sent(remote, 11),
         DialogHost::click(centreOf(standby)), sent(remote, 13)});
    run(steps);
    EXPECT_EQ(remote.received(), (Commands{
                                     "lprog 0,mM*B!0*A!0c0x0000ffe15s0b5",
                                     "lprog 0,mM*B!0*A!0c0x0000ffe15s3b5",
                                     "lprog 0,b2",
                                     "lprog 0,mA*A!0c0x0000ffe15s3*B!0c0xff00ffeCOb2",
                                     "lprog 0,mM*B!0*A!0c0xff00ffeCOb2",
                                     "lprog 0,mM*B!0*A!0c0xff0000eCOb2",
                                     "lprog 0,mM*B!0*A!0c0xff0000e16s0b2",
                                     "lprog 0,mM*B!0*A!0c0xff0000e16s0b2",
                                     "lprog 0,mM*B!0*A!0c0xff0000e20s0b2",
                                     "lprog 0,mM*B!0*A!0c0xff0000e16s0b2",
                                     "gmute 1",
                                     "lstop 0",
                                     "gmute 0",
                                 }));
    // B was being edited when the halves joined: the single segment is B.
    EXPECT_EQ(variables->segments, (std::vector<std::shared_ptr<LiveControlSegment>>{variables->segmentB}));
    // The favourite put the stored mode back: 14 belongs to the e16 of the last program line, not
    // to the e20 picked in between.
    EXPECT_EQ(variables->segmentB->mode, 14);
    EXPECT_TRUE(variables->compactView);
    EXPECT_TRUE(variables->favoriteModes[0].used);
}

TEST_F(LiveControlDialogTest, TwoRemotesEachGetEverySendWithTheirGroup) {
    SimRemote plain(ports, {});
    SimRemote grouped(ports, {"--group"});
    // With group 0 the two expected transcripts would be equal, and the test could not show whose
    // group was used.
    ASSERT_NE(grouped.group(), "0");
    SimRemote::handTo(*deviceList, {&plain, &grouped});
    // Each click waits for both transcripts, because one remote may get its command later than the
    // other. cell(modes, 2) goes without modeCell(), so it is a family cell, sent as ePUs0, and
    // not mode 2. With abMode 1 it changes A alone; B keeps eCO.
    run({DialogHost::click(cell(abMode, 1)), sent(plain, 1), sent(grouped, 1),
         DialogHost::click(cell(brightness, 0)), sent(plain, 2), sent(grouped, 2),
         DialogHost::click(cell(modes, 2)), sent(plain, 3), sent(grouped, 3),
         DialogHost::click(centreOf(blackout)), sent(plain, 4), sent(grouped, 4)});
    const std::string program = "mA*A!0c0x0000ffeCO*B!0c0xff00ffeCOb5";
    const std::string pulse = "mA*A!0c0x0000ffePUs0*B!0c0xff00ffeCOb0";
    EXPECT_EQ(plain.received(), (Commands{"lprog 0," + program, "lprog 0,b0", "lprog 0," + pulse, "gmute 1"}));
    const std::string g = grouped.group();
    // The group stands in each lprog line, while gmute carries none and is the same for both
    // remotes.
    EXPECT_EQ(grouped.received(),
              (Commands{"lprog " + g + "," + program, "lprog " + g + ",b0", "lprog " + g + "," + pulse, "gmute 1"}));
}

// Compares three counts for one drag: frames in which the colour changed, colours logged and
// programs received. The first two must be equal; the third may be smaller.
TEST_F(LiveControlDialogTest, AColourDraggedOnTheWheelIsSentOncePerChangedFrame) {
    SimRemote remote(ports, {});
    SimRemote::handTo(*deviceList, {&remote});
    platform::LogCaptureSink::Scope capture;
    int changedFrames = 0;
    Color seen = variables->segmentA->color;
    std::vector<Step> steps = {DialogHost::waitFrames(3), DialogHost::pressAt(ring(10.0f))};
    // From 20 to 200 in steps of 15 gives 13 moves; with the press at 10 and the release at 215
    // the drag covers more than half the ring.
    for (float a = 20.0f; a <= 200.0f; a += 15.0f) steps.push_back(DialogHost::moveTo(ring(a)));
    steps.push_back(DialogHost::releaseAt(ring(215.0f)));
    // The queue is also empty before the first send, so the condition asks for a received command
    // as well.
    steps.push_back(DialogHost::until([&] { return remote.remote->cmdQueue->isEmpty() && !remote.received().empty(); },
                                      "the last colour"));
    steps.push_back(DialogHost::waitFrames(10));
    // The hook runs before the dialog's update in each frame: a colour that changed here is one
    // the page is about to send.
    run(steps, [&] {
        if (variables->segmentA->color != seen) ++changedFrames;
        seen = variables->segmentA->color;
    });
    // With hardly any changed frames the comparisons below would prove little, so the drag has to
    // have spread over at least four.
    ASSERT_GT(changedFrames, 3);
    EXPECT_EQ(int(capture->count("Color: ")), changedFrames);
    // A send still waiting is replaced by the next; the last one always arrives.
    const Commands received = remote.received();
    ASSERT_FALSE(received.empty());
    EXPECT_LE(int(received.size()), changedFrames);
    // rfind with position 0 can match at the start alone, so this tests the prefix.
    for (const std::string& line : received) EXPECT_EQ(line.rfind("lprog 0,mM*B!0*A!0c0x", 0), 0u) << line;
    EXPECT_EQ(received.back(), "lprog 0," + variables->getProgramText());
    EXPECT_NE(variables->segmentA->color, Color(0, 0, 1));
}

// With no remote there is no transcript to wait for, so the steps wait on the variables instead.
// abMode 2 comes first because speed and colour then go to segmentB.
TEST_F(LiveControlDialogTest, WithoutARemoteTheControlsStillChangeTheState) {
    run({DialogHost::click(cell(abMode, 2)), DialogHost::until([this] { return variables->ABmode == 2; }, "B"),
         DialogHost::click(cell(speed, 7)), DialogHost::until([this] { return variables->segmentB->speed == 7; }, "speed"),
         DialogHost::click(cell(brightness, 1)), DialogHost::until([this] { return variables->brightness == 1; }, "20 %"),
         DialogHost::click(cell(favoriteColors, 4)),
         DialogHost::until([this] { return variables->segmentB->color == Color(0, 1, 0); }, "green"),
         // Closing and opening again keeps every setting.
         DialogHost::key("Escape"), DialogHost::until([this] { return !dialog->isVisible(); }, "closed"),
         DialogHost::act([this] { dialog->open(); }), DialogHost::waitFrames(3),
         DialogHost::check([this](const platform::Surface8u& frame) {
             // The reopened dialog has to draw the earlier choices as selected without another
             // click.
             auto speedCells = std::dynamic_pointer_cast<ValueSelector>(child(speed))->getCells();
             EXPECT_TRUE(lwtest::filled(frame, *speedCells[7], lwtest::selectedFill));
             auto abCells = std::dynamic_pointer_cast<ValueSelector>(child(abMode))->getCells();
             EXPECT_TRUE(lwtest::filled(frame, *abCells[2], lwtest::selectedFill));
         })});
    EXPECT_TRUE(deviceList->getRemotes().empty());
    const platform::JsonTree saved = variables->save();
    EXPECT_EQ(saved.getValueForKey<int>("ABmode"), 2);
    EXPECT_EQ(saved.getValueForKey<int>("brightness"), 1);
    // B is the second entry of currentAB, so index 1 reads the speed clicked above.
    EXPECT_EQ(saved.getChild("currentAB").getChild(std::size_t(1)).getValueForKey<int>("speed"), 7);
}
