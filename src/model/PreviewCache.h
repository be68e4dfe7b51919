#pragma once
// The previews of all elements, bounded in memory and in the work done per frame.
//
// Elements whose looks are equal (same PreviewKey) share one ElementPreview, so a clone, an
// undo step or a pasted copy shows the preview already made. Crossfades and grouped elements,
// whose looks come from other elements, each have an entry of their own. The cache keeps the
// full preview frame buffers (getTexture) of both in least-recently-used order within one byte
// budget, and the effect patterns in the atlas (PreviewAtlas) within a page budget; whatever it
// releases is made again when it is next asked for.
//
// Frames: the timeline opens a frame (beginFrame) before it draws its elements and closes it
// after (endFrame); at its end the own entries' frame buffers that no recent frame drew are
// released, so that they follow what is on screen rather than all that ever was. Inside a frame, making a preview costs one build from a per-frame budget (a
// count and a time, read from a clock that tests may replace); an element that finds the budget
// spent draws a placeholder and the frame is marked deferred, so that the owner draws again and
// the rest is made in later frames. Outside a frame every preview is made when asked for.
// The GL work runs on the main thread. Element copies may be made and dropped on worker threads
// (exports, saves), so the bookkeeping is guarded by a mutex, and a frame buffer whose last
// holder goes on another thread is released on the GL thread later. GPU objects are dropped
// when the GL context changes.
#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "core/TextureRef.h"
#include "model/ElementPreview.h"
#include "model/PreviewAtlas.h"
#include "model/PreviewKey.h"

namespace platform {
class Fbo;
}

namespace gm {

class PreviewCache {
public:
    static constexpr size_t defaultFboBudget = 64u << 20;
    static constexpr int defaultAtlasPages = 16; // 32 MiB
    static constexpr double defaultFrameMs = 12.0;
    // An element's own frame buffer that no frame has drawn for this many frames is released:
    // it is of use to that element alone, which is no longer on screen.
    static constexpr uint64_t ownIdleFrames = 60;

    using Clock = std::function<double()>; // seconds

    static PreviewCache& get();

    // The shared preview of a look: the one in use by other elements, or a new empty one.
    ElementPreviewRef acquire(const PreviewKey& key);

    // A preview for one element alone (crossfades, grouped elements: their look comes from
    // other elements), shared with no one; its frame buffer counts against the same budget and
    // is released like the others, and its element paints it again when next asked.
    ElementPreviewRef acquireOwn();

    // The entry's full frame buffer of the given size: the one kept (fresh false), or a new one
    // without depth buffer that the caller paints (fresh true). Null without a GL context or
    // when the frame buffer cannot be made.
    std::shared_ptr<platform::Fbo> obtainFbo(ElementPreview& entry, glm::ivec2 size, bool& fresh);

    // Whether the entry's frame buffer of that size is there (made in the current context).
    bool hasFbo(ElementPreview& entry, glm::ivec2 size);

    // The entry's strip when it has one (made in the current context), marked as drawn.
    const PreviewStrip* findStrip(ElementPreview& entry);
    // Makes the entry's strip from one pattern row of RGBA texels, stored repeated to at least
    // 62 texels. Null without a GL context or when the atlas has no room.
    const PreviewStrip* makeStrip(ElementPreview& entry, const std::vector<uint8_t>& patternRow);
    const TextureRef& stripTexture(const PreviewStrip& strip) const { return atlas.texture(strip.page); }

    // Marks an entry as drawn in this frame.
    void touch(ElementPreview& entry);

    // ---- per-frame budget ----
    void beginFrame();
    void endFrame();
    bool isInFrame() const { return inFrame; }
    // Whether one more preview may be made now; counts it when so. Always true outside a frame.
    bool startBuild();
    // An element drew a placeholder and wants its preview in a later frame.
    void noteDeferred() { deferred = true; }
    // Whether the frame (the last one, once ended) deferred work; clears the flag.
    bool takeDeferred();
    bool hasDeferred() const { return deferred; }
    // Changes whenever a strip or a frame buffer is made or let go: what was drawn from the
    // previews before may look different now.
    uint64_t getContentRevision() const;
    // maxBuilds < 0: no count limit; ms < 0: no time limit.
    void setFrameBudget(double ms, int maxBuilds);
    void setClock(Clock clock);

    // ---- memory budget ----
    void setFboBudget(size_t bytes);
    // Page height in rows (at most 256) for pages made from now on; the atlas is cleared when
    // it changes or when more pages exist than the new budget.
    void setAtlasPages(int pages, int rows = PreviewAtlas::defaultPageRows);
    size_t getFboBudget() const { return fboBudget; }
    size_t getFboBytes() const { return fboBytes; }
    size_t getAtlasBytes() const { return atlas.getBytes(); }
    size_t getAtlasBudget() const { return size_t(atlas.getMaxPages()) * atlas.getPageBytes(); }
    size_t getAtlasPageBytes() const { return atlas.getPageBytes(); }
    size_t getEntryCount() const { return entries.size(); }
    size_t getFboCount() const { return fboLru.size(); }
    size_t getStripCount() const { return atlas.getStripCount(); }
    uint64_t getFrame() const { return frame; }
    // Frame buffers released so far, for whatever reason.
    uint64_t getFboReleases() const;

    // Releases every frame buffer and strip (entries stay and are rebuilt on demand).
    void releaseAll();
    // The budgets and the clock as they are at start.
    void resetSettings();

private:
    friend class ElementPreview;

    PreviewCache();
    void forget(ElementPreview& entry);
    void dropFbo(ElementPreview& entry);
    void touchLocked(ElementPreview& entry);
    void releaseAllLocked();
    void releaseIdleOwn();
    // Drops GPU objects made in another context than the current one, and the frame buffers
    // left by entries that went on other threads. On the GL thread, under the lock.
    void followContext();
    double now() const { return clock ? clock() : 0.0; }

    mutable std::mutex mutex;
    std::thread::id glThread;
    std::vector<std::shared_ptr<platform::Fbo>> orphans;
    std::unordered_map<PreviewKey, std::weak_ptr<ElementPreview>, PreviewKeyHash> entries;
    std::list<ElementPreview*> fboLru; // front: most recently used
    // The own entries of fboLru in the same order, so that the release of idle ones at each
    // frame's end passes none of the shared looks kept for clones and undo steps.
    std::list<ElementPreview*> ownLru;
    size_t fboBytes = 0;
    uint64_t fboReleases = 0;
    uint64_t fboMade = 0;
    size_t fboBudget = defaultFboBudget;
    PreviewAtlas atlas;
    uint64_t context = 0;

    uint64_t frame = 1;
    bool inFrame = false;
    bool deferred = false;
    double frameStart = 0.0;
    int builds = 0;
    double frameMs = defaultFrameMs;
    int maxBuilds = -1;
    Clock clock;
};

} // namespace gm
