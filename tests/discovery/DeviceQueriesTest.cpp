// The device list's queries and global actions over devices found on their simulators.
#include <algorithm>

#include <gtest/gtest.h>

#include "DiscoverySupport.h"
#include "comm/KpoiDevice.h"
#include "comm/RemoteDevice.h"
#include "comm/SlaveList.h"
#include "comm/Zo2Device.h"
#include "comm/ZoFirmware.h"
#include "core/Actions.h"

using namespace gm;
using lwtest::PluggedSim;
using lwtest::waitFor;

namespace {

struct Plugged {
    lwtest::ScopedHome home;
    lwtest::TempDir dir;
    lwsim::ExtraPortsFile ports{dir / "ports"};
    std::vector<std::unique_ptr<PluggedSim>> sims;

    PluggedSim* plug(const std::string& name, const std::string& program, std::vector<std::string> args,
                     const std::string& hardwareId)
    {
        sims.push_back(std::make_unique<PluggedSim>(dir.path(), name));
        args.insert(args.begin(), "--no-pacing");
        if (!sims.back()->start(program, args))
            return nullptr;
        ports.add({sims.back()->port(), name, hardwareId});
        return sims.back().get();
    }
};

// Kind letter and name of each handle, "|" after an entry with a separator below.
std::string describe(const std::vector<DeviceHandleRef>& handles)
{
    std::string text;
    for (const DeviceHandleRef& h : handles) {
        text += h->isKpoiHandle() ? "K" : h->isZo2Handle() ? "Z" : h->isSlaveHandle() ? "S" : h->isMasterHandle() ? "M" : "P";
        if (h->isMasterHandle() || !(h->isKpoiHandle() || h->isZo2Handle() || h->isSlaveHandle()))
            text += "(" + h->getName() + ")";
        text += h->mSeparatorBelow ? "| " : " ";
    }
    return text;
}

bool slavesLoaded(const DeviceList& list, size_t remotes, size_t slavesEach)
{
    const auto all = list.getRemotes();
    if (all.size() != remotes)
        return false;
    for (const auto& remote : all)
        if (remote->slaveList->getSlaves(false).size() != slavesEach || !remote->initialized.load())
            return false;
    return true;
}

} // namespace

TEST(DeviceQueries, WithNoDeviceEverythingIsEmpty)
{
    Plugged p;
    DeviceList list;
    EXPECT_TRUE(list.getHandles().empty());
    EXPECT_TRUE(list.getServiceHandles().empty());
    EXPECT_EQ(list.getUploadListHash(), 0);
    EXPECT_EQ(list.getServiceListHash(), 0);
    EXPECT_FALSE(list.getKpoiDevice());
    EXPECT_FALSE(list.getActiveHandle());
    EXPECT_FALSE(list.getDialogHandle());
    EXPECT_FALSE(list.getReadyRemote() || list.getClassicRemote() || list.getRemotePro());
    EXPECT_FALSE(list.isAnyFirmwareOutdated() || list.isAnyRemoteUploading() || list.isAnyRemoteFiltered());
    // The global actions find no remote and do nothing.
    pingDevicesAction();
    blackoutDevicesAction();
    brightnessDevicesAction(3);
    directCommandAction("gping 0");
}

// Two ZO2 devices, no Kpoi device and two remotes: the orders, separators, filters and numbers
// of the service list, and the upload list.
TEST(DeviceQueries, ServiceAndUploadListsFollowTheirOrdersAndFilters)
{
    Plugged p;
    ASSERT_TRUE(p.plug("zo2a", lwtest::zo2SimProgram(), {"--name", "First"}, lwtest::usbDeviceId));
    ASSERT_TRUE(p.plug("zo2b", lwtest::zo2SimProgram(), {"--name", "Second"}, lwtest::usbDeviceId));
    ASSERT_TRUE(p.plug("remote", lwsim::remoteDeviceProgram(), {"--slaves", "2"}, lwtest::classicRemoteId));
    DeviceList list;
    ASSERT_TRUE(waitFor([&] { return list.getZo2Devices().size() == 2 && slavesLoaded(list, 1, 2); }));
    const auto remote = list.getRemotes().front();
    {
        std::lock_guard<std::recursive_mutex> lock(remote->zoFirmware->infoMutex);
        remote->pairedUids = {"AAA111", "BBB222"};
    }
    EXPECT_EQ(describe(list.getServiceHandles()),
              "Z Z| M(> Remote control 1) S S P(Device 1) P(Device 2) ");
    EXPECT_EQ(describe(list.getHandles()), "Z Z S S ");
    list.setUsbFilter();
    EXPECT_EQ(describe(list.getServiceHandles()), "Z Z ");
    list.clearRemoteFilter();

    const int uploadHash = list.getUploadListHash();
    const int serviceHash = list.getServiceListHash();
    EXPECT_NE(uploadHash, 0);
    EXPECT_NE(serviceHash, 0);
    EXPECT_EQ(list.getServiceListHash(), serviceHash); // stable while nothing comes or goes

    // A second remote: separators between the remotes, none after the last; its own tab keeps
    // its number.
    ASSERT_TRUE(p.plug("remote2", lwsim::remoteDeviceProgram(), {"--slaves", "1"}, lwtest::classicRemoteId));
    ASSERT_TRUE(waitFor([&] { return list.getRemotes().size() == 2 && list.getRemotes()[1]->slaveList->getSlaves(false).size() == 1; }));
    EXPECT_EQ(describe(list.getServiceHandles()),
              "Z Z| M(> Remote control 1) S S P(Device 1) P(Device 2)| M(> Remote control 2) S ");
    list.clearRemoteFilter();
    list.getRemotes()[1]->serviceFilter = true;
    EXPECT_TRUE(list.isAnyRemoteFiltered());
    EXPECT_EQ(describe(list.getServiceHandles()), "M(> Remote control 2) S ");
    list.clearRemoteFilter();
    EXPECT_FALSE(list.isAnyRemoteFiltered());

    // The opened-in-dialog mark is found in the service order and cleared everywhere.
    list.getServiceHandles()[4]->setOpenedInDialog(); // the remote's second slave
    ASSERT_TRUE(list.getDialogHandle());
    EXPECT_TRUE(list.getDialogHandle()->isSlaveHandle());
    list.clearOpenedInDialog();
    EXPECT_FALSE(list.getDialogHandle());

    // Selection and the active device live in the devices.
    auto handles = list.getHandles();
    handles[1]->select();
    handles[3]->select();
    handles[3]->setWaiting();
    handles[2]->setActive(true);
    EXPECT_EQ(describe(list.getSelectedHandles()), "Z S ");
    EXPECT_EQ(describe(list.getUploadTargets()), "Z ");
    ASSERT_TRUE(list.getActiveHandle());
    EXPECT_TRUE(list.getActiveHandle()->isSlaveHandle());
}

// The list numbers change whenever a device comes or goes, also when another takes its place
// between two scans, so that a dialog never keeps a row of a device that is gone.
TEST(DeviceQueries, ListNumbersChangeWhenADeviceIsReplaced)
{
    Plugged p;
    PluggedSim* first = p.plug("zo2a", lwtest::zo2SimProgram(), {}, lwtest::usbDeviceId);
    ASSERT_TRUE(first);
    DeviceList list;
    ASSERT_TRUE(waitFor([&] { return list.getZo2Devices().size() == 1; }));
    const int uploadHash = list.getUploadListHash();
    const int serviceHash = list.getServiceListHash();
    // Same port count: the replacement is found by the scan a dialog asks for.
    p.ports.remove(first->port());
    PluggedSim* second = p.plug("zo2b", lwtest::zo2SimProgram(), {}, lwtest::usbDeviceId);
    ASSERT_TRUE(second);
    list.setOpenedDialog();
    ASSERT_TRUE(waitFor([&] {
        auto devices = list.getZo2Devices();
        return devices.size() == 1 && devices[0]->mPort->getPortName() == second->port();
    }));
    EXPECT_NE(list.getUploadListHash(), uploadHash);
    EXPECT_NE(list.getServiceListHash(), serviceHash);
    EXPECT_NE(list.getUploadListHash(), 0);
    list.setClosedDialog();
}

TEST(DeviceQueries, RemoteAndKpoiQueriesAndTheGlobalActions)
{
    Plugged p;
    PluggedSim* idle = p.plug("idle", lwsim::remoteDeviceProgram(), {"--slaves", "0", "--status", "Idle"},
                              lwtest::classicRemoteId);
    PluggedSim* pro = p.plug("pro", lwsim::remoteDeviceProgram(), {"--slaves", "0", "--kind", "pro", "--mute", "minfo"},
                             lwtest::remoteProId);
    ASSERT_TRUE(idle && pro);
    PluggedSim* kpoiA = p.plug("kpoiA", lwtest::kpoiSimProgram(), {}, lwtest::usbDeviceId);
    PluggedSim* kpoiB = p.plug("kpoiB", lwtest::kpoiSimProgram(), {}, lwtest::usbDeviceId);
    ASSERT_TRUE(kpoiA && kpoiB);
    DeviceList list;
    ASSERT_TRUE(waitFor([&] {
        auto remotes = list.getRemotes();
        return remotes.size() == 2 && list.getKpoiDevices().size() == 2 && remotes[0]->initialized.load() &&
               remotes[0]->getRemoteStatus() == "Idle";
    }));
    // Not answering, not initialised: still the remote Pro.
    ASSERT_TRUE(list.getRemotePro());
    EXPECT_EQ(list.getRemotePro()->mPort->getPortName(), pro->port());
    // "Idle" only resembles "idle".
    EXPECT_FALSE(list.getReadyRemote());
    EXPECT_EQ(list.getClassicRemote(), list.getRemotes()[0]);

    // The firmware target: the first Kpoi device, marked once.
    const auto kpois = list.getKpoiDevices();
    EXPECT_EQ(list.getKpoiDevice(), kpois[0]);
    EXPECT_EQ(list.getKpoiDevice(), kpois[0]);
    EXPECT_TRUE(kpois[0]->selected.load());
    EXPECT_FALSE(kpois[1]->selected.load());

    // Every remote hears the global actions; the USB devices take no part.
    brightnessDevicesAction(4);
    ASSERT_TRUE(waitFor([&] { return idle->count("bright 4") == 1; }));
    directCommandAction("gping 0");
    ASSERT_TRUE(waitFor([&] { return idle->count("gping 0") == 1; }));
    EXPECT_EQ(kpoiA->count("bright 4") + kpoiB->count("bright 4"), 0u);

    // Erasing a bank reaches the selected Kpoi device only: the first found, which on a loaded
    // machine need not be the first plugged in.
    const bool firstIsA = kpois[0]->mPort->getPortName() == kpoiA->port();
    PluggedSim* selected = firstIsA ? kpoiA : kpoiB;
    PluggedSim* other = firstIsA ? kpoiB : kpoiA;
    list.eraseBankOnAllDevices(1);
    ASSERT_TRUE(waitFor([&] { return selected->count("e2") == 1; }));
    EXPECT_EQ(other->count("e2"), 0u);
}

// Erasing a bank on all devices: the selected USB devices, and the selected slaves of every
// remote with the commands of their firmware, slave after slave; nothing else is touched.
TEST(DeviceQueries, BankEraseReachesEverySelectedDeviceAndSlave)
{
    Plugged p;
    PluggedSim* kpoi = p.plug("kpoi", lwtest::kpoiSimProgram(), {"--bank", "3,Water,64"}, lwtest::usbDeviceId);
    PluggedSim* zo2 = p.plug("zo2", lwtest::zo2SimProgram(), {"--bank", "3,9,Water,10"}, lwtest::usbDeviceId);
    PluggedSim* zo2Other = p.plug("zo2b", lwtest::zo2SimProgram(), {"--bank", "3,9,Water,10"}, lwtest::usbDeviceId);
    PluggedSim* current = p.plug("current", lwsim::remoteDeviceProgram(), {"--slaves", "3"}, lwtest::classicRemoteId);
    PluggedSim* older = p.plug("older", lwsim::remoteDeviceProgram(),
                               {"--date", "20180101", "--group", "--slave-dt", "20180813120000", "--slaves", "2"},
                               lwtest::classicRemoteId);
    ASSERT_TRUE(kpoi && zo2 && zo2Other && current && older);
    DeviceList list;
    // An older remote reads its slaves' banks only at the scan after the one that found them
    // in range: scans every 2 s.
    list.setOpenedDialog();
    auto remoteOn = [&](PluggedSim* sim) { return std::dynamic_pointer_cast<RemoteDevice>(lwtest::deviceOn(list, sim->port())); };
    auto banksLoaded = [&](PluggedSim* sim, size_t slaves) {
        auto remote = remoteOn(sim);
        if (!remote || remote->slaveList->getSlaves(false).size() != slaves)
            return false;
        for (const SlaveDeviceRef& slave : remote->slaveList->getSlaves(false))
            if (slave->getMainVariables().banks[2].name.empty())
                return false;
        return remote->cmdQueue->isEmpty();
    };
    ASSERT_TRUE(waitFor([&] {
        return list.getKpoiDevices().size() == 1 && list.getZo2Devices().size() == 2 && banksLoaded(current, 3) &&
               banksLoaded(older, 2);
    }));
    std::dynamic_pointer_cast<KpoiDevice>(lwtest::deviceOn(list, kpoi->port()))->selected = true;
    std::dynamic_pointer_cast<Zo2Device>(lwtest::deviceOn(list, zo2->port()))->selected = true;
    const auto currentSlaves = remoteOn(current)->slaveList->getSlaves(false);
    const auto olderSlaves = remoteOn(older)->slaveList->getSlaves(false);
    for (const SlaveDeviceRef& slave : {currentSlaves[0], currentSlaves[2], olderSlaves[1]}) {
        std::lock_guard<std::recursive_mutex> lock(slave->mZoFirmware->infoMutex);
        slave->mSelected = true;
    }
    const size_t currentBefore = current->commands().size();
    const size_t olderBefore = older->commands().size();

    list.eraseBankOnAllDevices(2);
    auto erased = [](const SlaveDeviceRef& slave) {
        std::lock_guard<std::recursive_mutex> lock(slave->mZoFirmware->infoMutex);
        return !slave->mBusy && slave->mMainVariables->banks[2].name.empty();
    };
    ASSERT_TRUE(waitFor([&] {
        return kpoi->count("e3") == 1 && zo2->count("fd 9") == 1 && erased(currentSlaves[0]) &&
               erased(currentSlaves[2]) && erased(olderSlaves[1]) && remoteOn(current)->cmdQueue->isEmpty() &&
               remoteOn(older)->cmdQueue->isEmpty();
    }));

    // The erase commands each remote received, in order; its polling left out.
    auto eraseCommands = [](PluggedSim* sim, size_t from) {
        static const std::vector<std::string> words = {"ldson ", "ldsclear ", "loprc ", "ldsoff ", "slist "};
        std::vector<std::string> out;
        const std::vector<std::string> all = sim->commands();
        for (size_t i = from; i < all.size(); ++i) {
            const std::string& line = all[i];
            const bool erase = line.find(",sm ") != std::string::npos || line.find(",fd ") != std::string::npos ||
                               (line.rfind("dcmd ", 0) == 0 && line.size() > 3 && line.substr(line.size() - 3) == ",sd");
            if (erase || std::any_of(words.begin(), words.end(), [&](const std::string& w) { return line.rfind(w, 0) == 0; }))
                out.push_back(line);
        }
        return out;
    };
    const std::string first = currentSlaves[0]->getCommandTarget();
    const std::string third = currentSlaves[2]->getCommandTarget();
    EXPECT_EQ(eraseCommands(current, currentBefore),
              (std::vector<std::string>{"dcmd " + first + ",sm 3 0", "dcmd " + first + ",fd B7", "dcmd " + first + ",sd",
                                        "dcmd " + third + ",sm 3 0", "dcmd " + third + ",fd B7", "dcmd " + third + ",sd"}));
    // Group mode addresses the second slave by its bit.
    EXPECT_EQ(eraseCommands(older, olderBefore),
              (std::vector<std::string>{"ldson 2", "ldsclear 2,2", "loprc 2", "ldsoff 2", "slist 2"}));
    EXPECT_FALSE(currentSlaves[1]->getMainVariables().banks[2].name.empty());
    EXPECT_FALSE(olderSlaves[0]->getMainVariables().banks[2].name.empty());
    EXPECT_EQ(zo2Other->count("fd 9"), 0u);
    list.setClosedDialog();
}
