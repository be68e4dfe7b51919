#pragma once
// Real generated-data cache entries for the USB devices' uploads.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "model/KpoiCache.h"

namespace lwtest {

inline gm::DeviceSegment showSegment(int hwType)
{
    gm::DeviceHardware hw;
    hw.scaleOne = 420;
    hw.defaultLimitMicroS = 210;
    hw.ledDensity = 144;
    hw.hwType = hwType;
    return gm::DeviceSegment(gm::LedMap(), 36, hw);
}

// A real cache entry; on ZO2 hardware its script is compiled to the image the device gets.
inline std::shared_ptr<gm::KpoiCache> makeShow(int hwType, const std::string& script)
{
    auto entry = std::make_shared<gm::KpoiCache>(showSegment(hwType), 0);
    testing::internal::CaptureStderr();
    entry->setKpoiData(script);
    testing::internal::GetCapturedStderr();
    return entry;
}

// A script of about the given size in bytes that the Kpoi compiler accepts: one image of
// red and blue columns.
inline std::string makeScript(size_t bytes)
{
    std::string script = "*X3\n*Z2\n";
    int column = 0;
    while (script.size() + 6 < bytes)
        script += (column++ % 2 ? "*3,0xFF0000\n" : "*3,0x0000FF\n");
    return script + "*K\n*E\n";
}

} // namespace lwtest
