// Decodes the input as a picture and reads every pixel of the result.
#include "platform/ImageIo.h"


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        const platform::Surface8u surface = platform::loadImageFromMemory(data, size);
        unsigned sum = 0;
        const uint8_t* pixels = surface.getData();
        for (size_t i = 0, n = surface.getRowBytes() * size_t(surface.getHeight()); i < n; ++i)
            sum += pixels[i];
        volatile unsigned sink = sum;
        (void)sink;
    } catch (const platform::ImageIoException&) {
    }
    return 0;
}
