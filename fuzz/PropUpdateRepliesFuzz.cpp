// Feeds arbitrary replies through a radio prop's firmware update, one of its steps answered
// where nothing is queued. The update must never report
// more than once per start, and its progress stays within -1..100.
#include "comm/FirmwareConfig.h"
#include "comm/RemoteCmdLine.h"
#include "comm/RemoteUpdater.h"
#include "comm/ZoFirmware.h"
#include "platform/Log.h"
#include "QueueReplies.h"

#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (platform::Log::removeAllSinks(), true);
    (void)quiet;
    static const std::vector<std::string> steps = {"ufwon M0",      "ufwcmd 0,0",    "ufwcmd 1,1A2B",
                                                   "ufwcmd 9,1A2B", "ufwcmd 10,1A2B", "ufwcmd 4,1A2B",
                                                   "ufwcmd 3,1A2B", "ufwcmd 8,1A2B,0x8000,QQ==",
                                                   "ufwcmd 5,1A2B", "ufwcmd 6,1A2B", "ufwoff"};
    auto config = std::make_shared<gm::FirmwareConfig>();
    auto queue = std::make_shared<gm::RemoteCmdQueue>(nullptr, config, std::make_shared<gm::ZoFirmware>(0));
    const std::string master = "M0";
    gm::RemoteUpdater updater(nullptr, queue, config, master, [](std::string) {}, [] {});
    updater.pause = [](int) {};
    int reports = 0;
    updater.prepareUpdateSlaveFw([&](gm::FormatedText, bool) { ++reports; }, 5, false);
    updater.updateSlaveFromFile(std::string(400, 'x'), "f.bin");
    const std::string input(reinterpret_cast<const char*>(data), size);
    fuzz::playReplies(input, *queue, steps, [&](const gm::RemoteCmdList& reply) { updater.updateSlaveFw(reply); }, [&] {
        const int progress = updater.progress.load();
        if (reports > 1 || progress < -1 || progress > 100)
            std::abort();
    });
    return 0;
}
