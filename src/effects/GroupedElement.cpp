/*
 * Lays the elements of several lanes out as one element and composes them into a column texture.
 * updateLayout derives the column count, column time and cycle width from the children, and
 * renderLayers paints the children into bands with those values. Export (prepareExport,
 * renderPattern) and preview (getTexture, refreshPreview) both go through renderLayers, so the
 * layout has to be current before either runs. The constructor computes it, and getTexture repeats
 * it when recreateFbo is set.
 */
#include "effects/GroupedElement.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <stdexcept>

#include "core/Globals.h"
#include "core/TextUtils.h"
#include "effects/PatternCanvas.h"
#include "platform/GlFbo.h"
#include "platform/GlTexture.h"

namespace gm {

namespace {

// Nearest integer, halves away from zero, kept inside the int range (and NaN to 0).
int roundToInt(double v) {
    if (!(v == v)) return 0;
    const double r = std::round(v);
    const double limit = double(std::numeric_limits<int>::max() / 2);
    return int(std::clamp(r, -limit, limit));
}

// The tolerance absorbs rounding errors in computed repeat counts: 3.000004 passes as 3, while
// 3.0001 does not.
bool nearlyInteger(double v) { return std::abs(v - std::round(v)) < 1e-5; }

} // namespace

GroupedElement::GroupedElement(const std::vector<GroupLayer>& groupLayers, int startMs, int endMs, bool exportFlag)
    : forExport(exportFlag), layers(groupLayers) {
    keepStateVersion();
    startTime = startMs;
    endTime = endMs;
    templateFlag = false;
    recreateFbo = true;
    renderPending = true;
    updateLayout();
}

GroupedElement::~GroupedElement() = default;

// Builds one element over the whole range first, to learn its cycle width and column time, and
// returns it when it fits. Otherwise the width is cut into chunks: with a maxTextureSize of 4096,
// a width of 10000 gives 4096, 4096 and 1808 columns.
std::vector<GroupedElementRef> GroupedElement::create(const GroupLayerList& list, bool forExport) {
    if (list.getStartTime() == -1 || list.getEndTime() == -1)
        throw std::runtime_error("Start time or end time not set for grouped element");
    auto whole = std::make_shared<GroupedElement>(list.getLayers(), list.getStartTime(), list.getEndTime(), forExport);
    const int maxWidth = std::max(1, maxTextureSize);
    const int width = whole->cycleWidth;
    if (width <= maxWidth) return {whole};

    std::vector<int> chunks(size_t(width / maxWidth), maxWidth);
    if (width % maxWidth > 0) chunks.push_back(width % maxWidth);
    std::vector<GroupedElementRef> pieces;
    int start = list.getStartTime();
    for (int columns : chunks) {
        // Cut to whole milliseconds: 4096 columns of 1001 µs give 4100 ms. The next piece starts
        // where this one ends, so no gap opens between them.
        const int duration = int(double(columns) * whole->scaleMicroS / 1000.0);
        pieces.push_back(std::make_shared<GroupedElement>(list.getLayers(), start, start + duration, forExport));
        start += duration;
    }
    // The last piece takes up what the truncated durations left; its layout follows when its
    // texture is next asked for.
    pieces.back()->setTimes(pieces.back()->getStartTime(), list.getEndTime());
    pieces.back()->recreateFbo = true;
    return pieces;
}

// Gathers a repeat count and a column time per child, settles one column time for the slice, then
// looks for a shorter cycle for the texture to hold. A lane without a child adds its rows and
// nothing else.
void GroupedElement::updateLayout() {
    stateChanged();
    const double durationMs = double(getDuration());
    const double duration = durationMs * 1000.0;
    fpsLimitEnabled = false;
    rowCount = 0;
    std::vector<double> repeats;
    std::set<double> columnTimes;
    for (const GroupLayer& layer : layers) {
        rowCount += std::max(0, layer.segment.resolution);
        const AbstractElementRef& e = layer.element;
        if (!e) continue;
        if (e->isFpsLimitEnabled()) fpsLimitEnabled = true;
        double t;
        double q;
        if (e->isType(solidElement)) {
            // A solid child counts as one repetition per column: 1000 ms at 10000 µs gives q =
            // 100.
            t = layer.segment.hardware.clampColumnMicroS(false, duration, -1.0);
            q = t > 0.0 ? duration / t : 0.0;
        } else {
            const int own = e->getDuration();
            // Scales the child's repeats from its own length to the slice: 10 repeats in 2000 ms
            // make 5 in a slice of 1000 ms.
            q = own > 0 ? durationMs * e->getRepeats(layer.segment) / double(own) : 0.0;
            t = e->getScaleMicroSForMerge(layer.segment, forExport);
        }
        repeats.push_back(q);
        columnTimes.insert(t);
    }

    double t = scaleMicroS;
    // The set is sorted, so the shortest column time among the children decides, within the limits
    // of the first layer's hardware.
    if (!columnTimes.empty())
        t = layers.front().segment.hardware.clampColumnMicroS(false, *columnTimes.begin(), -1.0);
    double columns = t > 0.0 ? duration / t : 1.0;
    if (!std::isfinite(columns)) columns = 1.0;
    // A whole number of columns has to fill the slice, so the column time gives way: 1000 ms at
    // 3000 µs become 333 columns of about 3003 µs.
    columnCount = std::max(1, roundToInt(columns));
    scaleMicroS = duration / columnCount;
    int width = columnCount;

    bool allEqual = !repeats.empty();
    bool allInteger = !repeats.empty();
    for (double q : repeats) {
        if (std::abs(q - repeats.front()) >= 1e-5) allEqual = false;
        if (!nearlyInteger(q)) allInteger = false;
    }
    const double q = repeats.empty() ? 0.0 : repeats.front();
    // With one common repeat count a single repetition is enough: 1000 columns and q = 3 give k =
    // 333, so columnCount drops to 999 and the column time is stretched to match.
    if ((repeats.size() == 1 || allEqual) && q > 0.0 && std::isfinite(q)) {
        // The texture holds one repetition, played q times.
        const int k = std::max(1, roundToInt(columns / q));
        columnCount = std::max(1, roundToInt(double(k) * q));
        scaleMicroS = duration / columnCount;
        width = k;
    } else if (allInteger) {
        // Differing whole counts share a cycle that repeats as often as their greatest common
        // divisor: counts 4 and 6 with 1000 columns give g = 2 and a cycle of 500 columns. A
        // divisor of 1 leaves the width at the whole slice.
        std::vector<int> counts;
        for (double r : repeats) counts.push_back(roundToInt(r));
        const int g = utils::gcd(counts);
        if (g > 1) {
            const int k = std::max(1, roundToInt(columns / g));
            columnCount = std::max(1, g * k);
            scaleMicroS = duration / columnCount;
            width = k;
        }
    }
    cycleWidth = width;
    fboSize = {width, rowCount};
}

int GroupedElement::getTextureWidth() const { return std::clamp(cycleWidth, 1, std::max(1, maxTextureSize)); }

// The children and the export surface stay shared with the source; the flags make the copy set up
// and paint its own preview.
AbstractElementRef GroupedElement::clone() const {
    std::shared_ptr<GroupedElement> copy(new GroupedElement(*this));
    copy->templateFlag = false;
    copy->recreateFbo = true;
    copy->renderPending = true;
    return copy;
}

void GroupedElement::dropRenderState() { exportSurface.reset(); }

// Child times become columns through columnCount, which covers the whole slice, while width may be
// a single cycle. In a slice from 1000 to 2000 ms with 100 columns, a child from 500 to 2500 ms
// spans columns -50 to 150.
platform::Surface8u GroupedElement::renderLayers(int width, int height) const {
    PatternCanvas canvas(width, height);
    const double groupDuration = double(getDuration());
    int rowOffset = 0;
    for (const GroupLayer& layer : layers) {
        const int leds = std::max(0, layer.segment.resolution);
        const AbstractElementRef& e = layer.element;
        if (e && groupDuration > 0.0) {
            const double x0 = double(e->getStartTime() - startTime) * columnCount / groupDuration;
            const double w = double(e->getDuration()) * columnCount / groupDuration;
            const double x1 = std::floor(x0);
            const double x2 = std::ceil(x0 + w);
            if (e->isType(solidElement)) {
                // Bounded while still a double, because converting an out-of-range double to int
                // is undefined.
                const double bounded1 = std::clamp(x1, 0.0, double(width));
                const double bounded2 = std::clamp(x2, 0.0, double(width));
                canvas.fillRect(int(bounded1), rowOffset, int(bounded2), rowOffset + leds, e->getStartColor());
            } else {
                const platform::Surface8u pattern = e->renderPattern(layer.segment);
                PatternCanvas::PatternDraw d;
                d.pattern = &pattern;
                d.smooth = forExport;
                d.repeats = e->getRepeats(layer.segment);
                d.columns = double(pattern.getWidth());
                d.spacing = e->getSpacing();
                canvas.drawPattern(x1, rowOffset, x2, rowOffset + leds, d);
            }
        }
        // Advances for empty lanes too, or the bands below them would move up.
        rowOffset += leds;
    }
    return canvas.toSurface();
}

void GroupedElement::prepareExport(const DeviceSegment&) {
    // Puts a new surface in place instead of painting over the old one, so clones holding the old
    // one keep their columns.
    exportSurface = std::make_shared<platform::Surface8u>(renderLayers(getTextureWidth(), rowCount));
}

void GroupedElement::refreshPreview() {
    if (recreateFbo) createFbo();
    const std::shared_ptr<platform::Fbo> fbo = getFbo();
    if (!hasGlContext() || !fbo) return;
    fbo->getColorTexture()->update(renderLayers(fbo->getWidth(), fbo->getHeight()));
    renderPending = false;
}

TextureRef GroupedElement::getTexture() {
    if (recreateFbo) {
        updateLayout();
        createFbo();
    }
    if (!hasGlContext()) return {};
    // Made again (and painted below) when the preview cache released it.
    const std::shared_ptr<platform::Fbo> fbo = ownTarget();
    if (!fbo) return {};
    if (renderPending) refreshPreview();
    return fbo->getColorTexture();
}

platform::Surface8u GroupedElement::renderPattern(const DeviceSegment&) const {
    if (exportSurface) return *exportSurface;
    return renderLayers(getTextureWidth(), rowCount);
}

std::string GroupedElement::zoScript(const std::string&) const { return {}; }

bool GroupedElement::canDrawRealtime(const DeviceSegment& segment) const {
    return segment.hardware.hwType != DeviceHardware::HW_ZO1;
}

double GroupedElement::getPatternWidth(const DeviceSegment&) const { return double(getTextureWidth()); }

double GroupedElement::getOutMicroS(const DeviceSegment&) const { return scaleMicroS; }

double GroupedElement::getEffectivePatternWidth(const DeviceSegment&) const { return double(getTextureWidth()); }

// Zero, because renderLayers has already painted the children's own spacing into the columns.
double GroupedElement::getEffectiveSpacing(const DeviceSegment&) const { return 0.0; }

double GroupedElement::getUnlimitedScaleMicroS(const DeviceSegment&) const { return scaleMicroS; }

double GroupedElement::getScaleMicroS(const DeviceSegment&) const { return scaleMicroS; }

bool GroupedElement::commitChanges() { return false; }

bool GroupedElement::isFpsLimitEnabled() const { return fpsLimitEnabled; }

bool GroupedElement::hasSameState(const AbstractElement& other) const {
    if (!hasSameBaseState(other)) return false;
    const auto& o = static_cast<const GroupedElement&>(other);
    if (columnCount != o.columnCount || scaleMicroS != o.scaleMicroS || forExport != o.forExport ||
        fpsLimitEnabled != o.fpsLimitEnabled || cycleWidth != o.cycleWidth || rowCount != o.rowCount ||
        layers.size() != o.layers.size())
        return false;
    for (size_t i = 0; i < layers.size(); ++i)
        if (layers[i].element != o.layers[i].element || !(layers[i].segment == o.layers[i].segment)) return false;
    return true;
}

} // namespace gm
