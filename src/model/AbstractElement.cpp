/*
 * Common behaviour of the elements on a timeline lane: it turns start and end times into screen
 * rectangles and pattern repeats, prepares the pattern for export, and draws the preview. Drawing
 * first computes the rectangle, then chooses between the realtime shader and a prepared preview. A
 * preview comes either from a cache entry shared by equal keys or from an entry of the element's
 * own, and a plain gradient stands in while its making is deferred. Changed times and selections
 * also raise global revision counters, so kept results can be checked by comparing numbers.
 */
#include "model/AbstractElement.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <typeinfo>

#include "core/AppWindow.h"
#include "core/Draw.h"
#include "core/DrawRealtime.h"
#include "core/DrawStack.h"
#include "core/GlobalTextures.h"
#include "core/Globals.h"
#include "model/DeviceSegment.h"
#include "model/ElementData.h"
#include "model/ElementPreview.h"
#include "model/PreviewCache.h"
#include "model/PreviewKey.h"
#include "platform/GlFbo.h"
#include "platform/Log.h"
#include "platform/Resample.h"

namespace gm {

namespace {

// Rounds in device pixels and converts back: at content scale 1.5, 10.4 becomes 15.6, then 16,
// then about 10.67. A scale of zero or less leaves the value alone.
float snapToDevicePixels(float v) {
    const float scale = DrawStack::getContentScale();
    if (scale <= 0.0f) return v;
    return std::round(v * scale) / scale;
}

// Fades an icon in over ten pixels of spare width: 5 gives 0, 10 gives 0.5, 15 gives 1.
float iconAlpha(float freeWidth) { return std::clamp((freeWidth - 5.0f) / 10.0f, 0.0f, 1.0f); }

} // namespace

AbstractElement::~AbstractElement() = default;

void AbstractElement::prepareExport(const DeviceSegment&) {}

// Renders the pattern, then changes its width so that each column lasts a time the device accepts
// while the whole pattern keeps its duration, apart from rounding to whole columns. The height is
// left as it is.
ElementDataRef AbstractElement::getExportData(const DeviceSegment& segment) const {
    const DeviceHardware& hw = segment.hardware;
    platform::Surface8u surface = renderPattern(segment);
    const int w = surface.getWidth();
    const int h = surface.getHeight();
    const double out = getOutMicroS(segment);
    const double limited = hw.clampColumnMicroS(isFpsLimitEnabled(), out, getFpsLimitMicros());
    LW_LOG_I("Surface w: " << w << " outMicross: " << out << " limitedMicroS " << limited);

    // Without a positive column time (a lane with no device) columns cannot be mapped to time.
    if (!surface.empty() && out > 0.0 && std::isfinite(out)) {
        const double maxMicroS = DeviceHardware::getMaxColumnMicroS();
        bool stretched = false;
        if (limited > out) {
            // Columns too short for the device: fewer, longer columns.
            const double x = std::min(maxMicroS, out);
            // With 100 columns of 500 µs and a limit of 1,000 µs, x is 500 and newW is 50, which
            // again makes 50,000 µs. When out is above the maximum, x is the maximum instead, and
            // the splitting below makes up the rest.
            int newW = int(double(w) / (limited / x));
            if (newW < 2) newW = 1;
            surface = platform::resample(surface, newW, h, platform::ResampleFilter::Triangle);
            stretched = true;
        }
        if (out > maxMicroS) {
            // Columns too long: split them so none lasts more than 62,500 µs. When the first
            // step did not run, the target is the limited time itself, so a frame-rate limit
            // above 62,500 µs keeps the pattern's duration too.
            const double target = stretched ? maxMicroS : limited;
            // Ten columns of 125,000 µs with a target of 62,500 µs become 20. After a first step
            // it completes the correction: 20 columns of 125,000 µs limited to 250,000 µs shrink
            // to 5 above and grow to 10 here, so 2,500,000 µs are kept.
            const int newW = std::max(1, int(double(surface.getWidth()) / (target / out)));
            surface = platform::resample(surface, newW, h, platform::ResampleFilter::Triangle);
        }
    }

    auto data = std::make_shared<ElementData>();
    data->startTime = startTime;
    data->endTime = endTime;
    // The time one column of the exported surface lasts; outMicroS keeps the pattern's column time
    // from before the clamping.
    data->columnMicroS = limited;
    data->outMicroS = out;
    data->columnScale = columnScale(segment);
    data->spacing = int(spacing);
    data->surface = std::move(surface);
    return data;
}

// A kind that does not override this compares equal to nothing, not even itself, so hasSameState
// answers false for it.
bool AbstractElement::isSameAs(const AbstractElement&) const { return false; }

bool AbstractElement::hasSameState(const AbstractElement& other) const {
    return hasSameBaseState(other) && isSameAs(other);
}

// Equal elements take over the other's version, so a later comparison by version finds them equal
// too. A version of 0 on either side leaves this one unchanged.
bool AbstractElement::matchState(const AbstractElement& other) {
    if (!hasSameState(other)) return false;
    if (stateVersion != 0 && other.stateVersion != 0) stateVersion = other.stateVersion;
    return true;
}

namespace {
// Starts at 1: a lane's kept answers with revision 0 were never made.
std::atomic<uint64_t> selectionRevision{1};
// Raised when an end time really changes, by assignEndTime and by the swap in normalizeTimes.
std::atomic<uint64_t> endTimeRevision{1};

void endTimeChanged() { endTimeRevision.fetch_add(1, std::memory_order_relaxed); }
} // namespace

// Relaxed order is enough for counting but publishes nothing else: a thread that sees the new
// revision is not thereby sure to see the changed elements.
void AbstractElement::selectionChanged() { selectionRevision.fetch_add(1, std::memory_order_relaxed); }

uint64_t AbstractElement::getSelectionRevision() { return selectionRevision.load(std::memory_order_relaxed); }

uint64_t AbstractElement::getEndTimeRevision() { return endTimeRevision.load(std::memory_order_relaxed); }

uint64_t AbstractElement::newStateVersion() {
    // Clones on worker threads change state too.
    static std::atomic<uint64_t> last{0};
    // fetch_add returns the old count, so the first version is 1 and 0 stays free for matchState's
    // special case.
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

bool AbstractElement::isLockSizing() const { return false; }

// Setting 1 forces the realtime shader, and anything but 1 and 2 rules it out. Setting 2 uses it
// for locked sizing or once a pattern column is wider than a pixel: 600 pixels over 2 repeats of a
// 100-wide texture with spacing 20 give 300 / 120 = 2.5.
bool AbstractElement::isRealtimeDrawing(const Rectf& rect, const DeviceSegment& segment) {
    if (realtimePreview == 1) return true;
    if (realtimePreview != 2) return false;
    const glm::ivec2 size = getTextureSize();
    const double pixelsPerColumn = double(rect.x2 - rect.x1) / getRepeats(segment)
        / ((double(size.x) / double(size.y)) * 80.0 + spacing);
    return isLockSizing() || pixelsPerColumn > 1.0;
}

Color AbstractElement::getStartColor() const { return Color(0.0f); }

Color AbstractElement::getEndColor() const { return Color(0.0f); }

void AbstractElement::refreshPreview() {}

void AbstractElement::draw(const DeviceSegment& segment, const Rectf& laneRect, float offsetX, float alpha) {
    const Rectf r = getRect(laneRect, offsetX);
    if (isRealtimeDrawing(r, segment)) {
        drawRealtime(segment, r, alpha);
    } else {
        drawPreviewArea(r, 1.0f, alpha, 0.0f);
    }
    // Drawn last so that the lock lies on top of either kind of drawing.
    drawIcons(r, isLockSizing(), false, false);
}

// Has to follow the same choices as draw, with the same rectangle; a drawing path added there
// needs its answer here as well.
bool AbstractElement::drawsUniformColumns(const DeviceSegment& segment, const Rectf& laneRect, float offsetX) {
    const Rectf r = getRect(laneRect, offsetX);
    // The realtime shader and the lock icon draw rows of their own.
    if (isRealtimeDrawing(r, segment)) return false;
    if (isLockSizing()) return false;
    return hasUniformPreviewRows();
}

void AbstractElement::drawAt(const glm::vec2& origin, int timeOffset, const DeviceSegment& segment, float height,
                             float alpha, float grayscale) {
    const Rectf r = getRectAt(origin, timeOffset, height);
    // Leaves before a preview is asked for, so an element outside the window does not use up a
    // build.
    if (isOutsideWindow(r)) return;
    if (canDrawRealtime(segment)) {
        if (isRealtimeDrawing(r, segment)) {
            if (TextureRef texture = getTexture())
                DrawRealtime::textureGrayscale(texture, r, float(getRepeats(segment)),
                                               float(getPatternWidth(segment)), float(spacing), grayscale, alpha);
        } else {
            drawPreviewArea(r, 1.0f, alpha, grayscale);
        }
    } else {
        // Shown fully grey: the element cannot play on this kind of lane.
        drawPreviewArea(r, 1.0f, alpha, 1.0f);
    }
}

TextureRef AbstractElement::getTextureForMerge(bool) { return getTexture(); }

bool AbstractElement::canDrawRealtime(const DeviceSegment&) const { return true; }

double AbstractElement::getVerticalScale(const DeviceSegment&) const { return 1.0; }

void AbstractElement::onDeviceSegmentChanged(const DeviceSegment&, const DeviceSegment&) {}

double AbstractElement::getHeightRatio(const DeviceSegment&) const { return 1.0; }

int AbstractElement::getColumnCount(const DeviceSegment& segment) const { return int(getPatternWidth(segment)); }

double AbstractElement::getOutMicroS(const DeviceSegment& segment) const { return getUnlimitedScaleMicroS(segment); }

// Converts the width from unlimited columns to columns of the limited length: 100 columns of 500
// µs count as 50 when the limit makes each last 1,000 µs. getEffectiveSpacing does the same for
// the gap, and drawRealtime passes their sum to the shader.
double AbstractElement::getEffectivePatternWidth(const DeviceSegment& segment) const {
    return getPatternWidth(segment) / getScaleMicroS(segment) * getUnlimitedScaleMicroS(segment);
}

double AbstractElement::getEffectiveSpacing(const DeviceSegment& segment) const {
    return spacing / getScaleMicroS(segment) * getUnlimitedScaleMicroS(segment);
}

double AbstractElement::columnScale(const DeviceSegment&) const { return scale; }

double AbstractElement::getUnlimitedScaleMicroS(const DeviceSegment& segment) const {
    return segment.hardware.columnsToTime(columnScale(segment), getVerticalScale(segment));
}

double AbstractElement::getScaleMicroSForMerge(const DeviceSegment& segment, bool) const {
    return getScaleMicroS(segment);
}

// The same column time as getUnlimitedScaleMicroS but with the frame-rate limit applied. Repeat
// counts use the unlimited one, so the limit does not change how often a pattern repeats.
double AbstractElement::getScaleMicroS(const DeviceSegment& segment) const {
    return segment.hardware.getColumnMicroS(isFpsLimitEnabled(), columnScale(segment), getVerticalScale(segment),
                                            getFpsLimitMicros());
}

int AbstractElement::getColumnsPer300ms(const DeviceSegment&) const { return 0; }

// Spacing counts in columns, like the pattern width. Columns of 500 µs, a width of 100 and a
// spacing of 20 make 60,000 µs per repeat, so 3,000 ms hold 50 repeats. A template without its
// override has none.
double AbstractElement::getRepeatsForDuration(const DeviceSegment& segment, int durationMs) const {
    if (templateFlag && !templateOverride) return 0.0;
    const double perRepeat = getUnlimitedScaleMicroS(segment) * (getPatternWidth(segment) + spacing);
    // A segment without timing (no device) has no repeats rather than an infinite count.
    if (!(perRepeat > 0.0) || !std::isfinite(perRepeat)) return 0.0;
    return double(durationMs) * 1000.0 / perRepeat;
}

double AbstractElement::getRepeats(const DeviceSegment& segment) const {
    return getRepeatsForDuration(segment, getDuration());
}

void AbstractElement::setRepeats(const DeviceSegment&, double) {}

void AbstractElement::setLockSizing(bool lock) { assignState(lockSizing, lock); }

void AbstractElement::setKeepOrigSize(bool) {}

// The height is reported as 80 whatever the texture's real height; isRealtimeDrawing relies on
// this to get the pattern width in columns.
glm::ivec2 AbstractElement::getTextureSize() {
    // A shared preview has the size its kind asks for; asking must not make it (the timeline
    // asks for every element it draws).
    PreviewKey key;
    if (previewKey(key)) return {std::clamp(fboSize.x, 1, std::max(1, maxTextureSize)), 80};
    if (TextureRef texture = getTexture()) return {texture->getWidth(), 80};
    return {std::clamp(fboSize.x, 1, std::max(1, maxTextureSize)), 80};
}

bool AbstractElement::commitChanges() { return false; }

bool AbstractElement::reservedFlag() const { return false; }

bool AbstractElement::isFpsLimitEnabled() const { return false; }

double AbstractElement::getFpsLimitMicros() const { return -1.0; }

void AbstractElement::checkNeighbors(const std::vector<AbstractElementRef>&) {}

// Until this runs the end may lie before the start, which is why durations take the absolute value
// and rectangles sort their edges. The swap bypasses the assign methods, so the change notices are
// given here by hand.
void AbstractElement::normalizeTimes() {
    if (endTime < startTime) {
        std::swap(startTime, endTime);
        stateChanged();
        selectionChanged();
        endTimeChanged();
    }
}

void AbstractElement::setStartTime(int ms, const DeviceSegment& segment) {
    if (ms == endTime) return;
    // Read before the time changes, because the count follows from the duration. If 1,000 ms hold
    // 10 repeats, stretching to 2,000 ms would give 20; with locked sizing setRepeats is asked for
    // the 10 again.
    const double repeats = getRepeats(segment);
    assignStartTime(ms);
    if (lockSizing && segment.resolution > 0) setRepeats(segment, repeats);
}

void AbstractElement::setEndTime(int ms, const DeviceSegment& segment) {
    // Refusing a time equal to the other edge keeps an edit from making the element zero long;
    // setStartTime does likewise.
    if (ms == startTime) return;
    const double repeats = getRepeats(segment);
    assignEndTime(ms);
    if (lockSizing && segment.resolution > 0) setRepeats(segment, repeats);
}

// Sets both edges as given, without the equal-edge check or the locked repeat count of the single
// setters.
void AbstractElement::setTimes(int start, int end) {
    assignStartTime(start);
    assignEndTime(end);
}

void AbstractElement::moveTo(int ms) {
    // The end goes first because its length is computed from the old start. Moving 1000..1500 to
    // 3000 sets the end to 3500, then the start to 3000. A reversed pair comes out in order.
    assignEndTime(ms + std::abs(endTime - startTime));
    assignStartTime(ms);
}

void AbstractElement::assignEndTime(int ms) {
    // Compared before the assignment, which would make the two equal and hide the change.
    if (endTime != ms) endTimeChanged();
    assignState(endTime, ms);
}

int AbstractElement::getDuration() const { return std::abs(endTime - startTime); }

// Both ends are inclusive, so an element that only touches the visible range counts as in view.
bool AbstractElement::isInView() const { return startTime <= visibleEndTime && endTime >= visibleStartTime; }

bool AbstractElement::isUnderMouse() const {
    return isInView() && startTime <= timeUnderMouse && timeUnderMouse <= endTime;
}

// The end is exclusive here, unlike in isUnderMouse: where one element ends and the next starts,
// the cursor belongs to the later one only.
bool AbstractElement::containsCursor() const { return startTime <= timeCursor && timeCursor < endTime; }

// The zoom is pixels per millisecond: a start of 2000 at zoom 0.1 with offset 50 lands at x = 250.
Rectf AbstractElement::getRect(const Rectf& laneRect, float offsetX) const {
    const float xa = float(startTime) * timelineZoom + offsetX;
    const float xb = float(endTime) * timelineZoom + offsetX;
    return Rectf(std::min(xa, xb), laneRect.y1, std::max(xa, xb), laneRect.y2);
}

Rectf AbstractElement::getRectAt(const glm::vec2& origin, int timeOffset, float height) const {
    const float xa = float(timeOffset + startTime) * timelineZoom + origin.x;
    const float xb = float(timeOffset + endTime) * timelineZoom + origin.x;
    return Rectf(std::min(xa, xb), origin.y, std::max(xa, xb), origin.y + height);
}

void AbstractElement::drawRealtime(const DeviceSegment& segment, const Rectf& rect, float alpha) {
    // Asked before getTexture, so that a deferred preview shows its gradient instead of being made
    // now.
    if (!previewAvailable()) {
        drawPlaceholder(rect, alpha, 0.0f);
        return;
    }
    TextureRef texture = getTexture();
    if (!texture) return;
    DrawRealtime::textureTimed(texture, rect, false, float(getRepeats(segment)), float(texture->getWidth()),
                               float(spacing), alpha,
                               float(getEffectivePatternWidth(segment) + getEffectiveSpacing(segment)), 0.0f, 0.0f);
}

// Places icons from the right edge leftwards; used is the width already taken. The lock needs more
// than 19 pixels, the next icon then more than 32 and the last more than 48. Each starts fully
// transparent at its threshold and fades in as the element widens.
void AbstractElement::drawIcons(const Rectf& rect, bool lock, bool keepOriginalSize, bool fps) {
    const float w = rect.x2 - rect.x1;
    float used = 4.0f;
    if (lock && w > 19.0f) {
        const float x = snapToDevicePixels(rect.x2 - 16.0f);
        const float y = snapToDevicePixels(rect.y2 - 16.0f);
        if (lockIcon)
            Draw::textureTinted(lockIcon, Rectf(x, y, x + 12.0f, y + 12.0f),
                                ColorA(1.0f, 1.0f, 1.0f, iconAlpha(w - 19.0f)));
        used = 19.0f;
    }
    if (keepOriginalSize && w > 10.0f + used + 3.0f) {
        const float x = rect.x2 - 10.0f - used;
        const float y = rect.y2 - 14.0f;
        if (keepOriginalSizeIcon)
            Draw::textureTinted(keepOriginalSizeIcon, Rectf(x, y, x + 10.0f, y + 10.0f),
                                ColorA(1.0f, 1.0f, 1.0f, iconAlpha(w - (10.0f + used + 3.0f))));
        used += 13.0f;
    }
    if (fps && w > 13.0f + used + 3.0f) {
        const float x = rect.x2 - 13.0f - used;
        const float y = rect.y2 - 16.0f;
        if (fpsIcon)
            Draw::textureTinted(fpsIcon, Rectf(x, y, x + 13.0f, y + 12.0f),
                                ColorA(1.0f, 1.0f, 1.0f, iconAlpha(w - (13.0f + used + 3.0f))));
    }
}

// Reports a request once: reading it clears it.
bool AbstractElement::consumeRebuildFlag() {
    const bool requested = rebuildRequested;
    rebuildRequested = false;
    return requested;
}

// Clamps the size and marks the preview as needing paint, but paints nothing itself. Only an
// element without a shared key gets its target here, and only with a GL context.
void AbstractElement::createFbo() {
    const int maxSize = std::max(1, maxTextureSize);
    fboSize.x = std::clamp(fboSize.x, 1, maxSize);
    fboSize.y = std::clamp(fboSize.y, 1, maxSize);
    renderPending = true;
    PreviewKey key;
    if (previewKey(key)) {
        // Shared previews are made by the cache at their next use.
        recreateFbo = false;
        return;
    }
    if (!hasGlContext()) {
        // Made once a context exists; until then there is no preview.
        recreateFbo = true;
        return;
    }
    if (ownTarget()) recreateFbo = false;
}

// The entry is acquired once and kept, while its frame buffer is asked for on each call, since the
// cache may have dropped it or the size may have changed.
std::shared_ptr<platform::Fbo> AbstractElement::ownTarget() {
    if (!hasGlContext()) return nullptr;
    if (!own.entry) own.entry = PreviewCache::get().acquireOwn();
    const int maxSize = std::max(1, maxTextureSize);
    const glm::ivec2 size{std::clamp(fboSize.x, 1, maxSize), std::clamp(fboSize.y, 1, maxSize)};
    bool fresh = false;
    std::shared_ptr<platform::Fbo> target = PreviewCache::get().obtainFbo(*own.entry, size, fresh);
    // New, or made again after the cache let the old one go: nothing is painted in it yet.
    if (fresh) renderPending = true;
    return target;
}

void AbstractElement::notifyListeners() {
    // Runs over the list itself, not a copy, so a listener must not add or remove listeners.
    for (const Listener& listener : listeners) listener();
}

bool AbstractElement::hasGlContext() { return platform::glContextToken() != 0; }

bool AbstractElement::isOutsideWindow(const Rectf& r) {
    const AppWindow* window = getAppWindow();
    // Without a window nothing can be ruled out, so the element counts as visible.
    if (!window) return false;
    const glm::ivec2 size = window->getSize();
    return r.x2 < 0.0f || r.y2 < 0.0f || r.x1 > float(size.x) || r.y1 > float(size.y);
}

// Previews are drawn at the aspect of an 80-pixel lane into a 200-pixel-high texture.
Area AbstractElement::previewArea(const Rectf& r, float factor) {
    // A rectangle 160 pixels wide at factor 1 gives 400 columns. The width is cut to a whole
    // number, so a sliver under 0.4 pixels gives 0, which drawPreviewArea checks for.
    return Area(0, 0, int((r.x2 - r.x1) * factor / 80.0f * 200.0f), 200);
}

uint8_t AbstractElement::patternByte(float component) {
    // Out-of-range floats (from files) would make the byte conversion undefined.
    if (!(component > 0.0f)) return 0;
    if (component >= 1.0f) return 255;
    // Cuts off the fraction where rgbaByte rounds: 0.5 gives 127 here and 128 there.
    return uint8_t(component * 255.0f);
}

void AbstractElement::fillPatternColumn(platform::Surface8u& surface, int x, const Color& colour) {
    // Columns outside the surface are ignored, so a caller may run past either edge.
    if (x < 0 || x >= surface.getWidth()) return;
    const uint8_t r = patternByte(colour.r), g = patternByte(colour.g), b = patternByte(colour.b);
    // Straight stores down the column: a copy call per pixel cost more than the export's
    // resampling of the pattern.
    const bool alpha = surface.hasAlpha();
    const size_t stride = surface.getRowBytes();
    uint8_t* p = surface.pixel(x, 0);
    for (int y = 0; y < surface.getHeight(); ++y, p += stride) {
        p[0] = r;
        p[1] = g;
        p[2] = b;
        if (alpha) p[3] = 255;
    }
}

TextureRef AbstractElement::fboTexture() const {
    const std::shared_ptr<platform::Fbo> target = getFbo();
    if (!target) return {};
    return target->getColorTexture();
}

// Only looks up what exists, and a shared preview takes precedence over the element's own target.
std::shared_ptr<platform::Fbo> AbstractElement::getFbo() const {
    if (preview) return preview->getFbo();
    return own.entry ? own.entry->getFbo() : nullptr;
}

// A kind that returns true must put everything its look depends on into the key, because elements
// with equal keys show the same painted preview.
bool AbstractElement::previewKey(PreviewKey&) const { return false; }

bool AbstractElement::hasUniformPreviewRows() const { return false; }

bool AbstractElement::previewRow(std::vector<uint8_t>&) const { return false; }

void AbstractElement::placeholderColors(Color& left, Color& right) const {
    left = getStartColor();
    right = getEndColor();
}

ElementPreview* AbstractElement::currentPreview() {
    PreviewKey key;
    if (!previewKey(key)) return nullptr;
    // Acquired again only when the key changed. The returned pointer is held by preview and is
    // good until the next change of key.
    if (!preview || preview->getKey() != key) preview = PreviewCache::get().acquire(key);
    return preview.get();
}

std::shared_ptr<platform::Fbo> AbstractElement::previewTarget(bool& fresh) {
    fresh = false;
    if (!hasGlContext()) return nullptr;
    ElementPreview* entry = currentPreview();
    if (!entry) return nullptr;
    const int maxSize = std::max(1, maxTextureSize);
    fboSize.x = std::clamp(fboSize.x, 1, maxSize);
    fboSize.y = std::clamp(fboSize.y, 1, maxSize);
    return PreviewCache::get().obtainFbo(*entry, fboSize, fresh);
}

std::shared_ptr<platform::Fbo> AbstractElement::previewTarget() {
    bool fresh = false;
    return previewTarget(fresh);
}

TextureRef AbstractElement::sharedPreviewTexture() {
    bool fresh = false;
    const std::shared_ptr<platform::Fbo> target = previewTarget(fresh);
    if (!target) return {};
    // An equal look is already painted: clones and undo steps find their preview made.
    if (fresh) refreshPreview();
    recreateFbo = false;
    renderPending = false;
    return target->getColorTexture();
}

// Spreads preview making over frames. It answers true when the preview is ready, when startBuild
// grants a build, or outside a frame or without a GL context, where nothing is deferred. On false
// the caller draws the placeholder.
bool AbstractElement::previewAvailable() {
    PreviewCache& cache = PreviewCache::get();
    if (!cache.isInFrame() || !hasGlContext()) return true;
    bool ready = false;
    if (ElementPreview* entry = currentPreview()) {
        const int maxSize = std::max(1, maxTextureSize);
        const glm::ivec2 size{std::clamp(fboSize.x, 1, maxSize), std::clamp(fboSize.y, 1, maxSize)};
        ready = cache.hasFbo(*entry, size);
    } else {
        const int maxSize = std::max(1, maxTextureSize);
        const glm::ivec2 size{std::clamp(fboSize.x, 1, maxSize), std::clamp(fboSize.y, 1, maxSize)};
        // An own target can exist and still hold an old look, so pending flags count against it; a
        // shared one is identified by its key.
        ready = own.entry && !recreateFbo && !renderPending && cache.hasFbo(*own.entry, size);
    }
    if (ready || cache.startBuild()) return true;
    cache.noteDeferred();
    return false;
}

// Tries the cheapest way first: quads from a shared strip, for looks whose rows are all alike,
// then the painted texture, or the placeholder when either would need a build that is refused.
void AbstractElement::drawPreviewArea(const Rectf& r, float factor, float alpha, float grayscale) {
    const Area area = previewArea(r, factor);
    const float columns = float(area.x2);
    thread_local std::vector<uint8_t> row;
    ElementPreview* entry = hasGlContext() ? currentPreview() : nullptr;
    if (entry && columns > 0.0f) {
        PreviewCache& cache = PreviewCache::get();
        const PreviewStrip* strip = cache.findStrip(*entry);
        if (!strip && hasUniformPreviewRows()) {
            if (!cache.startBuild()) {
                cache.noteDeferred();
                drawPlaceholder(r, alpha, grayscale);
                return;
            }
            row.clear();
            // If the row cannot be produced, strip stays null and the painted texture below is
            // used.
            if (previewRow(row)) strip = cache.makeStrip(*entry, row);
        }
        // Wide elements repeat the pattern many times: one quad with a repeating texture then.
        constexpr float maxPieces = 64.0f;
        // 1,000 columns over a 100-column strip make 10 pieces; 10,000 would make 100, so the
        // texture is used.
        if (strip && columns / float(strip->columns) <= maxPieces) {
            const TextureRef& texture = cache.stripTexture(*strip);
            const float pageWidth = float(PreviewAtlas::pageWidth);
            // The middle of the strip's row, used for top and bottom alike, so the one row fills
            // the full height without blending in its neighbours.
            const float v = (float(strip->row) + 0.5f) / float(texture->getHeight());
            const float u0 = float(strip->x + 1) / pageWidth;
            const float width = r.x2 - r.x1;
            const ColorA tint(1.0f, 1.0f, 1.0f, alpha);
            for (float a0 = 0.0f; a0 < columns; a0 += float(strip->columns)) {
                // The last piece may be partial: 250 columns over a 100-column strip give 100, 100
                // and 50, and the last reads only half of the strip. Neighbouring pieces compute
                // their common edge from the same column, so no gap opens.
                const float a1 = std::min(columns, a0 + float(strip->columns));
                const Rectf piece(r.x1 + width * a0 / columns, r.y1, r.x1 + width * a1 / columns, r.y2);
                Draw::quad(piece, tint, tint, texture, Rectf(u0, v, u0 + (a1 - a0) / pageWidth, v), grayscale);
            }
            return;
        }
    }
    if (!previewAvailable()) {
        drawPlaceholder(r, alpha, grayscale);
        return;
    }
    if (TextureRef texture = getTexture()) Draw::textureAreaAlphaGrayscale(texture, r, area, grayscale, alpha);
}

// Needs no texture or cache entry, so it can be drawn when a build was refused.
void AbstractElement::drawPlaceholder(const Rectf& r, float alpha, float grayscale) const {
    Color left, right;
    placeholderColors(left, right);
    Draw::quad(r, ColorA(left, alpha), ColorA(right, alpha), nullptr, Draw::fullTextureRect, grayscale);
}

void AbstractElement::rgbaByte(std::vector<uint8_t>& rgba, const Color& c) {
    // As the frame buffer stores a painted colour: rounded to the nearest byte.
    for (int i = 0; i < 3; ++i) rgba.push_back(uint8_t(std::lround(std::clamp(c[i], 0.0f, 1.0f) * 255.0f)));
    rgba.push_back(255);
}

} // namespace gm
