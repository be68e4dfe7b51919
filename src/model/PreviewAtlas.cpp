/*
 * Hands out slots in shared textures and takes them back. A request is rounded up to a slot width,
 * served from that width's free list, then by cutting a new row, and finally by evicting the strip
 * at the back of that width's list. Entries are held by raw pointer, so each must be released
 * before it is destroyed.
 */
#include "model/PreviewAtlas.h"

#include "platform/GlTexture.h"
#include "platform/Log.h"

namespace gm {

size_t PreviewAtlas::getStripCount() const {
    size_t n = 0;
    for (const auto& list : used) n += list.size();
    return n;
}

// Picks the smallest slot width that fits: 64 gives bucket 0, 65 gives bucket 1 (128 texels), and
// anything over 2048 gives -1.
int PreviewAtlas::bucketFor(int width) {
    for (int b = 0; b < bucketCount; ++b)
        if (width <= (64 << b)) return b;
    return -1;
}

// Cuts one unused row into slots of a single width, adding a page when every page is fully cut. A
// row keeps its width until clear.
bool PreviewAtlas::addRow(int bucket) {
    Page* page = nullptr;
    for (Page& p : pages)
        if (p.nextRow < pageRows) {
            page = &p;
            break;
        }
    if (!page) {
        if (int(pages.size()) >= maxPages) return false;
        Page fresh;
        try {
            platform::TextureFormat format;
            format.internal(GL_RGBA8).wrap(GL_CLAMP_TO_EDGE).filter(GL_LINEAR);
            // The height changes only while no page exists, because the row limit and the byte
            // counts assume one height for all pages.
            if (pages.empty()) pageRows = nextPageRows;
            fresh.texture = platform::Texture2d::create(pageWidth, pageRows, format);
        } catch (const std::exception& e) {
            LW_LOG_EXC("Failed to make a preview atlas page", e);
            return false;
        }
        pages.push_back(std::move(fresh));
        page = &pages.back();
    }
    // Slots store an index, not a pointer, since a growing vector moves its pages.
    const int pageIndex = int(page - pages.data());
    const int row = page->nextRow++;
    const int slotWidth = 64 << bucket;
    // Pushed right to left so that slots are handed out left to right.
    for (int x = pageWidth - slotWidth; x >= 0; x -= slotWidth) freeSlots[bucket].push_back({pageIndex, row, x});
    return true;
}

bool PreviewAtlas::allocate(ElementPreview& entry, int width, uint64_t frame, bool protectFrame) {
    // An entry holds one slot at most, so the old one goes back before another is taken.
    if (entry.strip.page >= 0) release(entry);
    const int bucket = bucketFor(width);
    if (bucket < 0) return false;
    if (freeSlots[bucket].empty() && !addRow(bucket)) {
        // Full: the least recently drawn strip of this width makes room.
        std::list<ElementPreview*>& list = used[bucket];
        if (list.empty()) return false;
        ElementPreview* oldest = list.back();
        // The back of the list is the least recently drawn, so if it belongs to this frame, no
        // better candidate is left.
        if (protectFrame && oldest->lastUsedFrame == frame) return false;
        release(*oldest);
    }
    // Not empty here: either addRow filled the list or the eviction returned a slot to it.
    const Slot slot = freeSlots[bucket].back();
    freeSlots[bucket].pop_back();
    entry.strip.page = slot.page;
    entry.strip.row = slot.row;
    entry.strip.x = slot.x;
    entry.strip.bucket = bucket;
    used[bucket].push_front(&entry);
    entry.stripLru = used[bucket].begin();
    return true;
}

void PreviewAtlas::release(ElementPreview& entry) {
    PreviewStrip& s = entry.strip;
    if (s.page < 0) return;
    if (size_t(s.page) < pages.size()) freeSlots[s.bucket].push_back({s.page, s.row, s.x});
    used[s.bucket].erase(entry.stripLru);
    s = PreviewStrip();
    ++revision;
}

void PreviewAtlas::touch(ElementPreview& entry) {
    if (entry.strip.page < 0) return;
    std::list<ElementPreview*>& list = used[entry.strip.bucket];
    // splice moves the node without invalidating the iterator stored in the entry.
    if (entry.stripLru != list.begin()) list.splice(list.begin(), list, entry.stripLru);
}

void PreviewAtlas::write(const PreviewStrip& strip, const uint8_t* rgba, int width) {
    if (strip.page < 0 || size_t(strip.page) >= pages.size()) return;
    const TextureRef& t = pages[size_t(strip.page)].texture;
    GLint previous = 0, alignment = 4;
    // The binding and the alignment are put back afterwards, so the caller's GL state survives an
    // upload in the middle of drawing.
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glBindTexture(GL_TEXTURE_2D, t->getId());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, strip.x, strip.row, width, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    ++revision;
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    glBindTexture(GL_TEXTURE_2D, GLuint(previous));
}

void PreviewAtlas::clear() {
    ++revision;
    pages.clear();
    for (auto& list : freeSlots) list.clear();
    for (auto& list : used) {
        // The entries outlive the pages, and their stored list positions die with the list, so
        // each strip is reset first.
        for (ElementPreview* e : list) e->strip = PreviewStrip();
        list.clear();
    }
}

} // namespace gm
