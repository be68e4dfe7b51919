// The device indicator over the real device list, drawn under Xvfb and read back.
#include <gtest/gtest.h>

#include <cmath>

#include "DiscoverySupport.h"
#include "UiGlTest.h"
#include "support/KpoiNames.h"
#include "comm/KpoiDevice.h"
#include "comm/RemoteDevice.h"
#include "comm/SlaveList.h"
#include "core/Cursor.h"
#include "core/Draw.h"
#include "core/EventCodes.h"
#include "core/EventQueue.h"
#include "core/GlobalTextures.h"
#include "platform/SerialPort.h"
#include "widgets/DeviceIndicator.h"

using namespace gm;
using lwtest::PluggedSim;
using lwtest::waitFor;

namespace {

// A device whose firmware is out of date: the real devices need a firmware library newer than
// theirs for that, which the shipped library is not.
class OutdatedDevice : public SerialDevice {
public:
    bool isFirmwareOutdated() override { return true; }
};

const ColorA grey(0.442f, 0.442f, 0.458f, 1.0f);
const ColorA green(0.0f, 1.0f, 0.0f, 1.0f);
const ColorA orange(1.0f, 0.752f, 0.0f, 1.0f);
const ColorA white(1.0f, 1.0f, 1.0f, 1.0f);

DeviceIndicator::Format statusBarFormat()
{
    DeviceIndicator::Format f;
    f.align = UiComponent::alignRight;
    f.verticalAlign = UiComponent::alignCentre;
    f.iconColorNone = f.textColorNone = grey;
    f.iconColorConnected = f.textColorConnected = green;
    f.iconColorOutdated = f.textColorOutdated = orange;
    return f;
}

DeviceIndicator::Format bankViewFormat()
{
    DeviceIndicator::Format f = statusBarFormat();
    f.align = UiComponent::alignLeft;
    f.verticalAlign = UiComponent::alignRight;
    f.textColorNone = white;
    f.showActiveDevice = true;
    return f;
}

// How many pixels of the area are within 24 per channel of the colour.
int pixelsNear(const platform::Surface8u& frame, const Rectf& area, const ColorA& colour)
{
    const lwtest::Rgba want = lwtest::toRgba(colour);
    int n = 0;
    for (int y = int(area.y1); y < int(area.y2); ++y)
        for (int x = int(area.x1); x < int(area.x2); ++x) {
            if (x < 0 || y < 0 || x >= frame.getWidth() || y >= frame.getHeight())
                continue;
            const lwtest::Rgba p = lwtest::pixelAt(frame, x, y);
            n += std::abs(p.r - want.r) <= 24 && std::abs(p.g - want.g) <= 24 && std::abs(p.b - want.b) <= 24;
        }
    return n;
}

Rectf textArea(const DeviceIndicator& indicator)
{
    const glm::vec2 size = Draw::measureText(indicator.getText(), 13.0f);
    const glm::vec2 pos = indicator.getTextPos();
    return Rectf(pos.x, pos.y - size.y - 2.0f, pos.x + size.x, pos.y + 4.0f);
}

// Every slave's own answer is in: its name and firmware, which the indicator shows.
bool slavesAnswered(RemoteDevice& remote)
{
    for (const SlaveDeviceRef& slave : remote.slaveList->getSlaves(true))
        if (slave->getName() == "N/A" || slave->getMainVariables().firmwareText.empty())
            return false;
    return true;
}

class DeviceIndicatorTest : public lwtest::UiGlTest {
protected:
    void SetUp() override
    {
        UiGlTest::SetUp();
        loadGlobalTextures();
        eventQueue = EventQueue();
    }
    Rectf parent{0.0f, 0.0f, 600.0f, 40.0f};
    Rectf clip{0.0f, 0.0f, 600.0f, 40.0f};
    lwtest::ScopedHome home;
    lwtest::TempDir dir;
    lwsim::ExtraPortsFile ports{dir / "ports"};
};

} // namespace

TEST_F(DeviceIndicatorTest, StatusBarCountsWarnsHoversAndOpensTheDeviceList)
{
    auto list = std::make_shared<DeviceList>();
    DeviceIndicator indicator(parent, clip, {10.0f, 0.0f}, list, statusBarFormat());
    lwtest::Screen screen(600, 40);
    indicator.update();
    EXPECT_EQ(indicator.getText(), "No device connected");
    EXPECT_EQ(indicator.getTooltip(), "Open device list");
    EXPECT_EQ(indicator.getIcon(), handleUsbIcon);
    const float noneWidth = std::round(Draw::measureText("No device connected", 13.0f).x + 34.0f);
    EXPECT_EQ(indicator.getWidth(), noneWidth);
    EXPECT_EQ(indicator.getRect().x2, 590.0f); // right-aligned, 10 from the edge
    auto frame = screen.frame([&] { indicator.draw(); });
    EXPECT_GT(pixelsNear(frame, textArea(indicator), grey), 20);
    EXPECT_EQ(pixelsNear(frame, textArea(indicator), green), 0);
    EXPECT_GT(pixelsNear(frame, indicator.getIconRect(), grey), 10);

    PluggedSim kpoi(dir.path(), "kpoi"), remote(dir.path(), "remote");
    ASSERT_TRUE(kpoi.start(lwtest::kpoiSimProgram(), {"--no-pacing"}));
    ASSERT_TRUE(remote.start(lwsim::remoteDeviceProgram(), {"--no-pacing", "--slaves", "5"}));
    ports.add({kpoi.port(), "kpoi", lwtest::usbDeviceId});
    ports.add({remote.port(), "remote", lwtest::classicRemoteId});
    ASSERT_TRUE(waitFor([&] { return list->getDeviceCount() == 2 && !list->getRemotes()[0]->slaveList->getSlaves(false).empty(); }));
    indicator.newRender();
    indicator.update();
    EXPECT_TRUE(indicator.newRender());
    EXPECT_EQ(indicator.getText(), "Connected devices: 2"); // slaves do not count
    const float connectedWidth = std::round(Draw::measureText("Connected devices: 2", 13.0f).x + 34.0f);
    EXPECT_EQ(indicator.getWidth(), connectedWidth);
    frame = screen.frame([&] { indicator.draw(); });
    EXPECT_GT(pixelsNear(frame, textArea(indicator), green), 20);
    EXPECT_EQ(pixelsNear(frame, textArea(indicator), grey), 0);

    // Hover lightens the text halfway to white and shows the tooltip; a click opens the list.
    const Rectf r = indicator.getRect();
    MouseEvent over({int(r.x1 + 5), int(r.y1 + 5)}, platform::MouseEvent::None, 0, 0);
    indicator.mouseMove(over);
    indicator.update();
    EXPECT_EQ(indicator.getTextColor(), ColorA(0.5f, 1.0f, 0.5f, 1.0f));
    EXPECT_EQ(Cursor::getTooltipText(), "Open device list");
    frame = screen.frame([&] { indicator.draw(); });
    EXPECT_GT(pixelsNear(frame, textArea(indicator), ColorA(0.5f, 1.0f, 0.5f, 1.0f)), 20);
    MouseEvent click({int(r.x1 + 5), int(r.y1 + 5)}, platform::MouseEvent::Left, platform::MouseEvent::Left, 0);
    indicator.mouseDown(click);
    EXPECT_TRUE(consumeEvent(EventCode::showServiceDialog));
    MouseEvent right({int(r.x1 + 5), int(r.y1 + 5)}, platform::MouseEvent::Right, platform::MouseEvent::Right, 0);
    indicator.mouseDown(right);
    EXPECT_FALSE(consumeEvent(EventCode::showServiceDialog));
    MouseEvent away({5, 5}, platform::MouseEvent::None, 0, 0);
    indicator.mouseMove(away);
    indicator.update();
    EXPECT_EQ(indicator.getTextColor(), green);

    // An outdated firmware: the warning icon before the text, the outdated colours, 27 wider.
    list->addDevice(std::make_shared<OutdatedDevice>());
    indicator.update();
    EXPECT_EQ(indicator.getText(), "Connected devices: 3");
    EXPECT_EQ(indicator.getTooltip(), "Firmware is out of date");
    EXPECT_EQ(indicator.getWidth(), std::round(Draw::measureText("Connected devices: 3", 13.0f).x + 27.0f + 34.0f));
    EXPECT_EQ(indicator.getWarningRect().x1, indicator.getRect().x1);
    EXPECT_EQ(indicator.getTextPos().x, indicator.getRect().x1 + 27.0f);
    frame = screen.frame([&] { indicator.draw(); });
    EXPECT_GT(pixelsNear(frame, indicator.getWarningRect(), orange), 10);
    EXPECT_GT(pixelsNear(frame, textArea(indicator), orange), 20);
    EXPECT_GT(pixelsNear(frame, indicator.getIconRect(), orange), 10);
}

TEST_F(DeviceIndicatorTest, BankViewNamesTheActiveTargetAndIgnoresTheMouse)
{
    PluggedSim kpoi(dir.path(), "kpoi"), remote(dir.path(), "remote");
    ASSERT_TRUE(kpoi.start(lwtest::kpoiSimProgram(), {"--no-pacing", "--name", "Spin"}));
    ASSERT_TRUE(remote.start(lwsim::remoteDeviceProgram(),
                             {"--no-pacing", "--slaves", "0", "--slave", "AAA111", "--slave", "BBB222"}));
    ports.add({kpoi.port(), "kpoi", lwtest::usbDeviceId});
    ports.add({remote.port(), "remote", lwtest::classicRemoteId});
    auto list = std::make_shared<DeviceList>();
    // Everything the indicator is to show: the Kpoi's name and firmware, each slave's own answer.
    ASSERT_TRUE(waitFor([&] {
        auto remotes = list->getRemotes();
        return list->getKpoiDevices().size() == 1 && list->getKpoiDevices()[0]->isInitialized() &&
               lwtest::kpoiReportsName(*list->getKpoiDevices()[0], "Spin") &&
               list->getKpoiDevices()[0]->getFirmwareVersionText() == "v0.44" && remotes.size() == 1 &&
               remotes[0]->initialized.load() && remotes[0]->slaveList->getSlaves(true).size() == 2 &&
               slavesAnswered(*remotes[0]);
    }));
    list->addDevice(std::make_shared<OutdatedDevice>());
    DeviceIndicator indicator(parent, clip, {30.0f, 5.0f}, list, bankViewFormat());
    indicator.update();
    // No active target: the count, in the connected colours although a firmware is outdated.
    EXPECT_EQ(indicator.getText(), "Connected devices: 3");
    EXPECT_EQ(indicator.getTextColor(), green);
    EXPECT_EQ(indicator.getWidth(), std::round(Draw::measureText("Connected devices: 3", 13.0f).x + 34.0f));

    auto handles = list->getHandles(); // the Kpoi device, then both slaves
    ASSERT_EQ(handles.size(), 3u);
    handles[0]->setActive(true);
    indicator.update();
    EXPECT_EQ(indicator.getText(), "Spin v0.44");
    EXPECT_EQ(indicator.getIcon(), handleUsbIcon);
    EXPECT_EQ(indicator.getIconState(), 0);

    handles[0]->setActive(false);
    // The second slave stops answering, as the remote notes when a radio command goes unanswered.
    ASSERT_TRUE(handles[1]->canUpload() && handles[2]->canUpload());
    handles[2]->getSlaveDevice()->markOutOfRange();
    for (const DeviceHandleRef& h : {handles[1], handles[2]}) {
        h->setActive(true);
        indicator.update();
        if (h->canUpload()) {
            EXPECT_EQ(indicator.getText(), DeviceIndicator::getHandleText(*h));
            EXPECT_EQ(indicator.getIcon(), handleRemoteIcon);
            EXPECT_EQ(indicator.getIconState(), 1);
        } else {
            EXPECT_EQ(indicator.getText(), "Not in range");
            EXPECT_EQ(indicator.getIcon(), handleNotInRangeIcon);
            EXPECT_EQ(indicator.getIconState(), 2);
        }
        h->setActive(false);
    }
    EXPECT_TRUE(handles[1]->canUpload() != handles[2]->canUpload());
    // The previous icon stays when no target is active.
    indicator.update();
    EXPECT_EQ(indicator.getText(), "Connected devices: 3");

    const Rectf r = indicator.getRect();
    MouseEvent over({int(r.x1 + 5), int(r.y1 + 5)}, platform::MouseEvent::None, 0, 0);
    indicator.mouseMove(over);
    indicator.update();
    EXPECT_EQ(indicator.getTextColor(), green);
    MouseEvent click({int(r.x1 + 5), int(r.y1 + 5)}, platform::MouseEvent::Left, platform::MouseEvent::Left, 0);
    indicator.mouseDown(click);
    EXPECT_FALSE(consumeEvent(EventCode::showServiceDialog));
}

// A device whose port another program holds (a second instance of the application): with no
// device connected, the indicator names the port and says why, and says no more once the port
// is free again.
TEST_F(DeviceIndicatorTest, SaysWhenThePortsAreHeldByAnotherProgram)
{
    PluggedSim kpoi(dir.path(), "kpoi");
    ASSERT_TRUE(kpoi.start(lwtest::kpoiSimProgram(), {"--no-pacing"}));
    auto holder = std::make_unique<platform::SerialPort>();
    holder->setPortName(kpoi.port());
    holder->open();
    ports.add({kpoi.port(), "kpoi", lwtest::usbDeviceId});
    lwtest::ManualClock clock;
    auto list = std::make_shared<DeviceList>(clock.clock());
    DeviceIndicator indicator(parent, clip, {10.0f, 0.0f}, list, statusBarFormat());
    ASSERT_TRUE(waitFor([&] {
        indicator.update();
        return indicator.getText() == "No device connected: " + kpoi.port() + " is held by another program";
    }));
    EXPECT_EQ(list->getDeviceCount(), 0u);
    EXPECT_EQ(list->getHeldPorts(), std::vector<std::string>{kpoi.port()});
    holder.reset();
    // Without a dialog open, a held port is tried again as often as with one, not at the idle
    // period: the device comes soon after the other program lets it go.
    *clock.now = clock.now->load() + DeviceList::dialogScanPeriod + 0.5;
    ASSERT_TRUE(waitFor([&] {
        indicator.update();
        return indicator.getText() == "Connected devices: 1";
    }));
    list->stop();
}
