// Uploads from the manager to devices of a real device list on their simulators: what each
// device stores is compared with what the engine exports for the same group and segment.
#include <gtest/gtest.h>

#include "UploadMgrSupport.h"
#include "comm/DeviceHandleKinds.h"
#include "comm/KpoiDevice.h"
#include "comm/RemoteUploader.h"
#include "comm/SlaveDevice.h"
#include "comm/Zo2Device.h"
#include "comm/ZoFactorySettings.h"
#include "effects/KpoiGenerator.h"
#include "effects/ZoExport.h"
#include "formats/QsfCommandList.h"
#include "model/DataCache.h"
#include "platform/LogCaptureSink.h"
#include "support/StoppedProcess.h"

using namespace gm;
using lwtest::Sim;
using lwtest::waitFor;

namespace {

std::string bytesOfHex(const std::string& hex)
{
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

// The Kpoi data the engine makes of the group for a target, on a copy of the group so that
// the upload's own cache is not involved.
DataCacheRef exported(const TrackGroupRef& group, const DeviceHandleRef& target)
{
    TrackGroupRef copy = group->clone();
    KpoiGenerator generator(copy);
    generator.generate(makeDeviceSegment(group->getDeviceConfig(), 0, target->getDeviceSegment(),
                                         target->getModelCode()),
                       0, 0);
    generator.wait();
    return generator.getCacheEntry();
}

DeviceHandleRef handleNamed(const DeviceList& devices, const std::string& name)
{
    for (const DeviceHandleRef& handle : devices.getHandles())
        if (handle->getName() == name)
            return handle;
    return nullptr;
}

class HandOverTest : public ::testing::Test, public lwtest::UploadBench {
protected:
    // Kpoi devices with their names read and ZO2 devices with their settings loaded.
    bool usbReady(size_t kpois, size_t zo2s) const
    {
        const auto k = devices->getKpoiDevices();
        const auto z = devices->getZo2Devices();
        if (k.size() != kpois || z.size() != zo2s)
            return false;
        if (!kpoiNamesRead())
            return false;
        for (const DeviceHandleRef& handle : devices->getHandles())
            if (handle->isZo2Handle() && (!handle->getZo2Device()->isInitialized() || handle->getTypeText() == "..."))
                return false;
        return true;
    }

    void selectAll()
    {
        for (const DeviceHandleRef& handle : devices->getHandles())
            handle->select();
    }

    // Every USB target's upload thread has stored the show in the bank: an upload thread
    // raises its flags a moment after the hand-over, so idle alone could come too early.
    bool storedEverywhere(int bank, const std::string& name) const
    {
        for (const DeviceHandleRef& handle : devices->getHandles())
            if (handle->getBankName(bank) != name)
                return false;
        return idle();
    }

    bool idle() const
    {
        if (!manager->getRelations().empty())
            return false;
        for (const DeviceHandleRef& handle : devices->getHandles())
            if (handle->isWaiting() || handle->isUploading() || handle->isBusy())
                return false;
        return !devices->isAnyRemoteUploading();
    }

    platform::LogCaptureSink::Scope log;
};

} // namespace

TEST_F(HandOverTest, UsbTargetsShareOneGenerationAndUploadInParallel)
{
    Sim* poiA = plug("poiA", lwtest::kpoiSimProgram(), {"--id", "KPOI4_200_v0.44_A", "--name", "PoiA"});
    Sim* poiB = plug("poiB", lwtest::kpoiSimProgram(), {"--id", "KPOI4_200_v0.44_A", "--name", "PoiB"});
    Sim* zo2 = plug("zo2", lwtest::zo2SimProgram(), {"--name", "Zed", "--param", "buf-sz=60"});
    ASSERT_TRUE(poiA && poiB && zo2);
    startDevices();
    ASSERT_TRUE(waitFor([&] { return usbReady(2, 1); }));

    TrackGroupRef group = addShow("Fire", DeviceConfig(136), 3);
    manager->createListForUpload();
    selectAll();
    manager->uploadTrackToBank(1);
    ASSERT_EQ(manager->getRelations().size(), 1u);
    const auto relation = manager->getRelations().front();
    // The two poi of one model share one generation and one cache entry; the ZO2 device has its own.
    EXPECT_EQ(relation->getKpoiGeneratorCount(), 2u);
    EXPECT_EQ(group->getDataCaches().size(), 2u);
    EXPECT_EQ(log->count("Create Kpoi generator for device resolution: 200"), 1u);
    for (const DeviceHandleRef& handle : devices->getHandles()) {
        EXPECT_TRUE(handle->isWaiting()) << handle->getName();
        EXPECT_EQ(handle->getStatusCode(), DeviceHandle::statusWaiting) << handle->getName();
    }
    EXPECT_TRUE(devices->getUploadTargets().empty());

    size_t mostAtOnce = 0;
    ASSERT_TRUE(runFrames([&] {
        size_t uploading = 0;
        for (const DeviceHandleRef& handle : devices->getHandles())
            uploading += handle->isUploading();
        mostAtOnce = std::max(mostAtOnce, uploading);
        return storedEverywhere(1, "Fire");
    }));
    EXPECT_GE(mostAtOnce, 2u);

    const DeviceHandleRef a = handleNamed(*devices, "PoiA");
    const DeviceHandleRef z = handleNamed(*devices, "Zed");
    ASSERT_TRUE(a && z);
    const std::string script = exported(group, a)->getKpoiScript();
    // The compiled image carries a stamp of its own compile in bytes 2 to 5; the rest is the show.
    const std::string image = exported(group, z)->getBinary();
    const std::string uploaded =
        DataCache::findInList(group->getDataCaches(), makeDeviceSegment(*relation, z))->getBinary();
    ASSERT_FALSE(script.empty());
    ASSERT_GT(image.size(), 6u);
    EXPECT_EQ(poiA->stored("bank2.txt"), script);
    EXPECT_EQ(poiB->stored("bank2.txt"), script);
    EXPECT_EQ(zo2->stored("bank2.bin"), uploaded);
    EXPECT_EQ(uploaded.size(), image.size());
    EXPECT_EQ(uploaded.substr(0, 2) + uploaded.substr(6), image.substr(0, 2) + image.substr(6));
    for (const DeviceHandleRef& handle : devices->getHandles()) {
        EXPECT_EQ(handle->getBankName(1), "Fire") << handle->getName();
        EXPECT_EQ(log->count("Set Kpoi device to serial upload:" + handle->getName()), 1u);
        // Handed over on the pass that found the data ready: one line.
        EXPECT_EQ(log->count("Data is done / " + handle->getName()), 1u);
        EXPECT_EQ(log->count("Device:" + handle->getName() + " go out from upload manager"), 1u);
    }
    EXPECT_EQ(log->count("Close composing kpoi..."), 2u);

    // Again, unchanged: the data is cached, handed over on the next frame, and the relation
    // leaves on that frame.
    manager->uploadTrackToBank(3);
    ASSERT_EQ(manager->getRelations().size(), 1u);
    EXPECT_EQ(manager->getRelations().front()->getKpoiGeneratorCount(), 0u);
    frame();
    EXPECT_TRUE(manager->getRelations().empty());
    ASSERT_TRUE(runFrames([&] { return storedEverywhere(3, "Fire"); }));
    EXPECT_EQ(log->count("Create Kpoi generator"), 2u);
    EXPECT_EQ(poiA->stored("bank4.txt"), script);
    EXPECT_EQ(zo2->stored("bank4.bin"), uploaded);
}

TEST_F(HandOverTest, RadioTargetsUploadOneAtATimeAcrossRemotes)
{
    Sim* first = plug("remote1", lwsim::remoteDeviceProgram(), {"--no-pacing", "--slaves", "2"},
                      lwtest::classicRemoteId);
    Sim* second = plug("remote2", lwsim::remoteDeviceProgram(), {"--no-pacing", "--slaves", "1"},
                       lwtest::classicRemoteId);
    ASSERT_TRUE(first && second);
    startDevices();
    ASSERT_TRUE(waitFor([&] {
        const auto remotes = devices->getRemotes();
        if (remotes.size() != 2)
            return false;
        size_t slaves = 0;
        for (const auto& remote : remotes) {
            if (!remote->initialized.load() || !remote->cmdQueue->isEmpty())
                return false;
            for (const auto& slave : remote->slaveList->getSlaves(false)) {
                if (!slave->mBanksLoaded || !slave->isInRange())
                    return false;
                ++slaves;
            }
        }
        return slaves == 3;
    }, 120));

    TrackGroupRef group = addShow("Sparks", DeviceConfig(1), 4);
    manager->createListForUpload();
    selectAll();
    const auto targets = devices->getUploadTargets();
    ASSERT_EQ(targets.size(), 3u);
    manager->uploadTrackToBank(0);
    // One QSF generation serves all three.
    EXPECT_EQ(log->count("Generating Qsf..."), 1u);
    EXPECT_EQ(group->getDataCaches().size(), 1u);

    size_t mostAtOnce = 0;
    ASSERT_TRUE(runFrames([&] {
        size_t uploading = 0;
        for (const auto& remote : devices->getRemotes())
            uploading += remote->remoteUploader->uploading.load();
        mostAtOnce = std::max(mostAtOnce, uploading);
        return idle();
    }));
    EXPECT_EQ(mostAtOnce, 1u);

    const QsfCommandList show(ZoExport::createScript(group));
    for (const auto& remote : devices->getRemotes())
        for (const auto& slave : remote->slaveList->getSlaves(false)) {
            const Sim* sim = remote == devices->getRemotes().front() ? first : second;
            EXPECT_EQ(sim->stored(slave->getUid() + "-b1.bin"), bytesOfHex(show.toHex())) << slave->getUid();
            EXPECT_EQ(slave->getMainVariables().banks[0].name, show.name);
        }
    // Written when a target is first found ready and again when it is handed over (once when
    // both happen in one pass, which depends on when the remotes' ports come free): once or
    // twice per target over hundreds of frames, never a line per frame.
    EXPECT_GE(log->count("Data is done / "), 3u);
    EXPECT_LE(log->count("Data is done / "), 6u);
    EXPECT_EQ(log->count("Set Zo slave device to remote upload: "), 3u);
}

TEST_F(HandOverTest, ARefusedRadioTargetLeavesWithoutBlockingTheNext)
{
    // The first remote's slave has no room for the show; the second's has.
    Sim* full = plug("full", lwsim::remoteDeviceProgram(), {"--no-pacing", "--slaves", "1", "--memory", "65536,8"},
                     lwtest::classicRemoteId);
    Sim* roomy = plug("roomy", lwsim::remoteDeviceProgram(), {"--no-pacing", "--slaves", "1"},
                      lwtest::classicRemoteId);
    ASSERT_TRUE(full && roomy);
    startDevices();
    ASSERT_TRUE(waitFor([&] { return remotesReady(2, 1); }, 120));

    TrackGroupRef group = addShow("Embers", DeviceConfig(1), 3);
    manager->createListForUpload();
    selectAll();
    manager->uploadTrackToBank(2);
    ASSERT_TRUE(runFrames([&] { return idle(); }));

    const auto remotes = devices->getRemotes();
    const SlaveDeviceRef refused = remotes[0]->slaveList->getSlaves(false).at(0);
    const SlaveDeviceRef served = remotes[1]->slaveList->getSlaves(false).at(0);
    const QsfCommandList show(ZoExport::createScript(group));
    EXPECT_EQ(refused->mMessage.text, "Sequence is too large for upload to Bank 3");
    EXPECT_EQ(full->stored(refused->getUid() + "-b3.bin"), "");
    EXPECT_EQ(roomy->stored(served->getUid() + "-b3.bin"), bytesOfHex(show.toHex()));
    EXPECT_EQ(served->getMainVariables().banks[2].name, show.name);
}

// Targets that can never be served leave the relation at once, their waiting mark cleared, with
// a device message that says why, and the relation ends.
TEST_F(HandOverTest, TargetsThatCannotBeServedLeaveWithAMessage)
{
    Sim* poi = plug("poi", lwtest::kpoiSimProgram(), {"--id", "KPOI4_200_v0.44_A", "--name", "Lone"});
    Sim* remoteSim = plug("remote", lwsim::remoteDeviceProgram(), {"--no-pacing", "--slaves", "1"},
                          lwtest::classicRemoteId);
    ASSERT_TRUE(poi && remoteSim);
    startDevices();
    ASSERT_TRUE(waitFor([&] { return usbReady(1, 0) && remotesReady(1, 1); }, 120));
    const DeviceHandleRef kpoi = handleNamed(*devices, "Lone");
    ASSERT_TRUE(kpoi);
    const std::shared_ptr<RemoteDevice> remote = devices->getRemotes().front();
    const SlaveDeviceRef slave = remote->slaveList->getSlaves(false).front();

    // A slave whose segment is of the newer poi kind: no generator makes data for it.
    class NewerPoiSlave : public SlaveHandle {
    public:
        using SlaveHandle::SlaveHandle;
        DeviceSegment getDeviceSegment() override { return lwtest::plainSegment(36, DeviceHardware::HW_KPOI); }
    };
    TrackGroupRef group = addShow("Glow", DeviceConfig(136), 2);
    {
        UploadRelation relation(devices, {std::make_shared<NewerPoiSlave>(remote, slave)}, group, 0, 0);
        EXPECT_FALSE(slave->mWaitingForUpload);
        EXPECT_FALSE(slave->mBusy);
        EXPECT_EQ(slave->mMessage.text, UploadRelation::kNotSupportedText);
        EXPECT_FALSE(relation.hasQsfGenerator());
        EXPECT_EQ(relation.getKpoiGeneratorCount(), 0u);
        relation.update();
        EXPECT_TRUE(relation.isFinished());
    }

    // Ready but empty: nothing of the show lies between the marks.
    startMark = 60000;
    endMark = 61000;
    manager->createListForUpload();
    kpoi->select();
    manager->uploadTrackToBank(0);
    ASSERT_EQ(manager->getRelations().size(), 1u);
    ASSERT_TRUE(runFrames([&] { return manager->getRelations().empty(); }));
    EXPECT_FALSE(kpoi->isWaiting());
    EXPECT_EQ(kpoi->getKpoiDevice()->getMessage(), UploadRelation::kNothingToUploadText);
    EXPECT_EQ(kpoi->getStatusCode(), DeviceHandle::statusMessage);
    EXPECT_EQ(log->count("Set Kpoi device to serial upload:"), 0u);
    EXPECT_EQ(log->count("Device:Lone go out from upload manager"), 1u);

    // Unplugged while waiting: the relation lets it go instead of serving a device that is gone.
    startMark = 0;
    endMark = 1500;
    group->getDataCaches().clear();
    kpoi->deselect();
    kpoi->select();
    manager->uploadTrackToBank(1);
    ASSERT_EQ(manager->getRelations().size(), 1u);
    const std::shared_ptr<KpoiDevice> device = kpoi->getKpoiDevice();
    unplug(*poi);
    ASSERT_TRUE(waitFor([&] { return devices->getKpoiDevices().empty(); }, 120));
    ASSERT_TRUE(runFrames([&] { return manager->getRelations().empty(); }));
    EXPECT_FALSE(device->waiting.load());
    EXPECT_EQ(device->getMessage(), UploadRelation::kDisconnectedText);
    EXPECT_EQ(log->count("Set Kpoi device to serial upload:"), 0u);
    EXPECT_EQ(poi->stored("bank2.txt"), "");
}

// A ZO2 image holds at most 1,024 pixels a column: a longer device is refused at the request,
// before anything is composed, with the cause as its message and as the status text.
TEST_F(HandOverTest, AZo2WithMorePixelsThanItsImageHoldsIsRefusedBeforeComposing)
{
    struct Case {
        const char* name;
        const char* bufferSize;
        const char* refusal; // empty: accepted
    };
    const Case cases[] = {
        {"Wide", "4096", "4096 pixels per column, at most 1024 are supported"},
        {"Over", "1025", "1025 pixels per column, at most 1024 are supported"},
        {"Full", "1024", ""},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(plug(c.name, lwtest::zo2SimProgram(),
                         {"--name", c.name, "--param", std::string("buf-sz=") + c.bufferSize}));
    }
    startDevices();
    ASSERT_TRUE(waitFor([&] { return usbReady(0, 3); }));
    size_t composed = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DeviceHandleRef target = handleNamed(*devices, c.name);
        ASSERT_TRUE(target);
        TrackGroupRef group = addShow(std::string("Tall ") + c.name, DeviceConfig(136), 2);
        const std::string status = std::string("Status: ") + c.refusal;
        const size_t statusBefore = log->count(status);
        UploadRelation relation(devices, {target}, group, 0, 0);
        if (*c.refusal) {
            EXPECT_EQ(relation.getKpoiGeneratorCount(), 0u);
            EXPECT_TRUE(group->getDataCaches().empty());
            EXPECT_FALSE(target->isWaiting());
            EXPECT_EQ(target->getZo2Device()->getMessage(), c.refusal);
            EXPECT_EQ(target->getStatusCode(), DeviceHandle::statusMessage);
            EXPECT_EQ(log->count(status), statusBefore + 1);
            EXPECT_TRUE(relation.isFinished());
        } else {
            ++composed;
            EXPECT_EQ(relation.getKpoiGeneratorCount(), 1u);
            EXPECT_TRUE(target->isWaiting());
            EXPECT_EQ(target->getZo2Device()->getMessage(), "");
            target->getZo2Device()->waiting = false;
        }
        EXPECT_EQ(log->count("Create Kpoi generator"), composed);
    }
}

TEST_F(HandOverTest, ATargetBusyWithAnotherOperationWaitsForItsPort)
{
    Sim* poi = plug("poi", lwtest::kpoiSimProgram(), {"--name", "Busy", "--format-delay", "1500"});
    ASSERT_TRUE(poi);
    startDevices();
    ASSERT_TRUE(waitFor([&] { return usbReady(1, 0); }));
    const DeviceHandleRef kpoi = handleNamed(*devices, "Busy");
    ASSERT_TRUE(kpoi);

    TrackGroupRef group = addShow("Later", DeviceConfig(136), 2);
    manager->createListForUpload();
    kpoi->select();
    kpoi->formatMemory();
    ASSERT_TRUE(waitFor([&] { return kpoi->isBusy(); }));
    {
        // The simulator answers the format 1.5 s after it came; held still before that, it
        // answers nothing however long the data takes to get ready.
        lwtest::StoppedProcess held(poi->process.pid());
        ASSERT_TRUE(held.stopped());
        manager->uploadTrackToBank(0);
        ASSERT_EQ(manager->getRelations().size(), 1u);
        const auto relation = manager->getRelations().front();
        // The data gets ready while the format holds the port; the target stays in the relation.
        ASSERT_TRUE(runFrames([&] {
            return DataCache::isReadyInList(group->getDataCaches(), makeDeviceSegment(*relation, kpoi)) ||
                   !kpoi->isBusy();
        }));
        ASSERT_TRUE(kpoi->isBusy()) << "the format ended before the data was ready";
        frame();
        EXPECT_EQ(relation->getHandles().size(), 1u);
        EXPECT_TRUE(kpoi->isWaiting());
        EXPECT_EQ(log->count("Set Kpoi device to serial upload:"), 0u);
    }

    ASSERT_TRUE(runFrames([&] { return storedEverywhere(0, "Later"); }));
    EXPECT_EQ(poi->stored("bank1.txt"), exported(group, kpoi)->getKpoiScript());
    EXPECT_EQ(kpoi->getBankName(0), "Later");
}

TEST_F(HandOverTest, RadioSlavesOfAZo2ModelGetKpoiDataAndUnknownModelsLeave)
{
    Sim* unknown = plug("unknown", lwsim::remoteDeviceProgram(), {"--no-pacing", "--slaves", "1", "--model", "Q123"},
                        lwtest::classicRemoteId);
    Sim* zo2 = plug("zo2remote", lwsim::remoteDeviceProgram(),
                    {"--no-pacing", "--kind", "new", "--date", "20210801", "--model", "F010", "--slaves", "1",
                     "--memory", "1048576,1000000"},
                    lwtest::classicRemoteId);
    ASSERT_TRUE(unknown && zo2);
    startDevices();
    ASSERT_TRUE(waitFor([&] { return remotesReady(2, 1); }, 120));
    // A ZO2 slave's segment needs its LED count, a factory setting, read as the service dialog
    // reads it.
    for (const DeviceHandleRef& handle : devices->getHandles())
        if (handle->getSlaveDevice()->getModelCode() == "F010")
            handle->getFactorySettings()->loadConfiguration([] {});
    DeviceHandleRef zo2Slave, unknownSlave;
    ASSERT_TRUE(waitFor([&] {
        for (const DeviceHandleRef& handle : devices->getHandles()) {
            const int kind = handle->getDeviceSegment().hardware.getHwType();
            if (handle->getSlaveDevice()->getModelCode() == "F010" && kind >= 0)
                zo2Slave = handle;
            else if (handle->getSlaveDevice()->getModelCode() == "Q123")
                unknownSlave = handle;
        }
        return zo2Slave && unknownSlave;
    }, 120));
    ASSERT_TRUE(zo2Slave->getDeviceSegment().hardware.isZo2Hardware());
    ASSERT_EQ(unknownSlave->getDeviceSegment().hardware.getHwType(), DeviceHardware::HW_NONE);

    TrackGroupRef group = addShow("Hoop show", DeviceConfig(4), 3);
    manager->createListForUpload();
    selectAll();
    manager->uploadTrackToBank(0);
    ASSERT_EQ(manager->getRelations().size(), 1u);
    const auto relation = manager->getRelations().front();
    EXPECT_EQ(log->count("Unknow device for upload"), 1u);
    EXPECT_FALSE(unknownSlave->isWaiting());
    EXPECT_EQ(relation->getKpoiGeneratorCount(), 1u);

    ASSERT_TRUE(runFrames([&] { return idle() && zo2Slave->getBankName(0) == "Hoop show"; }));
    const SlaveDeviceRef slave = zo2Slave->getSlaveDevice();
    const std::string uploaded =
        DataCache::findInList(group->getDataCaches(), makeDeviceSegment(*relation, zo2Slave))->getBinary();
    const std::string image = exported(group, zo2Slave)->getBinary();
    ASSERT_GT(image.size(), 6u);
    EXPECT_EQ(zo2->stored(slave->getUid() + "-b1.bin"), uploaded);
    EXPECT_EQ(uploaded.substr(0, 2) + uploaded.substr(6), image.substr(0, 2) + image.substr(6));
    EXPECT_EQ(log->count("Set ZO2 device to remote upload:" + zo2Slave->getName()), 1u);
    EXPECT_FALSE(zo2Slave->isWaiting());
    // Both leave the relation once: the unknown one released, the other handed over.
    EXPECT_EQ(log->count(" go out from upload manager"), 2u);
    EXPECT_EQ(unknown->stored(unknownSlave->getSlaveDevice()->getUid() + "-b1.bin"), "");
}
