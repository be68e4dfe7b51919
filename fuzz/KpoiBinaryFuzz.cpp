// Compiles the input as a Kpoi script. The compiler's diagnostics go to the standard
// streams; scripts/fuzz.sh closes them (-close_fd_mask=3).
#include "formats/KpoiBinary.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const gm::KpoiBinary compiled(std::string(reinterpret_cast<const char*>(data), size));
    // The binary holds the 8-byte stamp at least, and a header too when it succeeded.
    if (compiled.succeeded() && compiled.binary.size() < 8 + gm::KpoiBinary::kHeaderSize)
        std::abort();
    return 0;
}
