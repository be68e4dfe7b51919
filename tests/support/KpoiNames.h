#pragma once
// A Kpoi answers the name question "i" within a 10 ms window. On a loaded machine the
// pseudo-terminal may hand the answer on later, the device list asks only once, and the device
// then shows its type name. Tests that tell devices by name ask again until the name has come.
#include <string>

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

} // namespace lwtest
