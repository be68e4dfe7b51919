#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "comm/DeviceList.h"
#include "comm/SerialDevice.h"
#include "core/Actions.h"
#include "core/EventCodes.h"
#include "core/EventQueue.h"
#include "core/Globals.h"
#include "model/TimeControl.h"
#include "support/PlaybackGlobalsTest.h"

using namespace gm;

namespace {

// A device that only counts the commands it receives. The calls may come while another thread
// changes the list, so the counters are atomic and the shared log has its own lock.
class CountingDevice : public SerialDevice {
public:
    CountingDevice(std::string name = {}, std::vector<std::string>* log = nullptr,
                   std::mutex* logMutex = nullptr)
        : name(std::move(name)), log(log), logMutex(logMutex) {}

    void playShow() override {
        ++plays;
        note("play");
        if (onPlay)
            onPlay();
    }
    void stopShow() override {
        ++stops;
        note("stop");
    }

    std::atomic<int> plays{0};
    std::atomic<int> stops{0};
    std::function<void()> onPlay;

private:
    void note(const std::string& what) {
        if (!log)
            return;
        std::lock_guard<std::mutex> lock(*logMutex);
        log->push_back(name + " " + what);
    }

    std::string name;
    std::vector<std::string>* log;
    std::mutex* logMutex;
};

class TimeControlDevicesTest : public PlaybackGlobalsTest {
protected:
    void SetUp() override {
        PlaybackGlobalsTest::SetUp();
        clock.setup(nullptr, deviceList, [] {});
    }

    void frame(int code) {
        postEvent(code);
        clock.update();
    }

    double now = 0.0;
    std::shared_ptr<DeviceList> deviceList = std::make_shared<DeviceList>();
    TimeControl clock{[this] { return now; }};
};

TEST_F(TimeControlDevicesTest, EveryListedDeviceIsStartedAndStoppedInListOrder) {
    std::vector<std::string> log;
    std::mutex logMutex;
    auto remote = std::make_shared<CountingDevice>("remote", &log, &logMutex);
    auto kpoi = std::make_shared<CountingDevice>("kpoi", &log, &logMutex);
    auto zo2 = std::make_shared<CountingDevice>("zo2", &log, &logMutex);
    deviceList->addDevice(remote);
    deviceList->addDevice(kpoi);
    deviceList->addDevice(zo2);
    deviceList->removeDevice(kpoi);
    deviceList->addDevice(kpoi);

    frame(EventCode::realtimeDevices);
    frame(EventCode::pause);
    EXPECT_EQ(log, (std::vector<std::string>{"remote play", "zo2 play", "kpoi play", "remote stop",
                                             "zo2 stop", "kpoi stop"}));
}

// The discovery thread adds and erases devices while the main thread starts and stops them.
// Walking the vector itself would read freed storage when it grows or shrinks (ASan reports it)
// and could call a device that is being destroyed.
TEST_F(TimeControlDevicesTest, DevicesChangingOnAnotherThreadDoNotDisturbTheWalk) {
    auto steady = std::make_shared<CountingDevice>();
    deviceList->addDevice(steady);
    std::atomic<bool> done{false};
    std::atomic<int> changes{0};
    std::thread discovery([&] {
        std::vector<SerialDeviceRef> found;
        while (!done) {
            for (int i = 0; i < 8; ++i) {
                found.push_back(std::make_shared<CountingDevice>());
                deviceList->addDevice(found.back());
            }
            for (const SerialDeviceRef& device : found)
                deviceList->removeDevice(device);
            found.clear();
            ++changes;
        }
    });

    int expectedPlays = 0, expectedStops = 0;
    // At least some rounds, and on until the other thread has certainly run alongside.
    for (int round = 0; round < 2000 || changes < 50; ++round) {
        frame(EventCode::realtimeDevices); // follow from the start mark: start
        seekAction(round % 5000);          // seek while following: start again
        frame(EventCode::stop);            // ends the following: stop
        expectedPlays += 2;
        expectedStops += 1;
    }
    done = true;
    discovery.join();

    // The device that stayed listed got every command, once each.
    EXPECT_EQ(steady->plays, expectedPlays);
    EXPECT_EQ(steady->stops, expectedStops);
    EXPECT_EQ(deviceList->getDevices(), (std::vector<SerialDeviceRef>{steady}));
}

// A device call never runs under the list's lock (a device that touches the list would
// otherwise deadlock), and a device erased during the walk lives until its call returns.
TEST_F(TimeControlDevicesTest, ADeviceLeavingTheListDuringTheWalkIsStillCalledSafely) {
    auto first = std::make_shared<CountingDevice>();
    auto second = std::make_shared<CountingDevice>();
    bool secondCalled = false;
    second->onPlay = [&secondCalled] { secondCalled = true; };
    std::weak_ptr<CountingDevice> secondSeen = second;
    deviceList->addDevice(first);
    deviceList->addDevice(second);
    first->onPlay = [this, &second] {
        deviceList->removeDevice(second);
        second.reset(); // the walk's copy is now the last owner
    };

    frame(EventCode::realtimeDevices);
    EXPECT_EQ(first->plays, 1);
    EXPECT_TRUE(secondCalled);
    EXPECT_TRUE(secondSeen.expired()); // released after the walk
    EXPECT_EQ(deviceList->getDevices().size(), 1u);

    first->onPlay = nullptr;
    frame(EventCode::pause);
    EXPECT_EQ(first->stops, 1);
}

} // namespace
