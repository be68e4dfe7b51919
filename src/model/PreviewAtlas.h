#pragma once
// Pages of one-texel-high strips holding the patterns of the effect previews, so that the
// timeline draws thousands of elements from a handful of textures (one texture table, few
// draw calls) and a pattern costs its columns, not columns x 200 pixels. Every row of an
// effect preview is alike, so one row is the whole look.
//
// A page is 2048 texels wide and 256 rows high (2 MiB, hundreds to thousands of patterns; a
// software renderer's texture uploads cost more the larger the texture). Each row is cut into
// slots of one width (64 to 2048); a strip takes the smallest slot that holds it. When no slot is free and no page may be added,
// the least recently drawn strip of that width gives its slot up (never one drawn in the
// current frame). Main thread, with a GL context.
#include <cstdint>
#include <list>
#include <vector>

#include "core/TextureRef.h"
#include "model/ElementPreview.h"

namespace gm {

class PreviewAtlas {
public:
    static constexpr int pageWidth = 2048;
    static constexpr int defaultPageRows = 256;
    static constexpr int bucketCount = 6; // slot widths 64 << i

    void setMaxPages(int pages) { maxPages = pages < 1 ? 1 : pages; }
    int getMaxPages() const { return maxPages; }
    // Takes effect for pages made after the next clear.
    void setPageRows(int rows) { nextPageRows = rows < 1 ? 1 : rows; }
    int getPageRows() const { return pageRows; }
    size_t getPageBytes() const { return size_t(pageWidth) * size_t(pageRows) * 4; }
    size_t getBytes() const { return pages.size() * getPageBytes(); }
    size_t getStripCount() const;

    // A slot for a strip of `width` texels (padding included); false when none can be had.
    // `frame` is the current frame: strips drawn in it keep their slots.
    bool allocate(ElementPreview& entry, int width, uint64_t frame, bool protectFrame);
    void release(ElementPreview& entry);
    // Marks the strip as drawn now.
    void touch(ElementPreview& entry);
    // Uploads one strip's texels (RGBA, `width` of them) into its slot.
    void write(const PreviewStrip& strip, const uint8_t* rgba, int width);
    const TextureRef& texture(int page) const { return pages[size_t(page)].texture; }
    // Counts the strips written and let go, and the clears.
    uint64_t getRevision() const { return revision; }

    // Forgets every page (their context is gone); the caller clears the entries' strips.
    void clear();

private:
    struct Slot {
        int page, row, x;
    };
    struct Page {
        TextureRef texture;
        int nextRow = 0;
    };

    static int bucketFor(int width);
    bool addRow(int bucket);

    std::vector<Page> pages;
    std::vector<Slot> freeSlots[bucketCount];
    std::list<ElementPreview*> used[bucketCount]; // front: most recently drawn
    int maxPages = 16;
    int pageRows = defaultPageRows;
    int nextPageRows = defaultPageRows;
    uint64_t revision = 0;
};

} // namespace gm
