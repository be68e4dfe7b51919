/*
 * Blends the looks of the two elements touching a crossfade, once as a CPU surface for preview and
 * export and once directly on the timeline. checkNeighbors sets the links that the rest reads;
 * updateScale derives column count and column time from them, and renderCrossfade composes the
 * surface. The preview path goes from getTexture through updatePreviewSize to refreshPreview,
 * guarded by renderPending, while prepareExport stores a surface that later export calls reuse.
 * draw repeats the layering of renderCrossfade with OpenGL calls, so a change to one of the two
 * has to be made in the other as well.
 */
#include "effects/CrossfadeElement.h"

#include <algorithm>
#include <cmath>

#include "core/ColourUtils.h"
#include "core/Draw.h"
#include "core/DrawRealtime.h"
#include "core/GlobalTextures.h"
#include "core/Globals.h"
#include "core/ScopedFboDraw.h"
#include "effects/PatternCanvas.h"
#include "effects/PreviewPainter.h"
#include "platform/GlFbo.h"
#include "platform/GlTexture.h"
#include "platform/Log.h"

namespace gm {

namespace {

// Texture pixels per lane point: previews are 200 high for an 80-point lane.
constexpr float kTextureFactor = 200.0f / 80.0f;

} // namespace

CrossfadeElement::CrossfadeElement() { init(); }

// Sets the committed limit too, so that a new element does not count as changed in commitChanges.
CrossfadeElement::CrossfadeElement(float limit) : hardLimit(limit), committedHardLimit(limit) { init(); }

// Neighbours and prepared export are shared with the original, but self is a new handle. Listeners
// registered by the original hold the original's handle, so they do not mark the copy; it gets its
// own through checkNeighbors.
CrossfadeElement::CrossfadeElement(const CrossfadeElement& other)
    : AbstractElement(other),
      hardLimit(other.hardLimit),
      scaleMicroS(other.scaleMicroS),
      committedHardLimit(other.committedHardLimit),
      deviceSegment(other.deviceSegment),
      prevElement(other.prevElement),
      nextElement(other.nextElement),
      exportTexture(other.exportTexture),
      exportData(other.exportData),
      exportSegment(other.exportSegment),
      self(std::make_shared<CrossfadeElement*>(this)) {}

CrossfadeElement::~CrossfadeElement() = default;

void CrossfadeElement::init() {
    type = crossfadeElement;
    keepStateVersion();
    templateFlag = false;
    recreateFbo = true;
    renderPending = true;
    fboSize = {10, 10};
    // Stands for "no lane yet": until draw brings a real segment, updatePreviewSize keeps the 10 x
    // 10 size and refreshPreview paints plain red.
    deviceSegment.resolution = -1;
    deviceSegment.hardware.scaleOne = 1000.0;
    deviceSegment.hardware.defaultLimitMicroS = 1000.0;
    deviceSegment.hardware.limitMicroS = -1.0;
    deviceSegment.hardware.ledDensity = 1.0f;
    deviceSegment.hardware.hwType = DeviceHardware::HW_ZO1;
    self = std::make_shared<CrossfadeElement*>(this);
}

std::shared_ptr<CrossfadeElement> CrossfadeElement::getDefault() {
    static const std::shared_ptr<CrossfadeElement> instance = std::make_shared<CrossfadeElement>();
    return instance;
}

// Both flags are raised so that the copy's next getTexture creates a frame buffer and paints it,
// whatever state the original was in.
AbstractElementRef CrossfadeElement::clone() const {
    auto copy = std::make_shared<CrossfadeElement>(*this);
    copy->templateFlag = false;
    copy->recreateFbo = true;
    copy->renderPending = true;
    return copy;
}

// Without neighbours the blend is plain black, so checkNeighbors has to run again before the
// element is rendered anew. exportSegment can stay, since it is read only while exportData is set.
void CrossfadeElement::dropRenderState() {
    prevElement.reset();
    nextElement.reset();
    exportTexture.reset();
    exportData.reset();
}

bool CrossfadeElement::isColourElement(const AbstractElement& element) {
    return element.isType(solidElement) || element.isType(gradientElement);
}

// The finest column time among the crossfade and its neighbours decides the count. If the hardware
// allows 1000 µs and a neighbour uses it, 10 s ask for 10000 columns; a hardLimit of 5000 halves
// that, and the column time becomes 10000000 / 5000 = 2000 µs. Dividing the duration by the final
// count keeps the columns spanning the whole crossfade.
CrossfadeElement::Scale CrossfadeElement::updateScale(const DeviceSegment& segment) const {
    const DeviceHardware& hw = segment.hardware;
    const double duration = double(getDuration()) * 1000.0;
    auto clampColumn = [&](double x) { return hw.clampColumnMicroS(false, x, -1.0); };
    double t = clampColumn(duration);
    for (const AbstractElementRef& neighbour : {prevElement, nextElement}) {
        if (!neighbour) continue;
        // A colour transition gets 256 columns over the crossfade.
        const double own = isColourElement(*neighbour) ? clampColumn(duration / 256.0) : neighbour->getScaleMicroS(segment);
        t = std::min(t, own);
    }
    double columns = std::round(duration / t);
    // 1.0 has to be the first argument: if duration and t are both 0, columns is NaN, the
    // comparison inside std::max is false and the first argument is returned.
    columns = std::max(1.0, columns);
    columns = std::min(double(maxTextureSize), columns);
    columns = std::min(hardLimit, columns);
    // Never below one column, whatever the limits say (a zero-length crossfade included).
    if (!(columns >= 1.0)) columns = 1.0;
    Scale scale;
    scale.columnMicroS = duration / columns;
    scale.width = int(columns);
    scale.height = segment.resolution;
    return scale;
}

// The flat colour that a pattern fades over. From solid to pattern it is the solid's end colour,
// from pattern to solid the solid's start colour, and between two colours the outgoing one. With a
// single neighbour, or two patterns, it is black.
Color CrossfadeElement::backgroundColour() const {
    if (prevElement && nextElement && (isColourElement(*prevElement) || isColourElement(*nextElement))) {
        return isColourElement(*prevElement) ? prevElement->getEndColor() : nextElement->getStartColor();
    }
    return Color(0.0f);
}

// Used where no neighbour is a pattern. From red to blue the background is red and this is blue,
// fading in; with just an outgoing colour it is that colour, fading out over black.
Color CrossfadeElement::fadeColour() const {
    if (nextElement && isColourElement(*nextElement)) return nextElement->getStartColor();
    if (prevElement) return prevElement->getEndColor();
    return Color(0.0f);
}

void CrossfadeElement::drawNeighbourPattern(PatternCanvas& canvas, const AbstractElement& neighbour, bool previous,
                                            double fade, const DeviceSegment& segment, bool smooth) const {
    // PatternDraw keeps a pointer to this surface, so it has to live until drawPattern has
    // returned.
    const platform::Surface8u pattern = neighbour.renderPattern(segment);
    PatternCanvas::PatternDraw d;
    d.pattern = &pattern;
    d.smooth = smooth;
    d.repeats = neighbour.getRepeatsForDuration(segment, getDuration());
    d.columns = double(pattern.getWidth());
    d.spacing = neighbour.getSpacing();
    d.fade = fade;
    // Offsets count in repetitions. An outgoing element that ran 3.25 times continues at 0.25. An
    // incoming one that fits 2.25 times starts at 2 - 2.25 + 1 = 0.75, so that 0.75 + 2.25 = 3
    // ends on a whole repetition.
    if (previous) {
        // Goes on from the phase at which the outgoing element ended.
        const double repeats = neighbour.getRepeats(segment);
        d.offset = repeats - std::floor(repeats);
    } else {
        // Reaches phase 0 exactly where the incoming element begins.
        d.offset = std::floor(d.repeats) - d.repeats + 1.0;
    }
    canvas.drawPattern(0, 0, canvas.getWidth(), canvas.getHeight(), d);
}

// Layers from the bottom up: background colour, patterns, or a colour ramp if there is no pattern.
// Fade is 1.0 for a pattern going out, -1.0 for one coming in and 0.0 for an outgoing pattern that
// stays at full strength beneath the incoming one. With no neighbours the surface stays black.
platform::Surface8u CrossfadeElement::renderCrossfade(int width, int height, const DeviceSegment& segment,
                                                      bool smooth) const {
    PatternCanvas canvas(width, height);
    canvas.clear(backgroundColour());
    const bool prevPattern = prevElement && !isColourElement(*prevElement);
    const bool nextPattern = nextElement && !isColourElement(*nextElement);
    // Two patterns: the incoming one is drawn over the continuing outgoing one.
    if (prevPattern && nextPattern) drawNeighbourPattern(canvas, *prevElement, true, 0.0, segment, smooth);
    // The outgoing pattern fades by itself only if no pattern comes in; otherwise it already lies
    // below at full strength.
    if (nextPattern) {
        drawNeighbourPattern(canvas, *nextElement, false, -1.0, segment, smooth);
    } else if (prevPattern) {
        drawNeighbourPattern(canvas, *prevElement, true, 1.0, segment, smooth);
    }
    if ((prevElement || nextElement) && !prevPattern && !nextPattern) {
        if (nextElement) {
            canvas.fadeRect(fadeColour(), 0.0, 1.0);
        } else {
            canvas.fadeRect(fadeColour(), 1.0, 0.0);
        }
    }
    return canvas.toSurface();
}

// All three column times are equal because the surface already has one column per output step.
// Spacing is 0 since the neighbours' gaps are handled while the blend is drawn.
ElementDataRef CrossfadeElement::makeExportData(const DeviceSegment& segment) const {
    const Scale scale = updateScale(segment);
    auto data = std::make_shared<ElementData>();
    data->startTime = startTime;
    data->endTime = endTime;
    data->columnMicroS = scale.columnMicroS;
    data->outMicroS = scale.columnMicroS;
    data->columnScale = scale.columnMicroS;
    data->spacing = 0;
    data->surface = renderCrossfade(scale.width, scale.height, segment, true);
    return data;
}

void CrossfadeElement::prepareExport(const DeviceSegment& segment) {
    const Scale scale = updateScale(segment);
    LW_LOG_I("Prepare Export - Max texture size: " << maxTextureSize);
    LW_LOG_I("  Texture size: " << scale.width << " x " << scale.height);
    // The old texture has to go, because getTextureForMerge creates one only while none exists and
    // would otherwise go on returning the previous export.
    exportTexture.reset();
    exportData = makeExportData(segment);
    exportSegment = segment;
}

// Once an export is prepared, the segment passed here is not consulted; renderPattern, in
// contrast, compares it.
ElementDataRef CrossfadeElement::getExportData(const DeviceSegment& segment) const {
    if (exportData) return exportData;
    return makeExportData(segment);
}

bool CrossfadeElement::isSameAs(const AbstractElement& other) const {
    return dynamic_cast<const CrossfadeElement*>(&other) != nullptr;
}

// Also refreshes scaleMicroS, which the column time getters return without looking at their
// segment. They therefore answer for the lane segment last taken over by draw, and give 1000 µs
// before that.
void CrossfadeElement::updatePreviewSize() {
    if (deviceSegment.resolution < 1) {
        fboSize = {10, 10};
        return;
    }
    const Scale scale = updateScale(deviceSegment);
    scaleMicroS = scale.columnMicroS;
    fboSize = {scale.width, scale.height};
}

// Leaving early keeps renderPending set, so the painting is tried again at the next getTexture.
// The blend takes its size from the frame buffer itself so that the surface fits the texture it
// updates.
void CrossfadeElement::refreshPreview() {
    const std::shared_ptr<platform::Fbo> fbo = getFbo();
    if (!hasGlContext() || !fbo) return;
    if (deviceSegment.resolution <= 0) {
        // No lane yet: nothing to blend for.
        utils::ScopedFboDraw scope(fbo);
        PreviewPainter::fillColumns(0.0f, float(fbo->getWidth()), Color(1.0f, 0.0f, 0.0f));
    } else {
        const platform::Surface8u surface =
            renderCrossfade(fbo->getWidth(), fbo->getHeight(), deviceSegment, false);
        fbo->getColorTexture()->update(surface);
    }
    renderPending = false;
}

TextureRef CrossfadeElement::getTexture() {
    // Comes first because the target is made at fboSize; it also keeps scaleMicroS current when
    // there is no OpenGL context.
    updatePreviewSize();
    if (!hasGlContext()) return {};
    if (recreateFbo) createFbo();
    // Kept at the wanted size, or made again (painted below) when the size changed or the
    // preview cache released it.
    const std::shared_ptr<platform::Fbo> fbo = ownTarget();
    if (!fbo) return {};
    // Cleared only once a target exists, so a failed creation is repeated on the next call.
    recreateFbo = false;
    if (renderPending) refreshPreview();
    return fbo->getColorTexture();
}

TextureRef CrossfadeElement::getTextureForMerge(bool forExport) {
    if (!forExport) return getTexture();
    // Runs once per prepared export. If creation fails, exportTexture stays empty, the caller gets
    // an empty reference and the next call tries again.
    if (exportData && !exportData->surface.empty() && hasGlContext() && !exportTexture) {
        try {
            platform::TextureFormat format;
            format.wrapHorizontal(GL_REPEAT).wrapVertical(GL_CLAMP_TO_EDGE);
            exportTexture = platform::Texture2d::create(exportData->surface, format);
        } catch (const std::exception& e) {
            LW_LOG_EXC("Failed to make the crossfade's export texture", e);
        }
    }
    const glm::ivec2 exportSize = exportTexture ? exportTexture->getSize() : glm::ivec2(0, 0);
    LW_LOG_I("Export texture size: " << exportSize.x << " x " << exportSize.y << ", preview texture size: "
                                     << fboSize.x << " x " << fboSize.y);
    return exportTexture;
}

// The stored surface fits only the segment it was prepared for. For another one the blend is
// composed anew and not kept, which leaves the element unchanged.
platform::Surface8u CrossfadeElement::renderPattern(const DeviceSegment& segment) const {
    if (exportData && exportSegment == segment) return exportData->surface;
    const Scale scale = updateScale(segment);
    return renderCrossfade(scale.width, scale.height, segment, true);
}

// The script form carries no blend, just a remark and a single setrgb to 0,0,0 at the start time.
std::string CrossfadeElement::zoScript(const std::string& part) const {
    return "\n# INVALID ELEMENT - IMAGE REPLACED WITH BLACK COLOR \n" + std::to_string(startTime) + "ms: setrgb " + part
        + " 0ms > 0,0,0 \n";
}

// Falls back to the wanted width while there is no frame buffer, and never below 1 in that case.
double CrossfadeElement::getPatternWidth(const DeviceSegment&) const {
    if (const std::shared_ptr<platform::Fbo> fbo = getFbo()) return double(fbo->getWidth());
    return double(std::max(1, fboSize.x));
}

double CrossfadeElement::getUnlimitedScaleMicroS(const DeviceSegment&) const { return scaleMicroS; }

// The preview and the export can differ in column time, so the value has to belong to the texture
// that getTextureForMerge returns for the same flag.
double CrossfadeElement::getScaleMicroSForMerge(const DeviceSegment& segment, bool forExport) const {
    if (!forExport) return getUnlimitedScaleMicroS(segment);
    if (!exportData) return scaleMicroS;
    LW_LOG_I("Export column time: " << exportData->columnMicroS << ", unlimited column time: " << scaleMicroS);
    return exportData->columnMicroS;
}

double CrossfadeElement::getScaleMicroS(const DeviceSegment&) const { return scaleMicroS; }

// The blend spans the crossfade exactly once, whatever the duration.
double CrossfadeElement::getRepeatsForDuration(const DeviceSegment&, int) const { return 1.0; }

double CrossfadeElement::getRepeats(const DeviceSegment&) const { return 1.0; }

// The committed values are all taken over before listeners are told, so a listener already sees
// the new state.
bool CrossfadeElement::commitChanges() {
    bool changed = false;
    if (startTime != committedStartTime) { committedStartTime = startTime; changed = true; }
    if (endTime != committedEndTime) { committedEndTime = endTime; changed = true; }
    if (hardLimit != committedHardLimit) { committedHardLimit = hardLimit; changed = true; }
    if (changed) stateChanged();
    if (changed) notifyListeners();
    return changed;
}

// The static cast needs other to be a crossfade, so the base comparison has to come first.
bool CrossfadeElement::hasSameState(const AbstractElement& other) const {
    if (!hasSameBaseState(other)) return false;
    const auto& o = static_cast<const CrossfadeElement&>(other);
    return hardLimit == o.hardLimit && committedHardLimit == o.committedHardLimit;
}

bool CrossfadeElement::isFpsLimitEnabled() const {
    return (prevElement && prevElement->isFpsLimitEnabled()) || (nextElement && nextElement->isFpsLimitEnabled());
}

// Links by exact equality of times: a crossfade from 1000 to 3000 takes the element ending at 1000
// and the one starting at 3000, while one ending at 999 stays unlinked. If several match, the last
// in the list wins.
void CrossfadeElement::checkNeighbors(const std::vector<AbstractElementRef>& laneElements) {
    // Kept to detect a real change at the end; relinking the same two elements does not force a
    // repaint.
    const AbstractElementRef oldPrev = prevElement;
    const AbstractElementRef oldNext = nextElement;
    prevElement.reset();
    nextElement.reset();
    const std::weak_ptr<CrossfadeElement*> weakSelf = self;
    auto markPending = [weakSelf]() {
        if (const std::shared_ptr<CrossfadeElement*> owner = weakSelf.lock()) (*owner)->renderPending = true;
    };
    for (const AbstractElementRef& element : laneElements) {
        // A crossfade never binds to another crossfade.
        if (!element || element->isType(crossfadeElement)) continue;
        if (element->getEndTime() == startTime) {
            prevElement = element;
            element->addListener(markPending);
        }
        if (element->getStartTime() == endTime) {
            nextElement = element;
            element->addListener(markPending);
        }
    }
    if (prevElement != oldPrev || nextElement != oldNext) renderPending = true;
}

// Paints the crossfade straight onto the lane, with the layers and fade values of renderCrossfade.
// On HW_ZO1 the background is turned grey here, while the layers above receive grayscale 1.
void CrossfadeElement::draw(const DeviceSegment& segment, const Rectf& laneRect, float offsetX, float alpha) {
    if (segment != deviceSegment) {
        deviceSegment = segment;
        renderPending = true;
    }
    const Rectf r = getRect(laneRect, offsetX);
    const bool zo1 = segment.hardware.hwType == DeviceHardware::HW_ZO1;
    float grayscale = 0.0f;
    Color background = backgroundColour();
    if (zo1) {
        grayscale = 1.0f;
        background = utils::toGrayscale(background);
    }
    Draw::rect(r, ColorA(background, alpha));
    // Has to precede the neighbours' drawing, which divides by scaleMicroS.
    updatePreviewSize();

    const bool prevPattern = prevElement && !isColourElement(*prevElement);
    const bool nextPattern = nextElement && !isColourElement(*nextElement);
    if (prevPattern && nextPattern)
        drawNeighbourOnTimeline(*prevElement, true, 0.0, r, laneRect, offsetX, grayscale, alpha);
    if (nextPattern) {
        drawNeighbourOnTimeline(*nextElement, false, -1.0, r, laneRect, offsetX, grayscale, alpha);
    } else if (prevPattern) {
        drawNeighbourOnTimeline(*prevElement, true, 1.0, r, laneRect, offsetX, grayscale, alpha);
    }
    // The flag gives the direction: the colour rises towards an incoming element and falls if
    // there is only an outgoing one.
    if ((prevElement || nextElement) && !prevPattern && !nextPattern)
        Draw::fadedRect(fadeColour(), r, nextElement != nullptr, alpha, grayscale);

    if (zo1 && alertIcon) Draw::texture(alertIcon, Rectf(r.x1 + 3.0f, r.y2 - 16.0f, r.x1 + 17.0f, r.y2 - 3.0f));
}

// Takes the pixel-column renderer where isRealtimeDrawing asks for it and the hardware is not
// HW_ZO1; otherwise it maps a cut-out of the neighbour's texture onto the rectangle. A neighbour
// without a texture is left out.
void CrossfadeElement::drawNeighbourOnTimeline(AbstractElement& neighbour, bool previous, double fade,
                                               const Rectf& r, const Rectf& laneRect, float offsetX, float grayscale,
                                               float alpha) {
    const TextureRef texture = neighbour.getTexture();
    if (!texture) return;
    const bool zo1 = deviceSegment.hardware.hwType == DeviceHardware::HW_ZO1;
    if (isRealtimeDrawing(r, deviceSegment) && !zo1) {
        // Sends the queued batch, including the background, before the other renderer draws, so
        // that the pattern ends up on top.
        Draw::flush();
        const double repeats = neighbour.getRepeatsForDuration(deviceSegment, getDuration());
        double offset;
        if (previous) {
            const double own = neighbour.getRepeats(deviceSegment);
            offset = own - std::floor(own);
        } else {
            offset = std::floor(repeats) - repeats + 1.0;
        }
        // Crossfade columns per repetition of the neighbour.
        const double resolution = (neighbour.getPatternWidth(deviceSegment) + neighbour.getSpacing())
            * neighbour.getUnlimitedScaleMicroS(deviceSegment) / scaleMicroS;
        // Resolution example: a pattern 90 columns wide with spacing 10 at 500 µs per column, in a
        // crossfade of 1000 µs columns, gives 100 * 500 / 1000 = 50.
        DrawRealtime::textureTimed(texture, r, false, float(repeats), float(texture->getWidth()),
                                   float(neighbour.getSpacing()), alpha, float(resolution), float(fade),
                                   float(offset));
        return;
    }
    const int width = int(r.getWidth() * kTextureFactor);
    Area area;
    // An outgoing element 120 points wide ends at texture pixel 300, so a crossfade of 40 points
    // shows pixels 300 to 400. An incoming one shows -100 to 0 and thus reaches its first column
    // at the right edge.
    if (previous) {
        const int x = int(neighbour.getRect(laneRect, offsetX).getWidth() * kTextureFactor);
        area = Area(x, 0, x + width, 200);
    } else {
        area = Area(-width, 0, 0, 200);
    }
    // Only zero or non-zero matters on this path; the direction comes from previous.
    if (fade != 0.0) {
        Draw::textureAreaFaded(texture, r, area, !previous, alpha, grayscale);
    } else {
        Draw::textureAreaAlphaGrayscale(texture, r, area, grayscale, alpha);
    }
}

} // namespace gm
