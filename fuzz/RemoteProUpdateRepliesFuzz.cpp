// Feeds arbitrary replies through the remote Pro's firmware update, started from a ".ghex" or
// a ".fwu" file by the first byte, the rest played as replies, one of the update's commands
// answered where nothing is queued. The update must never report more than once, and its
// percentage stays within -1..100.
#include "comm/FirmwareConfig.h"
#include "comm/RemoteCmdLine.h"
#include "comm/RemoteProUploader.h"
#include "comm/ZoFirmware.h"
#include "platform/Log.h"
#include "QueueReplies.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::filesystem::path writeOnce(const std::string& name, const std::string& bytes)
{
    const std::filesystem::path path = std::filesystem::temp_directory_path() / ("lw-fuzz-pro-" + name);
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (platform::Log::removeAllSinks(), true);
    (void)quiet;
    static const std::filesystem::path ghex = writeOnce("f.ghex", ":020000040000FA\r\n:00000001FF\r\n");
    static const std::filesystem::path fwu = writeOnce("f.fwu", std::string(1500, 'y'));
    static const std::vector<std::string> commands = {"plck f", "rst2boot M0", "=s", ":00000001FF", "=t", "=r",
                                           "pfwr f.fwu,0,3,1,AA==", "pufw f.fwu", "pinfo", "pvfw", "pfrem f.fwu"};
    if (size == 0)
        return 0;
    auto config = std::make_shared<gm::FirmwareConfig>();
    auto queue = std::make_shared<gm::RemoteCmdQueue>(nullptr, config, std::make_shared<gm::ZoFirmware>(2));
    const std::string master = "M0";
    gm::RemoteProUploader uploader(queue, nullptr, config, master);
    uploader.pause = [](int) {};
    int reports = 0;
    uploader.updateFirmwareFromFile([&](gm::FormatedText, bool) { ++reports; }, (data[0] & 1) ? fwu : ghex);
    const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
    fuzz::playReplies(input, *queue, commands, [&](const gm::RemoteCmdList& reply) { uploader.updateControl(reply); }, [&] {
        const int percent = uploader.percent.load();
        if (reports > 1 || percent < -1 || percent > 100)
            std::abort();
    });
    return 0;
}
