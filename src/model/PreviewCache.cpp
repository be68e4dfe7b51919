/*
 * Shares previews between equal looks and keeps their GPU memory within budget. The map holds weak
 * references, so the elements own the entries, while the recency lists hold raw pointers that the
 * entry's destructor removes through forget. Calls that look up or make GPU objects first run
 * followContext, which discards what an earlier context left behind. Methods ending in Locked, and
 * dropFbo, expect the caller to hold the mutex, which is not recursive.
 */
#include "model/PreviewCache.h"

#include <algorithm>
#include <iterator>

#include "platform/GlFbo.h"
#include "platform/Log.h"

namespace gm {

namespace {

double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Narrow patterns are stored repeated, so that a narrow element draws one quad.
constexpr int minStripColumns = 62;

} // namespace

// Takes the entry out of the recency lists before its memory goes; otherwise they would keep
// dangling pointers.
ElementPreview::~ElementPreview() { PreviewCache::get().forget(*this); }

PreviewCache& PreviewCache::get() {
    // Never destroyed: elements held by statics (the kinds' default elements) release their
    // previews at exit, after any static cache would be gone.
    static PreviewCache* cache = new PreviewCache();
    return *cache;
}

PreviewCache::PreviewCache() { resetSettings(); }

void PreviewCache::resetSettings() {
    std::lock_guard<std::mutex> lock(mutex);
    fboBudget = defaultFboBudget;
    // Pages of another height must go first, as the atlas adopts a new height only when it is
    // empty.
    if (atlas.getPageRows() != PreviewAtlas::defaultPageRows) releaseAllLocked();
    atlas.setPageRows(PreviewAtlas::defaultPageRows);
    atlas.setMaxPages(defaultAtlasPages);
    frameMs = defaultFrameMs;
    maxBuilds = -1;
    clock = steadySeconds;
}

ElementPreviewRef PreviewCache::acquire(const PreviewKey& key) {
    std::lock_guard<std::mutex> lock(mutex);
    auto found = entries.find(key);
    if (found != entries.end()) {
        // The lock fails when the last holder is gone but forget has not yet erased the key; a new
        // entry then replaces the expired one.
        if (ElementPreviewRef shared = found->second.lock()) return shared;
    }
    auto entry = std::make_shared<ElementPreview>(key);
    entries[key] = entry;
    return entry;
}

ElementPreviewRef PreviewCache::acquireOwn() { return std::make_shared<ElementPreview>(PreviewKey(), true); }

void PreviewCache::forget(ElementPreview& entry) {
    std::lock_guard<std::mutex> lock(mutex);
    if (entry.fbo && std::this_thread::get_id() != glThread) {
        // GL objects go on the GL thread.
        orphans.push_back(entry.fbo);
    }
    dropFbo(entry);
    atlas.release(entry);
    if (entry.own) return;
    auto found = entries.find(entry.key);
    // The key may already lead to a newer live entry made by acquire, which must stay, so only an
    // expired one is erased.
    if (found != entries.end() && found->second.expired()) entries.erase(found);
}

// Unlinks the entry from its lists and takes its bytes off the total. A caller still holding the
// shared pointer keeps the frame buffer itself alive.
void PreviewCache::dropFbo(ElementPreview& entry) {
    if (!entry.fbo) return;
    fboLru.erase(entry.fboLru);
    if (entry.own) ownLru.erase(entry.ownLru);
    fboBytes -= entry.fboBytes;
    ++fboReleases;
    entry.fbo.reset();
    entry.fboBytes = 0;
}

void PreviewCache::followContext() {
    glThread = std::this_thread::get_id();
    orphans.clear();
    const uint64_t current = platform::glContextToken();
    if (current == context) return;
    // A changed token means the stored objects belong to another context, so all are dropped
    // before the new token is recorded.
    releaseAllLocked();
    context = current;
}

void PreviewCache::releaseAll() {
    std::lock_guard<std::mutex> lock(mutex);
    releaseAllLocked();
}

void PreviewCache::releaseAllLocked() {
    while (!fboLru.empty()) dropFbo(*fboLru.front());
    atlas.clear();
}

std::shared_ptr<platform::Fbo> PreviewCache::obtainFbo(ElementPreview& entry, glm::ivec2 size, bool& fresh) {
    std::lock_guard<std::mutex> lock(mutex);
    fresh = false;
    followContext();
    if (context == 0) return nullptr;
    if (entry.fbo && entry.fbo->getSize() == size) {
        touchLocked(entry);
        return entry.fbo;
    }
    dropFbo(entry);
    // Four bytes per texel: a 1000 x 200 preview counts 800,000 bytes, so the default 64 MiB holds
    // 83 of them.
    const size_t bytes = size_t(std::max(size.x, 1)) * size_t(std::max(size.y, 1)) * 4;
    // The least recently used make room; one preview larger than the whole budget is still
    // made, alone.
    while (!fboLru.empty() && fboBytes + bytes > fboBudget) dropFbo(*fboLru.back());
    try {
        platform::Fbo::Format format;
        format.color.wrapHorizontal(GL_REPEAT).wrapVertical(GL_CLAMP_TO_EDGE);
        // create may throw. The entry is linked and counted only after it succeeds, so a failure
        // leaves the lists and the byte total consistent.
        entry.fbo = platform::Fbo::create(size.x, size.y, format);
    } catch (const std::exception& e) {
        LW_LOG_EXC("Failed to create the element preview", e);
        return nullptr;
    }
    entry.fboBytes = bytes;
    fboBytes += bytes;
    fboLru.push_front(&entry);
    entry.fboLru = fboLru.begin();
    if (entry.own) {
        ownLru.push_front(&entry);
        entry.ownLru = ownLru.begin();
    }
    entry.lastUsedFrame = frame;
    ++fboMade;
    fresh = true;
    return entry.fbo;
}

// Does not touch the entry, so asking leaves the eviction order as it was.
bool PreviewCache::hasFbo(ElementPreview& entry, glm::ivec2 size) {
    std::lock_guard<std::mutex> lock(mutex);
    followContext();
    return entry.fbo && entry.fbo->getSize() == size;
}

const PreviewStrip* PreviewCache::findStrip(ElementPreview& entry) {
    std::lock_guard<std::mutex> lock(mutex);
    followContext();
    if (entry.strip.page < 0) return nullptr;
    touchLocked(entry);
    return &entry.strip;
}

const PreviewStrip* PreviewCache::makeStrip(ElementPreview& entry, const std::vector<uint8_t>& patternRow) {
    std::lock_guard<std::mutex> lock(mutex);
    followContext();
    if (context == 0) return nullptr;
    const int pattern = int(patternRow.size() / 4);
    if (pattern < 1) return nullptr;
    // Rounds up to whole repeats: a pattern of 10 columns is stored 7 times, giving 70 columns and
    // a width of 72. A pattern of 62 is stored once and exactly fills a 64-texel slot.
    const int repeats = std::max(1, (minStripColumns + pattern - 1) / pattern);
    const int columns = pattern * repeats;
    const int width = columns + 2;
    // Strips drawn in this frame are protected only between beginFrame and endFrame; outside a
    // frame any strip of that width may be evicted.
    if (!atlas.allocate(entry, width, frame, inFrame)) return nullptr;
    // One texel of wrap on each side: linear filtering at the pattern's ends blends with the
    // other end, as a repeating texture does.
    std::vector<uint8_t> texels(size_t(width) * 4);
    for (int x = 0; x < width; ++x) {
        // Adding the pattern length keeps the remainder from going negative. With 10 columns, x =
        // 0 reads column 9 and x = 71 reads column 0.
        const int source = ((x - 1) % pattern + pattern) % pattern;
        std::copy_n(patternRow.data() + size_t(source) * 4, 4, texels.data() + size_t(x) * 4);
    }
    entry.strip.patternColumns = pattern;
    entry.strip.columns = columns;
    atlas.write(entry.strip, texels.data(), width);
    entry.lastUsedFrame = frame;
    return &entry.strip;
}

void PreviewCache::touch(ElementPreview& entry) {
    std::lock_guard<std::mutex> lock(mutex);
    touchLocked(entry);
}

// Stamps the frame and moves the entry to the front of each list it is in, so the lists stay
// sorted by last use and eviction can work from the back.
void PreviewCache::touchLocked(ElementPreview& entry) {
    entry.lastUsedFrame = frame;
    if (entry.fbo && entry.fboLru != fboLru.begin()) fboLru.splice(fboLru.begin(), fboLru, entry.fboLru);
    if (entry.fbo && entry.own && entry.ownLru != ownLru.begin()) ownLru.splice(ownLru.begin(), ownLru, entry.ownLru);
    atlas.touch(entry);
}

void PreviewCache::beginFrame() {
    ++frame;
    inFrame = true;
    deferred = false;
    builds = 0;
    frameStart = now();
}

void PreviewCache::endFrame() {
    inFrame = false;
    releaseIdleOwn();
}

void PreviewCache::releaseIdleOwn() {
    std::lock_guard<std::mutex> lock(mutex);
    // The frame number is unsigned, so subtracting before 60 frames have passed would wrap to a
    // huge value.
    if (frame <= ownIdleFrames) return;
    // At frame 100 the limit is 40: an entry last drawn in frame 39 is released, one from frame 40
    // stays. The loop can stop at the first recent entry because the list is ordered.
    const uint64_t oldest = frame - ownIdleFrames;
    while (!ownLru.empty() && ownLru.back()->lastUsedFrame < oldest) dropFbo(*ownLru.back());
}

uint64_t PreviewCache::getContentRevision() const {
    std::lock_guard<std::mutex> lock(mutex);
    // All three counters only grow, so changes cannot cancel out in the sum.
    return atlas.getRevision() + fboMade + fboReleases;
}

uint64_t PreviewCache::getFboReleases() const {
    std::lock_guard<std::mutex> lock(mutex);
    return fboReleases;
}

bool PreviewCache::startBuild() {
    if (!inFrame) return true;
    if (maxBuilds >= 0 && builds >= maxBuilds) return false;
    // The first build of a frame always runs, so that a slow one cannot stall the timeline.
    if (builds > 0 && frameMs >= 0.0 && (now() - frameStart) * 1000.0 >= frameMs) return false;
    ++builds;
    return true;
}

bool PreviewCache::takeDeferred() {
    const bool r = deferred;
    deferred = false;
    return r;
}

void PreviewCache::setFrameBudget(double ms, int builds_) {
    frameMs = ms;
    maxBuilds = builds_;
}

// An empty function restores the steady clock.
void PreviewCache::setClock(Clock c) { clock = c ? std::move(c) : Clock(steadySeconds); }

void PreviewCache::setFboBudget(size_t bytes) {
    std::lock_guard<std::mutex> lock(mutex);
    fboBudget = bytes;
    while (!fboLru.empty() && fboBytes > fboBudget) dropFbo(*fboLru.back());
}

void PreviewCache::setAtlasPages(int pages, int rows) {
    std::lock_guard<std::mutex> lock(mutex);
    // The division gives the number of existing pages. The atlas cannot give up single pages, so a
    // lower limit clears everything, frame buffers included.
    if (rows != atlas.getPageRows() || pages < int(atlas.getBytes() / atlas.getPageBytes())) releaseAllLocked();
    atlas.setPageRows(std::min(rows, PreviewAtlas::defaultPageRows));
    atlas.setMaxPages(pages);
}

} // namespace gm
