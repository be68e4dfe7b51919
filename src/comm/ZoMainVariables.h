#pragma once
// What a ZO-family device (a ZO2 on USB or a radio slave) reported about itself: name,
// firmware, product id, its four show banks and its show memory; and the question every
// upload asks first, whether a show fits. No lock: the device's loaders write it, the user
// interface reads it.
#include <string>
#include <vector>

namespace gm {

// One show bank as the device lists it; an empty name means the bank holds no show.
struct ZoBank {
    std::string name;
    // First word of the bank line, the argument of the bank erase command.
    std::string key;
    int size = -1;
    // Kept as the device lists it, not interpreted.
    int second = 0;
};

class ZoMainVariables {
public:
    ZoMainVariables() : banks(4) {}

    // Whether a show of size bytes fits when written into bank (0-3, or -1 for none): the
    // show already in that bank is replaced, so its size counts as free. Passes when the
    // device never reported its memory.
    bool isSpaceAvailable(int size, int bank) const;

    std::string name;
    std::string firmwareText;
    std::string productId;
    int firmwareVersion = -1;
    std::vector<ZoBank> banks;
    int memoryTotal = -1;
    int memoryFree = -1;
    // Memory used by other than the named banks.
    int memoryOther = -1;
};

} // namespace gm
