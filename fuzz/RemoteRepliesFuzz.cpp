// Feeds arbitrary reply text through a remote's information handlers, through the reply
// handlers of every slave query they queue, and through the slaves' settings sequences. The
// first byte chooses the firmware date, group mode and kind; the rest is the reply body given
// to every handler.
#include "comm/FirmwareConfig.h"
#include "comm/RemoteDevice.h"
#include "comm/RemoteFactorySettings.h"
#include "comm/SlaveList.h"
#include "comm/ZoFirmware.h"
#include "platform/Log.h"

#include <optional>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (platform::Log::removeAllSinks(), true);
    (void)quiet;
    if (size == 0)
        return 0;
    const uint8_t mode = data[0];
    const std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
    static const int dates[] = {-1, 20180101, 20200101, 20210415, 20210501, 20220115};
    gm::RemoteDevice remote(nullptr, std::make_shared<gm::FirmwareConfig>(), (mode >> 4) % 3);
    // The handlers run on this thread instead.
    remote.running = false;
    remote.serialThread->join();
    remote.zoFirmware->firmwareDate = dates[(mode & 7) % 6];
    auto reply = [&](const std::string& command) {
        return gm::RemoteCmdList(command, command + "\r\n" + body, (mode & 0x80) != 0);
    };
    remote.loadMinfo(reply("minfo"));
    remote.loadPinfo(reply("pinfo"));
    remote.loadGlist(reply("glist"));
    // Every query queued so far, answered with the same body, and what those queue.
    auto answerQueued = [&] {
        for (int i = 0; i < 200; ++i) {
            const std::optional<gm::RemoteCmd> cmd = remote.cmdQueue->pop();
            if (!cmd) break;
            cmd->runCallbacks(reply(cmd->mCommand));
        }
    };
    answerQueued();
    for (const gm::SlaveDeviceRef& slave : remote.slaveList->getSlaves(false)) {
        gm::RemoteFactorySettings& settings = *slave->mFactorySettings;
        settings.loadConfiguration([] {});
        answerQueued();
        settings.setParam("vmax", "4.5");
        settings.applyChanges([] {});
        answerQueued();
        settings.writeProductDate(2024, 3, 5);
        settings.legacyLoadParam("gsfcfg 1,M0,1,7,3");
        settings.loadParam("vmin");
        answerQueued();
    }
    for (const gm::SlaveDeviceRef& slave : remote.slaveList->getSlaves(false)) {
        slave->getName();
        slave->getSignalBars();
        slave->getBatteryLevel();
        slave->needsFirmwareUpdate();
    }
    remote.getStatusLine();
    return 0;
}
