// Feeds arbitrary bytes to a ZO2 device as its identity answer, its bank list (whole and line
// by line) and its memory answers, then runs the space check on what was read.
#include "comm/Zo2Device.h"
#include "platform/Log.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (platform::Log::removeAllSinks(), true);
    (void)quiet;
    const std::string text(reinterpret_cast<const char*>(data), size);
    gm::Zo2Device device(nullptr, text, nullptr);
    device.isFirmwareOutdated();
    gm::ZoMainVariables record;
    record.banks = gm::Zo2Device::parseBanksReply(text);
    record.banks = gm::Zo2Device::parseBanksReply(text + "\r\nOK\r\n");
    std::vector<gm::ZoBank> banks(4);
    gm::Zo2Device::parseBankLine(text, banks);
    gm::Zo2Device::parseNumberReply(text, -1, record.memoryTotal);
    gm::Zo2Device::parseNumberReply(text + "\r\nOK\r\n", 0, record.memoryFree);
    record.isSpaceAvailable(int(size), int(size % 5) - 1);
    return 0;
}
