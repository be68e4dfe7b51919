// Opens the input as a zip archive and reads every entry it lists, with a small size cap and
// a limit per extraction; the stream may never receive more than either allows.
#include "formats/ZipArchiveReader.h"
#include "platform/Files.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // minizip reads from a path, so every input goes through the same file.
    static const std::string path = (platform::makeTempDir("lw-fuzz-zip") / "input.zip").string();
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), size);

    gm::ZipArchiveReader reader;
    reader.setMaxEntrySize(1 << 20);
    if (!reader.open(path))
        return 0;
    for (const std::string& name : reader.getFiles()) {
        if (!reader.selectEntry(name))
            continue;
        reader.getEntrySize();
        std::ostringstream out;
        std::uint64_t written = 0;
        reader.extract(out, 1 << 19, {}, &written);
        if (written > (1 << 19) || out.str().size() != written)
            std::abort();
    }
    return 0;
}
