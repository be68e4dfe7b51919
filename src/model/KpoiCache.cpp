/*
 * Turns a script into its page counts and, on ZO2 hardware, a compiled binary. setKpoiData does
 * the work and publishes script, sizes, binary, result code and the ready or failed mark under one
 * hold of dataMutex, so a getter sees no half-made update. Each getter locks for itself and
 * returns a copy, so two getter calls in a row may still fall on either side of an update.
 */
#include "model/KpoiCache.h"

#include "formats/KpoiBinary.h"
#include "core/TextUtils.h"
#include "platform/Log.h"

#include <limits>
#include <utility>

namespace gm {

namespace {

long long ceilDiv(long long a, long long b) { return (a + b - 1) / b; }

// Saturates instead of wrapping: a count past the int range becomes the largest int, not a
// negative number.
int toIntPages(long long pages)
{
    return pages > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : int(pages);
}

} // namespace

KpoiCache::KpoiCache(const DeviceSegment& key, int devicePart)
    : DataCache(key, devicePart), compileResult(KpoiBinary::resultNotCompiled)
{
}

int KpoiCache::pagesForSize(long long bytes)
{
    if (bytes <= 0)
        return 0;
    // One byte takes 1 page, rounded up to 256; 65537 bytes take 257 pages, rounded up to 512.
    const long long pages = ceilDiv(bytes, kPageBytes);
    return toIntPages(ceilDiv(pages, kPageGranule) * kPageGranule);
}

int KpoiCache::blockPagesForSize(long long bytes)
{
    if (bytes <= 0)
        return 0;
    // 32256 bytes fill 126 data pages, one block, and give 128; one byte more starts a second
    // block and gives 256.
    const long long pages = ceilDiv(bytes, kPageBytes);
    return toIntPages(ceilDiv(pages, kBlockDataPages) * kBlockPages);
}

void KpoiCache::setKpoiData(std::string newScript)
{
    // Compiling takes long; it runs before the lock so readers are never held up by it.
    const bool compile = getKey().hardware.isZo2Hardware();
    std::string newBinary;
    int result = KpoiBinary::resultNotCompiled;
    if (compile) {
        try {
            KpoiBinary compiler(newScript);
            result = compiler.getResult();
            if (compiler.succeeded())
                newBinary = std::move(compiler.binary);
        } catch (...) {
            LW_LOG_CURRENT_EXC(utils::threadLogPrefix() + "Failed to compile Kpoi binary");
            result = KpoiBinary::resultNoBuffer;
        }
        if (result != KpoiBinary::resultOk)
            LW_LOG_E(utils::threadLogPrefix() << "Kpoi binary compile failed with code " << result
                     << "; the show is not offered for upload");
    }
    std::lock_guard<std::mutex> lock(dataMutex);
    script = std::move(newScript);
    // Measured on the member because newScript has been moved from. Both sizes count script bytes,
    // not binary bytes, and are set after a failed compile too.
    sizeInPages = pagesForSize((long long)script.size());
    sizeInBlockPages = blockPagesForSize((long long)script.size());
    if (compile) {
        // A failed binary holds no header and must never reach a device.
        binary = std::move(newBinary);
        compileResult = result;
    }
    if (compile && result != KpoiBinary::resultOk)
        markFailed();
    else
        markReady();
}

std::string KpoiCache::getKpoiScript() const
{
    std::lock_guard<std::mutex> lock(dataMutex);
    // After a failed compile the member still holds the script, but callers get an empty one, in
    // step with isEmpty.
    return isFailed() ? std::string() : script;
}

int KpoiCache::getSizeInPages() const
{
    std::lock_guard<std::mutex> lock(dataMutex);
    return sizeInPages;
}

int KpoiCache::getSizeInBlockPages() const
{
    std::lock_guard<std::mutex> lock(dataMutex);
    return sizeInBlockPages;
}

int KpoiCache::getBinarySize() const
{
    std::lock_guard<std::mutex> lock(dataMutex);
    return int(binary.size());
}

std::string KpoiCache::getBinary() const
{
    std::lock_guard<std::mutex> lock(dataMutex);
    return binary;
}

bool KpoiCache::isEmpty() const
{
    std::lock_guard<std::mutex> lock(dataMutex);
    return script.empty() || isFailed();
}

int KpoiCache::getCompileResult() const
{
    std::lock_guard<std::mutex> lock(dataMutex);
    return compileResult;
}

} // namespace gm
