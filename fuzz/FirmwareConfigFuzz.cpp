// Reads the input as a "firmware.cfg": parsed by the JSON tree, then read into a library over
// the built-in values and again over the values it left, as an import over an installed
// package does; then every lookup that turns a member into a choice runs.
#include "comm/FirmwareConfig.h"
#include "core/Globals.h"
#include "platform/JsonTree.h"
#include "platform/Log.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (platform::Log::removeAllSinks(), true);
    (void)quiet;
    platform::JsonTree tree;
    try {
        tree = platform::JsonTree::parse(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const platform::JsonTree::ExcParseError&) {
        return 0;
    }
    gm::FirmwareConfig config;
    for (int pass = 0; pass < 2; ++pass) {
        config.loadFirmwareData(tree);
        if (gm::firmwarePackageText != "Firmware package: " + std::to_string(config.timestamp))
            std::abort();
    }
    for (int target = 0; target <= 9; ++target) {
        for (std::uint32_t bootloader : {0u, 0x2C91u, 0x2C92u, 0xFFFFFFFFu}) {
            config.isBootloaderOutdated(bootloader, target);
            // Without a library folder nothing is ever found.
            if (!config.findBouperPath(bootloader, target).empty())
                std::abort();
        }
        config.cpuIdMatchesWithSelection(config.genericCpuId, target);
        config.isGenericCpuId(config.genericCpuId, target);
    }
    return 0;
}
