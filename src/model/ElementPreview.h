#pragma once
// One look of an element, shared by every element that shows it (clones, undo steps, copies
// with equal parameters): the full preview frame buffer that getTexture hands out, and the
// strip in the preview atlas that the timeline draws effect patterns from. Either may be
// missing (not made yet, or released by the cache to stay within its memory budget) and is
// made again on demand. Main thread only.
#include <cstdint>
#include <list>
#include <memory>

#include "model/PreviewKey.h"

namespace platform {
class Fbo;
}

namespace gm {

// Where one pattern lies in the atlas: `columns` texels (the pattern repeated `columns /
// patternColumns` times) starting one texel right of x, with one texel of wrap on each side.
struct PreviewStrip {
    int page = -1;
    int row = 0;
    int x = 0;
    int bucket = 0;
    int patternColumns = 0;
    int columns = 0;
};

class ElementPreview {
public:
    explicit ElementPreview(const PreviewKey& key, bool own = false) : key(key), own(own) {}
    ~ElementPreview();
    ElementPreview(const ElementPreview&) = delete;
    ElementPreview& operator=(const ElementPreview&) = delete;

    const PreviewKey& getKey() const { return key; }
    const std::shared_ptr<platform::Fbo>& getFbo() const { return fbo; }
    bool hasStrip() const { return strip.page >= 0; }
    const PreviewStrip& getStrip() const { return strip; }

private:
    friend class PreviewCache;
    friend class PreviewAtlas;

    PreviewKey key;
    // One element's alone (a crossfade's, a grouped element's): in no one's lookup, but its
    // frame buffer counts against the same budget as the shared ones.
    bool own = false;
    std::shared_ptr<platform::Fbo> fbo;
    size_t fboBytes = 0;
    std::list<ElementPreview*>::iterator fboLru;
    std::list<ElementPreview*>::iterator ownLru; // own entries with a frame buffer only
    PreviewStrip strip;
    std::list<ElementPreview*>::iterator stripLru;
    uint64_t lastUsedFrame = 0;
};

using ElementPreviewRef = std::shared_ptr<ElementPreview>;

} // namespace gm
