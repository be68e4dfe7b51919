// The OSC console in a real window over a real receiver, polled every frame as the application
// polls it: clicks, typing and wheel turns come from xdotool, frames are read back, datagrams
// travel over the loopback interface.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "support/DialogHost.h"
#include "OscWire.h"
#include "config/ConfigStatusIndicator.h"
#include "core/ConfigMessageQueue.h"
#include "core/Draw.h"
#include "core/Globals.h"
#include "live/OscDialog.h"
#include "live/OscHelpContent.h"
#include "live/OscSettingContent.h"
#include "osc/OscReceiver.h"
#include "support/PixelChecks.h"
#include "support/TestSupport.h"
#include "ui/DialogStack.h"
#include "ui/ScrollableWindow.h"
#include "widgets/Button.h"
#include "widgets/TextArrayNumeric.h"

using namespace gm;
using lwtest::DialogHost;
using Step = DialogHost::Step;

namespace {

glm::vec2 centre(const Rectf& r) { return {(r.x1 + r.x2) / 2.0f, (r.y1 + r.y2) / 2.0f}; }

bool light(const lwtest::Rgba& p) { return p.r > 150 && p.g > 150 && p.b > 150; }

// The first and last columns with light pixels in the rows y1..y2 between x1 and x2; (INT_MAX,
// -1) when there are none.
std::pair<int, int> inkColumns(const platform::Surface8u& frame, int x1, int x2, int y1, int y2) {
    int left = INT_MAX, right = -1;
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x)
            if (light(lwtest::pixelAt(frame, x, y))) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    return {left, right};
}

// The brightest value of each channel in the band of one text line (baseline y).
lwtest::Rgba brightest(const platform::Surface8u& frame, int x1, int x2, int baseline) {
    lwtest::Rgba best{0, 0, 0, 255};
    for (int y = baseline - 12; y <= baseline + 2; ++y)
        for (int x = x1; x < x2; ++x) {
            const lwtest::Rgba p = lwtest::pixelAt(frame, x, y);
            best.r = std::max(best.r, p.r);
            best.g = std::max(best.g, p.g);
            best.b = std::max(best.b, p.b);
        }
    return best;
}

std::vector<std::string> texts(ConfigMessageQueue& log) {
    std::vector<std::string> out;
    for (const auto& message : log.copyMessages()) out.push_back(message.text);
    return out;
}

class OscConsoleTest : public ::testing::Test {
protected:
    void SetUp() override {
        oscEnabled = false;
        receiver = std::make_shared<OscReceiver>();
        receiver->localPort = lwtest::freeUdpPort();
    }
    void TearDown() override {
        receiver.reset();
        oscEnabled = false;
    }

    // The console as the interface root makes and opens it, the receiver polled before every
    // frame's update.
    void run(const std::vector<Step>& steps) {
        DialogHost::run(
            [&] {
                dialog = std::make_shared<OscDialog>(
                    receiver, Dialog::Format().setSize({0, 0}).setMinSize({700, 500}).setCloseButtonOffset({12, 10}));
                DialogStack::add(dialog);
                dialog->open();
            },
            steps, [&] { dialog.reset(); }, [&] { receiver->update(); });
    }

    OscSettingContent& page() { return *dialog->getSettingContent(); }
    std::vector<std::string> lines() { return texts(*receiver->messageLog); }
    bool logHas(const std::string& line) {
        const auto all = lines();
        return std::find(all.begin(), all.end(), line) != all.end();
    }
    std::string onLine(int port) { return "OSC on, port: " + std::to_string(port); }

    // Exactly one of the two buttons is shown, and the frame shows its label: the light
    // pixels inside it span the width of that label rather than of the other.
    void expectSwitchButton(const platform::Surface8u& frame, bool disableShown) {
        Button& shown = disableShown ? *page().getDisableButton() : *page().getEnableButton();
        Button& hidden = disableShown ? *page().getEnableButton() : *page().getDisableButton();
        EXPECT_FALSE(shown.isHidden());
        EXPECT_TRUE(hidden.isHidden());
        const Rectf& r = shown.getRect();
        const auto [left, right] = inkColumns(frame, int(r.x1) + 2, int(r.x2) - 2, int(r.y1) + 2, int(r.y2) - 2);
        ASSERT_GE(right, left) << "no label drawn";
        const float width = float(right - left + 1);
        const float want = Draw::measureText(disableShown ? "Disable OSC" : "Enable OSC", 13.0f).x;
        const float other = Draw::measureText(disableShown ? "Enable OSC" : "Disable OSC", 13.0f).x;
        EXPECT_LT(std::abs(width - want), std::abs(width - other)) << "drawn " << width;
    }
    Step switchButtonShows(bool disableShown) {
        return DialogHost::check(
            [this, disableShown](const platform::Surface8u& frame) { expectSwitchButton(frame, disableShown); });
    }
    Step clickSwitchButton() {
        return DialogHost::click([this] {
            return centre(oscEnabled ? page().getDisableButton()->getRect() : page().getEnableButton()->getRect());
        });
    }
    // Into the port field: a click, all selected, the typed text replacing it, Return.
    std::vector<Step> typePort(const std::string& text) {
        return {DialogHost::click([this] { return centre(page().getPortField()->getBoxScreenRect()); }),
                DialogHost::until([this] { return page().getPortField()->isEditing(); }, "the port field edited"),
                DialogHost::key("ctrl+a"), DialogHost::type(text), DialogHost::key("Return")};
    }

    std::shared_ptr<OscReceiver> receiver;
    std::shared_ptr<OscDialog> dialog;
};

} // namespace

TEST_F(OscConsoleTest, TheSwitchButtonFollowsOscEnabledWhoeverSwitches) {
    const int port = receiver->localPort;
    run({
        DialogHost::waitFrames(3),
        switchButtonShows(false),
        clickSwitchButton(),
        DialogHost::until([] { return oscEnabled; }, "OSC on"),
        DialogHost::waitFrames(2),
        switchButtonShows(true),
        DialogHost::check([&](const platform::Surface8u&) { EXPECT_EQ(lines().back(), onLine(port)); }),
        // The menu's "Use OSC" posts the code on which the application toggles the receiver.
        DialogHost::act([&] { receiver->toggle(); }),
        DialogHost::waitFrames(2),
        switchButtonShows(false),
        DialogHost::act([&] { receiver->toggle(); }),
        DialogHost::waitFrames(2),
        switchButtonShows(true),
        clickSwitchButton(),
        DialogHost::until([] { return !oscEnabled; }, "OSC off"),
        DialogHost::waitFrames(2),
        switchButtonShows(false),
        DialogHost::check([&](const platform::Surface8u&) {
            EXPECT_EQ(lines(), (std::vector<std::string>{onLine(port), "OSC off", onLine(port), "OSC off"}));
            EXPECT_FALSE(receiver->receiver);
        }),
    });
}

TEST_F(OscConsoleTest, APortHeldElsewhereLeavesEnableOscAndEndsTheLogWithOscOff) {
    lwtest::UdpPeer holder;
    ASSERT_TRUE(holder.bound);
    receiver->localPort = holder.port();
    run({
        DialogHost::waitFrames(3),
        clickSwitchButton(),
        DialogHost::until([&] { return logHas("OSC off"); }, "the switch-on ended"),
        DialogHost::waitFrames(2),
        switchButtonShows(false),
        DialogHost::check([&](const platform::Surface8u&) {
            EXPECT_EQ(lines(), (std::vector<std::string>{onLine(holder.port()), "OSC off"}));
            EXPECT_FALSE(oscEnabled);
        }),
    });
}

TEST_F(OscConsoleTest, ThePortFieldKeepsToOneTo65535AndFiveCharacters) {
    receiver->localPort = 4000;
    std::vector<Step> steps{DialogHost::waitFrames(3)};
    auto add = [&](std::vector<Step> more) { steps.insert(steps.end(), more.begin(), more.end()); };
    auto portBecomes = [&](int port, const std::string& shown) {
        return std::vector<Step>{
            DialogHost::until([this, port] { return receiver->localPort == port; }, "port " + std::to_string(port)),
            DialogHost::waitFrames(2),
            DialogHost::check([this, shown](const platform::Surface8u&) {
                EXPECT_EQ(page().getPortField()->getText(), shown);
            }),
        };
    };
    add(typePort("0"));
    add(portBecomes(1, "1"));
    add(typePort("70000"));
    add(portBecomes(65535, "65535"));
    // The sixth character is refused: 12345, not 123456 clamped to 65535.
    add(typePort("123456"));
    add(portBecomes(12345, "12345"));
    steps.push_back(DialogHost::check([&](const platform::Surface8u&) {
        // While off a new port waits for the next switch-on, without a line.
        EXPECT_TRUE(lines().empty()) << ::testing::PrintToString(lines());
        EXPECT_FALSE(receiver->receiver);
    }));
    run(steps);
}

TEST_F(OscConsoleTest, APortTypedWhileOnRestartsTheReceiverThere) {
    const int first = receiver->localPort;
    receiver->setOscOn();
    ASSERT_TRUE(oscEnabled);
    int second = first;
    while (second == first) second = lwtest::freeUdpPort();
    lwtest::UdpPeer sender;
    std::vector<Step> steps{DialogHost::waitFrames(3), switchButtonShows(true)};
    const auto typed = typePort(std::to_string(second));
    steps.insert(steps.end(), typed.begin(), typed.end());
    steps.push_back(DialogHost::until([&] { return logHas(onLine(second)); }, "OSC on the new port"));
    steps.push_back(DialogHost::act(
        [&] { ASSERT_TRUE(sender.send(uint16_t(second), lwtest::OscOut("/glimra/ping").bytes())); }));
    steps.push_back(DialogHost::until([&] { return logHas("Ping"); }, "the ping received on the new port"));
    steps.push_back(DialogHost::waitFrames(2));
    steps.push_back(switchButtonShows(true));
    steps.push_back(DialogHost::check([&](const platform::Surface8u&) {
        EXPECT_EQ(lines(), (std::vector<std::string>{onLine(first), "OSC off", onLine(second),
                                                     ">>> /glimra/ping args(0)  ", "Ping"}));
        ASSERT_TRUE(receiver->receiver);
        EXPECT_EQ(receiver->receiver->port(), second);
    }));
    run(steps);
}

TEST_F(OscConsoleTest, TheLogViewShowsTheTenNewestLinesInTheirKindColoursAndTrimsTheLog) {
    // Oldest first; every third line an error. "H" and digits keep to their line's band.
    auto kindOf = [](int n) { return n % 3 == 0 ? ConfigMessageQueue::error : ConfigMessageQueue::info; };
    for (int n = 0; n < 12; ++n) receiver->messageLog->push("HHHHHHHH" + std::to_string(n), false, kindOf(n));
    auto newestFirst = [](int from, int count) {
        std::vector<std::string> out;
        for (int n = from; n < from + count; ++n) out.push_back("HHHHHHHH" + std::to_string(n));
        return out;
    };
    run({
        DialogHost::waitFrames(3),
        DialogHost::check([&](const platform::Surface8u& frame) {
            EXPECT_EQ(lines(), newestFirst(2, 10));
            const Rectf view = page().getLogView()->getRect();
            EXPECT_FLOAT_EQ(view.getWidth(), 700.0f - 80.0f);
            EXPECT_FLOAT_EQ(view.getHeight(), 11 * 18.0f);
            const double background = 0.12 * 255.0;
            for (int j = 0; j < 10; ++j) {
                SCOPED_TRACE("line " + std::to_string(j) + " from the bottom");
                const int n = 11 - j;
                const double alpha = 1.0 - 0.8 * j / 10.0;
                const double full = background * (1.0 - alpha) + 255.0 * alpha;
                // The band's brightest green and blue of a red line are the background's.
                const double none = background;
                const bool error = kindOf(n) == ConfigMessageQueue::error;
                const int baseline = int(view.y2) - 5 - j * 18;
                const lwtest::Rgba got = brightest(frame, int(view.x1) + 2, int(view.x1) + 120, baseline);
                EXPECT_NEAR(got.r, full, 14);
                EXPECT_NEAR(got.g, error ? none : full, 14);
                EXPECT_NEAR(got.b, error ? none : full, 14);
            }
        }),
        // Closed, the console trims nothing; shown again, it keeps the ten newest.
        DialogHost::act([&] {
            dialog->close();
            for (int n = 12; n < 15; ++n) receiver->messageLog->push("HHHHHHHH" + std::to_string(n), false, 0);
        }),
        DialogHost::waitFrames(2),
        DialogHost::check([&](const platform::Surface8u&) { EXPECT_EQ(lines().size(), 13u); }),
        DialogHost::act([&] { dialog->open(); }),
        DialogHost::waitFrames(2),
        DialogHost::check([&](const platform::Surface8u&) { EXPECT_EQ(lines(), newestFirst(5, 10)); }),
    });
}

TEST_F(OscConsoleTest, TheHelpWindowIs620By160AndTheWheelScrollsItsWhole336Points) {
    std::pair<int, int> titleBefore;
    glm::vec2 thumbEnd;
    lwtest::Rgba trackAtEnd{};
    auto help = [this]() -> ScrollableWindow& { return *dialog->getHelpWindow(); };
    auto scrolledTo = [&](float y) {
        // The rects' float sums leave the end a few millionths short.
        return !help().getVerticalBar().isAnimating() && std::abs(help().getScrollOffset().y - y) < 0.01f;
    };
    auto wheelDown = [] {
        return [](DialogHost&) {
            EXPECT_EQ(lwtest::runCommand("xdotool click 5"), 0);
            return true;
        };
    };
    // The rows of the top line of the help window's view.
    auto topLine = [&](const platform::Surface8u& frame) {
        const Rectf& v = help().getViewRect();
        return inkColumns(frame, int(v.x1), int(v.x2) - 1, int(v.y1) + 2, int(v.y1) + 30);
    };
    run({
        DialogHost::waitFrames(3),
        DialogHost::check([&](const platform::Surface8u& frame) {
            EXPECT_FLOAT_EQ(dialog->getRect().getWidth(), 700.0f);
            EXPECT_FLOAT_EQ(dialog->getRect().getHeight(), 500.0f);
            const Rectf& r = dialog->getHelpRect();
            EXPECT_FLOAT_EQ(r.getWidth(), 620.0f);
            EXPECT_FLOAT_EQ(r.getHeight(), 160.0f);
            EXPECT_FLOAT_EQ(dialog->getHelpContent()->getHeight(), OscHelpContent::pageHeight);
            ScrollBar& bar = help().getVerticalBar();
            EXPECT_TRUE(bar.shown);
            EXPECT_FALSE(help().getHorizontalBar().shown);
            EXPECT_FLOAT_EQ(help().getViewRect().getWidth(), 620.0f - 12.0f);
            titleBefore = topLine(frame);
            ASSERT_GE(titleBefore.second, titleBefore.first) << "no first title";
            // Where the thumb will end: the track's lower end, above the forward button.
            thumbEnd = {centre(bar.getThumbRect()).x, bar.getForwardButtonRect().y1 - 3.0f};
            ASSERT_LT(bar.getThumbRect().y2, thumbEnd.y);
            trackAtEnd = lwtest::pixelAt(frame, int(thumbEnd.x), int(thumbEnd.y));
        }),
        DialogHost::moveTo([&] { return centre(dialog->getHelpRect()); }),
        // A turn scrolls 100 points from where the text stands: the next turn follows once it
        // has come to rest.
        wheelDown(),
        DialogHost::until([&] { return scrolledTo(100.0f); }, "one turn scrolled"),
        wheelDown(),
        DialogHost::until([&] { return scrolledTo(176.0f); }, "scrolled to the end"),
        DialogHost::waitFrames(3),
        DialogHost::check([&](const platform::Surface8u& frame) {
            EXPECT_NEAR(help().getScrollOffset().y, OscHelpContent::pageHeight - 160.0f, 0.01f);
            // The second title ("... parameter method:") now stands where the first
            // ("... inline method:") stood, and reaches further right.
            const auto titleAfter = topLine(frame);
            EXPECT_EQ(titleAfter.first, titleBefore.first);
            EXPECT_GT(titleAfter.second, titleBefore.second + 15);
            // The thumb, drawn in the bar's normal colour, now covers the track's end.
            const lwtest::Rgba thumb = lwtest::pixelAt(frame, int(thumbEnd.x), int(thumbEnd.y));
            EXPECT_NEAR(thumb.r, 0.22 * 255, 4);
            EXPECT_NEAR(trackAtEnd.r, 0.159 * 255, 4);
        }),
    });
}
