// Reads the input as a stored device configuration and uses what comes out.
#include "model/DeviceConfig.h"
#include "platform/JsonTree.h"
#include "platform/Log.h"

#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (platform::Log::removeAllSinks(), true);
    (void)quiet;
    platform::JsonTree root;
    try {
        root = platform::JsonTree::parse(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const platform::JsonTree::ExcParseError&) {
        return 0;
    }
    try {
        const gm::DeviceConfig config(root);
        config.getResolution();
        config.getResolutionLabel();
        config.getScaleOne();
        config.getLimitMicroS();
        config.getMaxColPerSec();
        config.getMergedSegment();
        config.getPoiGeometry();
        config.getHoopGeometry();
        config.getLinearGeometry();
        platform::JsonTree written = platform::JsonTree::makeObject("deviceConfig");
        config.toJson(written);
        gm::DeviceConfig(written).getResolution();
    } catch (const std::runtime_error&) {
        // A config without segments is refused by its readers.
    }
    return 0;
}
