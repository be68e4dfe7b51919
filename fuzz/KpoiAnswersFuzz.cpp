// Feeds arbitrary bytes to a Kpoi poi as its identity answer, its bank list and its memory
// answer, then asks everything the dialogs ask of it.
#include "comm/KpoiDevice.h"
#include "platform/Log.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (platform::Log::removeAllSinks(), true);
    (void)quiet;
    const std::string text(reinterpret_cast<const char*>(data), size);
    gm::KpoiDevice device(nullptr, text, nullptr);
    device.getModelCode();
    device.getDeviceConfig();
    device.getName();
    device.isFirmwareOutdated();
    device.parseBanksReply(text);
    device.parseMemoryReply(text);
    device.parseMemoryReply("MEM[kB]: " + text);
    device.isSpaceAvailable(int(size), int(size % 4));
    device.getStatusText();
    return 0;
}
