#pragma once
// Kpoi show data of one segment: the script text and, for ZO2 hardware, its compiled binary.
#include "model/DataCache.h"

#include <string>

namespace gm {

class KpoiCache : public DataCache {
public:
    // Device memory pages of 256 bytes; block pages come in blocks of 128 that carry 126.
    static constexpr int kPageBytes = 256;
    static constexpr int kPageGranule = 256;
    static constexpr int kBlockPages = 128;
    static constexpr int kBlockDataPages = 126;

    KpoiCache(const DeviceSegment& key, int devicePart);

    // Stores the script; on ZO2 hardware compiles it first. A failed compile keeps its result
    // code, drops the binary and marks the entry failed instead of ready.
    void setKpoiData(std::string script) override;
    std::string getKpoiScript() const override;
    int getSizeInPages() const override;
    int getSizeInBlockPages() const override;
    int getBinarySize() const override;
    std::string getBinary() const override;
    bool isEmpty() const override;

    // Result code of the last compile (KpoiBinary::Result); resultNotCompiled when no compile ran.
    int getCompileResult() const;

    // Page counts of data of the given byte size: the 256-byte pages rounded up to a multiple
    // of 256 pages, and the same pages counted in blocks.
    static int pagesForSize(long long bytes);
    static int blockPagesForSize(long long bytes);

private:
    int sizeInPages = 0;
    int sizeInBlockPages = 0;
    std::string script;
    std::string binary;
    int compileResult;
};

} // namespace gm
