// Device handles over real devices on their simulators, and the rules they share.
#include <gtest/gtest.h>

#include "../usb/ShowFixtures.h"
#include "DiscoverySupport.h"
#include "support/KpoiNames.h"
#include "comm/DeviceHandleKinds.h"
#include "comm/FirmwareConfig.h"
#include "comm/KpoiDevice.h"
#include "comm/RemoteCmdLine.h"
#include "comm/RemoteDevice.h"
#include "comm/SlaveList.h"
#include "comm/Zo2Device.h"
#include "comm/ZoFirmware.h"
#include "model/DeviceConfig.h"
#include "model/DeviceHardware.h"

using namespace gm;
using lwtest::PluggedSim;
using lwtest::waitFor;

namespace {

// A handle whose memory figures the test sets.
class FiguresHandle : public DeviceHandle {
public:
    std::string getName() override { return "figures"; }
    int getMemorySize() override { return size; }
    std::vector<int> getBankUsage() override { return usage; }
    // A negative size stands for memory that is not known: the text is then "N/A" whatever the
    // banks hold.
    int size = -1;
    std::vector<int> usage;
};

// A Kpoi device, a ZO2 device and a remote with one slave, each on its simulator, found and
// initialised by a device list.
struct OneOfEach {
    // Members are destroyed in reverse order, so the device references go first, then the list,
    // then the simulators, and the directory and home last. Keep the list below the simulators and
    // the ports file, or it would outlive what its devices talk to.
    lwtest::ScopedHome home;
    lwtest::TempDir dir;
    lwsim::ExtraPortsFile ports{dir / "ports"};
    PluggedSim kpoi{dir.path(), "kpoi"}, zo2{dir.path(), "zo2"}, remote{dir.path(), "remote"};
    std::unique_ptr<DeviceList> list;
    std::shared_ptr<KpoiDevice> kpoiDevice;
    std::shared_ptr<Zo2Device> zo2Device;
    std::shared_ptr<RemoteDevice> remoteDevice;
    SlaveDeviceRef slave;

    // Reports failure by its result because gtest's ASSERT macros need a function returning void;
    // callers wrap the call in ASSERT_TRUE. The arguments come by value, since each list is
    // changed below.
    bool start(std::vector<std::string> kpoiArgs, std::vector<std::string> zo2Args, std::vector<std::string> remoteArgs)
    {
        // Goes over pointers so that the insertion changes the parameters themselves, not copies
        // of them.
        for (auto* args : {&kpoiArgs, &zo2Args, &remoteArgs})
            args->insert(args->begin(), "--no-pacing");
        // The first simulator that fails to start ends the chain, and the fixture is then left
        // without a list or devices.
        if (!kpoi.start(lwtest::kpoiSimProgram(), kpoiArgs) || !zo2.start(lwtest::zo2SimProgram(), zo2Args) ||
            !remote.start(lwsim::remoteDeviceProgram(), remoteArgs))
            return false;
        // The ports are entered once the simulators run and before the list exists, so the list
        // can find all three from its first scan.
        ports.add({kpoi.port(), "kpoi", lwtest::usbDeviceId});
        ports.add({zo2.port(), "zo2", lwtest::usbDeviceId});
        ports.add({remote.port(), "remote", lwtest::classicRemoteId});
        list = std::make_unique<DeviceList>();
        // The order of the conditions matters: the sizes are checked before any [0], as the lists
        // are still empty in the early rounds. getSlaves(false) also counts a slave whose details
        // never arrive, which the test with an out-of-range slave relies on.
        const bool found = waitFor([&] {
            auto kpois = list->getKpoiDevices();
            auto zo2s = list->getZo2Devices();
            auto remotes = list->getRemotes();
            return kpois.size() == 1 && zo2s.size() == 1 && remotes.size() == 1 && kpois[0]->isInitialized() &&
                   zo2s[0]->isInitialized() && remotes[0]->slaveList->getSlaves(false).size() == 1 &&
                   !remotes[0]->getRemoteStatus().empty();
        });
        if (!found)
            return false;
        // front() needs a device of each kind, which the wait has just seen.
        kpoiDevice = list->getKpoiDevices().front();
        zo2Device = list->getZo2Devices().front();
        remoteDevice = list->getRemotes().front();
        slave = remoteDevice->slaveList->getSlaves(false).front();
        return true;
    }
};

} // namespace

TEST(DeviceHandle, ModelCodeChoosesTheZo2DeviceType)
{
    struct Case {
        std::string code;
        int leds;
        // -1 where the code and LED count give no type.
        int type;
    };
    // Codes starting with L, P, V or X give type 1 whatever the LED count. An F code is matched
    // whole: F010 gives 4, but F0101 falls to the general type 3, as the unlisted F099 does. F064
    // stands here twice because its LED count decides: 120 gives 21, -1 gives no type. An empty
    // code, another letter or a small f gives -1.
    const std::vector<Case> cases = {
        {"L070", -1, 1}, {"P010", 0, 1},  {"V1", 144, 1},  {"X", -1, 1},    {"F010", 60, 4},  {"F011", 60, 7},
        {"F012", 60, 8}, {"F013", 60, 9}, {"F014", 60, 5}, {"F015", 60, 6}, {"F020", 60, 32}, {"F050", 60, 11},
        {"F060", 60, 12}, {"F061", 60, 13}, {"F062", 60, 14}, {"F063", 60, 15}, {"F064", 120, 21}, {"F065", 60, 22},
        {"F070", 60, 16}, {"F071", 60, 17}, {"F072", 60, 18}, {"F073", 60, 19}, {"F064", -1, -1}, {"F099", 144, 3},
        {"F0101", 60, 3}, {"", 144, -1},  {"G010", 144, -1}, {"f010", 144, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code + " " + std::to_string(c.leds));
        EXPECT_EQ(deviceTypeFromModelCode(c.code, c.leds), c.type);
        // A copy, so that the resolution can be changed for this case only.
        DeviceSegment expected = DeviceConfig::getDeviceSegment(c.type);
        // Type 3 has no LED count of its own, so its segment takes the one passed in: F099 with
        // 144 must have resolution 144. The other types must match their configured segment
        // unchanged.
        if (c.type == 3)
            expected.resolution = c.leds;
        EXPECT_TRUE(deviceSegmentFromModelCode(c.code, c.leds) == expected);
    }
    // Checked once more against a plain number, independent of the expected segment built in the
    // loop.
    EXPECT_EQ(deviceSegmentFromModelCode("F099", 144).resolution, 144);
}

TEST(DeviceHandle, MemoryTextAndBankUsageDuringAnUpload)
{
    FiguresHandle handle;
    handle.size = 1000;
    // The banks are summed before dividing: 100 + 150 = 250 of 1000, so 25 %.
    handle.usage = {100, 0, 150, 0};
    EXPECT_EQ(handle.getMemoryUsageText(), "25 %");
    handle.usage = {333, 0, 0, 0};
    EXPECT_EQ(handle.getMemoryUsageText(), "33 %"); // truncated, not rounded
    // The usage is still 333 here, so the size alone turns the text into "N/A".
    handle.size = -1;
    EXPECT_EQ(handle.getMemoryUsageText(), "N/A");
    // A size of zero must be caught before the division.
    handle.size = 0;
    EXPECT_EQ(handle.getMemoryUsageText(), "N/A");

    // The bank being uploaded shows the part already sent instead of its old usage: 50 % of 400 is
    // 200, which replaces the 30 at index 2. The other banks keep their figures.
    EXPECT_EQ(bankUsageDuringUpload({10, 20, 30, 40}, true, 2, 50, 400), (std::vector<int>{10, 20, 200, 40}));
    // With no upload running, the bank, progress and size are ignored and the usage comes back as
    // it was.
    EXPECT_EQ(bankUsageDuringUpload({10, 20, 30, 40}, false, 2, 50, 400), (std::vector<int>{10, 20, 30, 40}));
    // At 0 % the bank already counts as empty, so its old 10 must not show through.
    EXPECT_EQ(bankUsageDuringUpload({10, 20, 30, 40}, true, 0, 0, 400), (std::vector<int>{0, 20, 30, 40}));
}

TEST(DeviceHandle, PairingEntryAnswersTheDefaults)
{
    PairingHandle handle("Device 2");
    EXPECT_EQ(handle.getName(), "Device 2");
    EXPECT_EQ(handle.getFirmwareText(), "NONE");
    EXPECT_EQ(handle.getTypeText(), "NONE");
    EXPECT_EQ(handle.getStatusCode(), DeviceHandle::statusReady);
    EXPECT_EQ(handle.getProgress(), -1);
    // Can be uploaded to although there is no device behind it, unlike a slave that is out of
    // range.
    EXPECT_TRUE(handle.canUpload());
    EXPECT_EQ(handle.getMemoryUsageText(), "N/A");
    EXPECT_EQ(handle.getLedCountText(), "N/A");
    EXPECT_EQ(handle.getBatteryLevel(), -1.0f);
    EXPECT_EQ(handle.getModelCode(), -1);
    // Four answers in one check: a single true among them fails it.
    EXPECT_FALSE(handle.isKpoiHandle() || handle.isZo2Handle() || handle.isSlaveHandle() || handle.isMasterHandle());
    EXPECT_FALSE(handle.getKpoiDevice() || handle.getZo2Device() || handle.getSlaveDevice() ||
                 handle.getRemoteDevice() || handle.getFactorySettings());
    const DeviceSegment segment = handle.getDeviceSegment();
    EXPECT_EQ(segment.resolution, -1);
    EXPECT_EQ(segment.hardware.scaleOne, 1000.0);
    EXPECT_EQ(segment.hardware.defaultLimitMicroS, 1000.0);
    EXPECT_EQ(segment.hardware.limitMicroS, -1.0);
    EXPECT_EQ(segment.hardware.ledDensity, 1.0f);
    EXPECT_EQ(segment.hardware.hwType, 0);
    EXPECT_FALSE(handle.mSeparatorBelow || handle.mUploadHandedOver);
}

// Every kind over the devices the monitor thread found on the simulators.
TEST(DeviceHandle, EachKindAnswersFromItsDevice)
{
    OneOfEach f;
    // These options are the source of the figures expected below: 1024 in the first bank is a
    // quarter of the Kpoi's 4096, and model F064 with 120 gives device type 21.
    ASSERT_TRUE(f.start({"--id", "KPOI5_160_v0.44_A", "--name", "Spin", "--bank", "1,Opener,1024"},
                        {"--name", "Hoop", "--id", "HW:ZO2;PID:F064;DT:2021020512", "--param", "buf-sz=120", "--param",
                         "pid=0x46303634"},
                        // Out of range, the slave's details never come: it stays without a name.
                        {"--slave", "A1B2C3", "--slaves", "0", "--out-of-range", "A1B2C3"}));
    const auto& kpoiDevice = f.kpoiDevice;
    const auto& zo2Device = f.zo2Device;
    const auto& remoteDevice = f.remoteDevice;
    const auto& slave = f.slave;
    auto& remote = f.remote;
    // The statuses expected of the slave below hold only while it has no name, so this is checked
    // first.
    ASSERT_EQ(slave->getName(), "N/A");
    // The fixture waits for the Kpoi to be initialised, not for its name, which may come later.
    ASSERT_TRUE(waitFor([&] { return lwtest::kpoiReportsName(*kpoiDevice, "Spin"); }));

    KpoiHandle kh(kpoiDevice);
    Zo2DeviceHandle zh(zo2Device);
    SlaveHandle sh(remoteDevice, slave);
    // Making the handle also writes the number into the remote, and the handle's name is built
    // with it.
    MasterHandle mh(remoteDevice, 3);
    EXPECT_EQ(remoteDevice->number, 3);

    struct Row {
        // Points at the handles above, which must outlive the rows.
        DeviceHandle* handle;
        std::string name, firmware, type, ledText;
        bool kpoi, zo2, slave, master;
        // Before and after setWaiting: a slave without a name yet is not available.
        int status, waitingStatus;
    };
    // The status goes from 200 to 203 when a Kpoi or ZO2 device is set waiting. The slave stays at
    // 204, because being unavailable outranks waiting. The remote's second status is not used: its
    // row leaves the loop before setWaiting.
    const std::vector<Row> rows = {
        {&kh, "Spin", "v0.44", "160", "160", true, false, false, false, 200, 203},
        {&zh, "Hoop", zo2Device->getMainVariables().firmwareText, "120", "N/A", false, true, false, false, 200, 203},
        {&sh, slave->getName(), slave->getMainVariables().firmwareText, "ZO", "N/A", false, false, true, false, 204, 204},
        {&mh, "> Remote control 3", std::to_string(remoteDevice->zoFirmware->firmwareDate.load()), "NONE", "N/A",
         false, false, false, true, 200, 200},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.handle->getName(), r.name);
        EXPECT_EQ(r.handle->getFirmwareText(), r.firmware);
        EXPECT_EQ(r.handle->getTypeText(), r.type);
        EXPECT_EQ(r.handle->getLedCountText(), r.ledText);
        EXPECT_EQ(r.handle->isKpoiHandle(), r.kpoi);
        EXPECT_EQ(r.handle->isZo2Handle(), r.zo2);
        EXPECT_EQ(r.handle->isSlaveHandle(), r.slave);
        EXPECT_EQ(r.handle->isMasterHandle(), r.master);
        EXPECT_EQ(bool(r.handle->getKpoiDevice()), r.kpoi);
        EXPECT_EQ(bool(r.handle->getZo2Device()), r.zo2);
        EXPECT_EQ(bool(r.handle->getSlaveDevice()), r.slave);
        EXPECT_EQ(bool(r.handle->getRemoteDevice()), r.master); // a slave's handle gives no remote
        EXPECT_EQ(r.handle->getStatusCode(), r.status);
        // The marks live in the device: a fresh handle sees them.
        EXPECT_FALSE(r.handle->isOpenedInDialog());
        r.handle->setOpenedInDialog();
        EXPECT_TRUE(r.handle->isOpenedInDialog());
        // Notices, selection, waiting and banks are checked for the other three kinds only.
        if (r.master)
            continue;
        EXPECT_TRUE(r.handle->hasNotice());
        r.handle->clearNotice();
        EXPECT_FALSE(r.handle->hasNotice());
        // Selection and the active mark are left set on purpose: the checks after the loop read
        // them through new handles.
        r.handle->select();
        r.handle->setActive(true);
        r.handle->setWaiting();
        EXPECT_TRUE(r.handle->isWaiting());
        EXPECT_EQ(r.handle->getStatusCode(), r.waitingStatus);
        // Four names even for the slave that never sent its details.
        EXPECT_EQ(r.handle->getBankNames().size(), 4u);
    }
    // These handles are new, so what they answer can only come from the device, where the loop's
    // handles left it.
    EXPECT_EQ(KpoiHandle(kpoiDevice).isSelected(), true);
    EXPECT_EQ(Zo2DeviceHandle(zo2Device).isActive(), true);
    EXPECT_EQ(SlaveHandle(remoteDevice, slave).isSelected(), true);
    // Banks count from 0 here but from 1 in the simulator's option, so its bank 1 is index 0.
    EXPECT_EQ(kh.getBankName(0), "Opener");
    EXPECT_EQ(kh.getMemorySize(), 4096);
    EXPECT_EQ(kh.getMemoryUsageText(), "25 %");
    EXPECT_TRUE(zh.getDeviceSegment() == DeviceConfig::getDeviceSegment(21));
    EXPECT_EQ(zh.getUserString(), "prop");
    EXPECT_TRUE(zh.getFactorySettings());
    EXPECT_TRUE(kh.getDeviceSegment() == kpoiDevice->getDeviceConfig());
    EXPECT_EQ(kh.getModelCode(), kpoiDevice->getModelCode());

    // A slave's waiting ends when the radio uploader takes it over.
    sh.cancelWaiting();
    EXPECT_FALSE(sh.isWaiting());
    // Unlike the waiting state, this mark is a member of the handle, so it is read from the same
    // one.
    EXPECT_TRUE(sh.mUploadHandedOver);
    // The slave command goes out through its remote.
    remoteDevice->slaveList->getSlaves(false).front()->mOpenedInDialog = true;
    // The command reaches the simulator some time after the call returns, hence the wait for its
    // count.
    sh.removeFromGroup();
    ASSERT_TRUE(waitFor([&] { return remote.count("grem " + slave->getCommandTarget()) == 1; }));
}

// Deselecting drops a device's message once the user has seen it, and only then.
TEST(DeviceHandle, DeselectDropsAMessageOnceItWasShown)
{
    // Memories too small for any show, so that an upload ends at once with a message.
    OneOfEach f;
    ASSERT_TRUE(f.start({"--memory", "1"}, {"--memory", "1"}, {"--slaves", "1"}));
    const auto& kpoiDevice = f.kpoiDevice;
    const auto& zo2Device = f.zo2Device;
    const auto& remoteDevice = f.remoteDevice;
    const auto& slave = f.slave;
    const auto kpoiShow = lwtest::makeShow(DeviceHardware::HW_KPOI, lwtest::makeScript(300 * 1024));
    const auto zo2Show = lwtest::makeShow(DeviceHardware::HW_ZO2_HOOP, lwtest::makeScript(6000));
    // Takes the text under the mutex that guards the slave's information. The result is a copy
    // made before the lock is released, so it can be compared afterwards.
    auto slaveMessage = [&] {
        std::lock_guard<std::recursive_mutex> lock(slave->mZoFirmware->infoMutex);
        return slave->mMessage.text;
    };

    struct Row {
        std::string kind;
        DeviceHandleRef handle;
        std::string message;
        // Uploads go through a separate handle, not the row's own, so the row's handle sees the
        // message only because the device holds it.
        std::function<void()> raise;          // gives the device its message
        std::function<std::string()> pending; // the message as the device holds it
    };
    // The messages count banks from 1: upload(1, ...) names Bank 2 and upload(2, ...) names Bank
    // 3. The slave's message is written straight into it, without an upload.
    const std::vector<Row> rows = {
        {"Kpoi", std::make_shared<KpoiHandle>(kpoiDevice), "Sequence is too large for upload to Bank 2",
         [&] { KpoiHandle(kpoiDevice).upload(1, "Big", kpoiShow); }, [&] { return kpoiDevice->getMessage(); }},
        {"ZO2", std::make_shared<Zo2DeviceHandle>(zo2Device), "Sequence is too large for upload to Bank 3",
         [&] { Zo2DeviceHandle(zo2Device).upload(2, "Big", zo2Show); }, [&] { return zo2Device->getMessage(); }},
        {"slave", std::make_shared<SlaveHandle>(remoteDevice, slave), "Upload failed",
         [&] {
             std::lock_guard<std::recursive_mutex> lock(slave->mZoFirmware->infoMutex);
             slave->mMessage = {"Upload failed", false};
         },
         slaveMessage},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.kind);
        r.handle->select();
        r.raise();
        // No wait is needed: an upload that is too large is refused before the call returns.
        ASSERT_EQ(r.pending(), r.message);
        // Not seen yet: it outlives the deselection.
        r.handle->deselect();
        EXPECT_FALSE(r.handle->isSelected());
        EXPECT_EQ(r.pending(), r.message);
        if (!r.handle->isSlaveHandle()) {
            EXPECT_EQ(r.handle->getStatusCode(), DeviceHandle::statusMessage);
        }
        // Seen, then deselected: gone, and the status no longer asks to show it.
        r.handle->select();
        // Taking the message marks it as shown but leaves it in the device; the next deselection
        // removes it.
        EXPECT_EQ(r.handle->takeMessage(), r.message);
        EXPECT_EQ(r.pending(), r.message);
        r.handle->deselect();
        EXPECT_EQ(r.pending(), "");
        // With nothing left to show, the answer is an empty text.
        EXPECT_EQ(r.handle->takeMessage(), "");
        if (!r.handle->isSlaveHandle()) {
            EXPECT_EQ(r.handle->getStatusCode(), DeviceHandle::statusReady);
        }
    }
}

// Pausing a remote empties its queue and stops its information polling; commands queued after
// still go out, and resuming lets the polling start again.
TEST(DeviceHandle, PausingARemoteHoldsItsOwnTrafficOnly)
{
    // The remote is made directly, without a device list, so information is asked for only when
    // this test calls initialize().
    lwtest::ScopedHome home;
    lwtest::TempDir dir;
    PluggedSim sim(dir.path(), "remote");
    // The delayed reply to "bright" keeps the first command in progress long enough for the second
    // to be still queued when the remote is paused.
    ASSERT_TRUE(sim.start(lwsim::remoteDeviceProgram(), {"--no-pacing", "--slaves", "0", "--delay", "bright=300"}));
    std::shared_ptr<AbstractSerial> port = AbstractSerial::makePort(sim.port());
    ASSERT_TRUE(port);
    auto remote = std::make_shared<RemoteDevice>(port, std::make_shared<FirmwareConfig>(), RemoteDevice::KIND_CLASSIC);
    remote->initialize();
    // The queue must be empty as well, or requests still on their way would upset the count taken
    // next.
    ASSERT_TRUE(waitFor([&] { return remote->initialized.load() && remote->cmdQueue->isEmpty(); }));
    const size_t minfos = sim.count("minfo");
    // The first goes out and waits for its late reply; the second waits in the queue.
    remote->cmdQueue->addCommand("bright 1");
    remote->cmdQueue->addCommand("bright 2");
    // Once the first command has arrived, the second is the only one left for the pause to drop.
    ASSERT_TRUE(waitFor([&] { return sim.count("bright 1") == 1; }));
    MasterHandle(remote, 1).pauseRemote();
    EXPECT_TRUE(remote->cmdQueue->isEmpty());
    // While paused, this must queue nothing.
    remote->initialize();
    EXPECT_TRUE(remote->cmdQueue->isEmpty());
    remote->cmdQueue->addCommand("bright 3");
    ASSERT_TRUE(waitFor([&] { return sim.count("bright 3") == 1; }));
    // Checked after "bright 3" has arrived: a "bright 2" still in the queue would have gone out
    // before it.
    EXPECT_EQ(sim.count("bright 2"), 0u);
    // Paused through a master handle and resumed through a slave handle: the state belongs to the
    // remote, and no slave is needed to resume it.
    SlaveHandle(remote, nullptr).resumeRemote();
    EXPECT_FALSE(remote->paused.load());
    remote->initialize();
    // Exactly one more than before the pause, so the initialize() made while paused sent no
    // request even later.
    ASSERT_TRUE(waitFor([&] { return sim.count("minfo") == minfos + 1; }));
}
