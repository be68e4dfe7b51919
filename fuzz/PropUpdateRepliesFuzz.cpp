// Feeds arbitrary replies through a radio prop's firmware update: each record of the input
// (split at NUL bytes) answers the command the updater queued last, or, when none is queued,
// one of the update's steps picked by the record's first byte. The update must never report
// more than once per start, and its progress stays within -1..100.
#include "comm/FirmwareConfig.h"
#include "comm/RemoteCmdLine.h"
#include "comm/RemoteUpdater.h"
#include "comm/ZoFirmware.h"
#include "platform/Log.h"

#include <cstdlib>
#include <optional>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (platform::Log::removeAllSinks(), true);
    (void)quiet;
    static const char* const steps[] = {"ufwon M0", "ufwcmd 0,0", "ufwcmd 1,1A2B", "ufwcmd 9,1A2B", "ufwcmd 10,1A2B",
                                        "ufwcmd 4,1A2B", "ufwcmd 3,1A2B", "ufwcmd 8,1A2B,0x8000,QQ==",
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
    for (size_t from = 0; from < input.size();) {
        size_t end = input.find('\0', from);
        if (end == std::string::npos)
            end = input.size();
        const std::string record = input.substr(from, end - from);
        from = end + 1;
        const unsigned char pick = record.empty() ? 0 : static_cast<unsigned char>(record[0]);
        const std::string body = record.empty() ? record : record.substr(1);
        std::optional<gm::RemoteCmd> queued;
        while (auto cmd = queue->pop())
            queued = cmd;
        const std::string command = queued ? queued->mCommand : steps[pick % (sizeof steps / sizeof *steps)];
        // The high bit: the reply without its echo.
        const gm::RemoteCmdList reply(command, (pick & 0x80) ? body : command + "\r\n" + body, false);
        if (queued)
            queued->runCallbacks(reply);
        else
            updater.updateSlaveFw(reply);
        const int progress = updater.progress.load();
        if (reports > 1 || progress < -1 || progress > 100)
            std::abort();
    }
    return 0;
}
