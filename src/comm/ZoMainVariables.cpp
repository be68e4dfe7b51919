#include "comm/ZoMainVariables.h"

#include "platform/Log.h"

namespace gm {

bool ZoMainVariables::isSpaceAvailable(int size, int bank) const
{
    if (memoryTotal < 0) {
        LW_LOG_I("Memory info not found");
        return true;
    }
    // In 64 bits: a free count and a bank size near the int limit must not wrap.
    long long available = memoryFree;
    if (bank >= 0 && bank < int(banks.size()) && !banks[size_t(bank)].name.empty())
        available += banks[size_t(bank)].size;
    LW_LOG_I("Total: " << memoryTotal << " B Available: " << available << " B Show size: " << size << " B");
    return available >= size;
}

} // namespace gm
