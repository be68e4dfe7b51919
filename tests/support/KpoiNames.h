#pragma once
// A Kpoi answers the name question "i" within a 10 ms window. On a loaded machine the
// pseudo-terminal may hand the answer on later, the device list asks only once, and the device
// then shows its type name. Tests that tell devices by name ask again until the name has come.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "comm/KpoiDevice.h"

namespace lwtest {

// One turn of a wait: true once the device reports `name`, else it is asked again.
inline bool kpoiReportsName(gm::KpoiDevice& device, const std::string& name)
{
    if (device.getName() == name)
        return true;
    device.loadName();
    return device.getName() == name;
}

// True once every initialised Kpoi whose port is in `names` (a simulator's port: its --name)
// reports that name; false while any is not initialised yet.
inline bool kpoiNamesRead(const std::vector<std::shared_ptr<gm::KpoiDevice>>& devices,
                          const std::map<std::string, std::string>& names)
{
    for (const auto& kpoi : devices) {
        if (!kpoi->isInitialized() || !kpoi->mPort)
            return false;
        const auto named = names.find(kpoi->mPort->getPortName());
        if (named != names.end() && !kpoiReportsName(*kpoi, named->second))
            return false;
    }
    return true;
}

} // namespace lwtest
