// Compiles the input as a ZO script and produces every form the show is sent in.
#include "formats/QsfCommandList.h"

#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    gm::QsfCommandList show;
    try {
        show.compile(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const std::invalid_argument&) {
        return 0;
    } catch (const std::out_of_range&) {
        return 0;
    }
    show.toHex();
    show.hexText();
    for (unsigned long block = 0; block < show.getBlockCount(); ++block)
        show.getBlockText(block, 1);
    return 0;
}
