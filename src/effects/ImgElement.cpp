/*
 * Turns a stored picture into LED columns along two paths that use the same parameters. For the
 * screen, getTexture and refreshPreview fetch the picture's texture and run the adjustment shader
 * over it; for export, renderPattern works on the CPU surface. Setters record values and mark the
 * preview as pending, and commitChanges later compares live with committed values and tells the
 * listeners. Pattern width, vertical scale and repeat count depend on one another, so code that
 * changes one of them may have to read the repeat count first and restore it through setRepeats.
 */
#include "effects/ImgElement.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <stdexcept>

#include "core/ColourUtils.h"
#include "core/Draw.h"
#include "core/GlobalTextures.h"
#include "core/Globals.h"
#include "core/Hsluv.h"
#include "core/ScopedFboDraw.h"
#include "effects/PlaceholderPicture.h"
#include "effects/PreviewPainter.h"
#include "model/DeviceSegment.h"
#include "model/ImageBuffer.h"
#include "model/PreviewKey.h"
#include "platform/GlFbo.h"
#include "platform/GlTexture.h"
#include "platform/GlslProg.h"
#include "platform/Log.h"
#include "platform/Resample.h"
#include "platform/SurfaceOps.h"

namespace gm {

ImgElement::ImgElement() {
    type = imageElement;
    keepStateVersion();
    scale = 1.0;
    spacing = 0.0;
    templateFlag = false;
    recreateFbo = true;
    renderPending = true;
}

// The committed copies start equal to the live values, so the first commitChanges does not report
// the initial sizing as a change.
ImgElement::ImgElement(int imageId, bool lockSizing, ImageBuffer* imageBuffer, float scale, float spacing)
    : ImgElement() {
    this->lockSizing = lockSizing;
    this->scale = double(scale);
    this->spacing = double(spacing);
    committedScale = this->scale;
    committedSpacing = this->spacing;
    committedLockSizing = lockSizing;
    setImage(imageBuffer, imageId);
}

ImgElement::~ImgElement() {
    texture.reset();
    image.reset();
}

// Created on the first call and shared by all callers, so a change made through the pointer is
// seen by each of them.
std::shared_ptr<ImgElement> ImgElement::getDefault() {
    static const std::shared_ptr<ImgElement> instance = std::make_shared<ImgElement>();
    return instance;
}

std::shared_ptr<platform::GlslProg> ImgElement::getAdjustmentShader() {
    return PreviewPainter::loadProgram("imgAdjustment.frag");
}

void ImgElement::setImage(ImageBuffer* buffer, int id) {
    // Looked up first: an unknown id leaves the element as it was.
    std::shared_ptr<platform::Surface8u> picture = buffer ? buffer->getSurface(id) : nullptr;
    stateChanged();
    imageBuffer = buffer;
    imageId = id;
    image = std::move(picture);
    // The old texture shows the previous picture. The new one is fetched later by reloadTexture,
    // so this method needs no OpenGL context.
    texture.reset();
    textureReload = true;
    recreateFbo = true;
    renderPending = true;
    templateFlag = false;
}

// Sets parametersChanged so that the next commitChanges reports the edit even though these values
// have no committed copies. Templates are not marked for repainting.
void ImgElement::parameterChanged() {
    // Every parameter setter ends here.
    stateChanged();
    parametersChanged = true;
    if (!templateFlag) renderPending = true;
}

// Stores the whole set and signals once. Scale, spacing, lockSizing and keepOriginalSize stay as
// they are, and unlike setOffsetTop and setOffsetBottom it does not restore the repeat count.
void ImgElement::setParameters(bool flipX, bool flipY, bool mirrorX, bool mirrorY, bool recolor, float repeatV,
                               float offsetTop, float offsetBottom, float contrast, float brightness,
                               float saturation, float hueShift, float recolorHue, bool fpsEnabled,
                               double fpsLimitMicros) {
    adjFlipX = flipX;
    adjFlipY = flipY;
    adjMirrorX = mirrorX;
    adjMirrorY = mirrorY;
    adjRecolor = recolor;
    adjRepeatV = double(repeatV);
    adjOffsetTop = offsetTop;
    adjOffsetBottom = offsetBottom;
    adjContrast = contrast;
    adjBrightness = brightness;
    adjSaturation = saturation;
    adjHueShift = hueShift;
    adjRecolorHue = recolorHue;
    adjFpsEnabled = fpsEnabled;
    adjFpsLimitMicros = fpsLimitMicros;
    parameterChanged();
}

// These defaults have to agree with the values hasSizingChanges tests against, or a reset element
// would still count as changed. The other reset methods pair with their has... methods in the same
// way.
void ImgElement::resetSizing() {
    scale = 1.0;
    spacing = 0.0;
    adjRepeatV = 1.0;
    keepOriginalSize = false;
    lockSizing = false;
    parameterChanged();
}

void ImgElement::resetImageTransformations() {
    adjFlipX = adjFlipY = adjMirrorX = adjMirrorY = false;
    adjOffsetTop = adjOffsetBottom = 0.0f;
    parameterChanged();
}

void ImgElement::resetImageColorAdjustments() {
    adjContrast = adjBrightness = adjSaturation = 1.0f;
    adjHueShift = 0.0f;
    adjRecolor = false;
    adjRecolorHue = 0.0f;
    parameterChanged();
}

void ImgElement::resetFpsSettings() {
    adjFpsEnabled = false;
    adjFpsLimitMicros = -1.0;
    parameterChanged();
}

// With locked sizing the offsets enter getVerticalScale, so the repeat count is read before the
// change and restored after it. Raising the offset from 0 to 0.5 halves the relative picture size,
// and setRepeats doubles the scale in return. A count of 0 or NaN is not restored.
void ImgElement::setOffsetTop(const DeviceSegment& segment, float offset) {
    const double repeats = getRepeats(segment);
    adjOffsetTop = offset;
    parameterChanged();
    if (lockSizing && repeats > 0.0) setRepeats(segment, repeats);
}

void ImgElement::setOffsetBottom(const DeviceSegment& segment, float offset) {
    const double repeats = getRepeats(segment);
    adjOffsetBottom = offset;
    parameterChanged();
    if (lockSizing && repeats > 0.0) setRepeats(segment, repeats);
}

void ImgElement::setRepeatV(double value) { adjRepeatV = value; parameterChanged(); }
void ImgElement::setFlipX(bool value) { adjFlipX = value; parameterChanged(); }
void ImgElement::setFlipY(bool value) { adjFlipY = value; parameterChanged(); }
void ImgElement::setMirrorX(bool value) { adjMirrorX = value; parameterChanged(); }
void ImgElement::setMirrorY(bool value) { adjMirrorY = value; parameterChanged(); }
void ImgElement::setContrast(float value) { adjContrast = value; parameterChanged(); }
void ImgElement::setBrightness(float value) { adjBrightness = value; parameterChanged(); }
void ImgElement::setSaturation(float value) { adjSaturation = value; parameterChanged(); }
void ImgElement::setHueShift(float value) { adjHueShift = value; parameterChanged(); }
void ImgElement::setRecolor(bool value) { adjRecolor = value; parameterChanged(); }
void ImgElement::setRecolorHue(float value) { adjRecolorHue = value; parameterChanged(); }
void ImgElement::setFpsEnabled(bool value) { adjFpsEnabled = value; parameterChanged(); }
void ImgElement::setFpsLimitMicros(double value) { adjFpsLimitMicros = value; parameterChanged(); }

bool ImgElement::hasSizingChanges() const {
    return scale != 1.0 || spacing != 0.0 || lockSizing || adjRepeatV != 1.0 || keepOriginalSize;
}

bool ImgElement::hasTransformations() const {
    return adjFlipX || adjFlipY || adjMirrorX || adjMirrorY || adjOffsetTop != 0.0f || adjOffsetBottom != 0.0f;
}

bool ImgElement::hasColorAdjustments() const {
    return adjContrast != 1.0f || adjBrightness != 1.0f || adjSaturation != 1.0f || adjHueShift != 0.0f ||
        adjRecolor || adjRecolorHue != 0.0f;
}

// A limit of -1 stands for no limit set, the value resetFpsSettings restores.
bool ImgElement::hasFpsOverride() const { return adjFpsEnabled || adjFpsLimitMicros != -1.0; }

bool ImgElement::hasImageChanges() const { return hasTransformations() || hasColorAdjustments(); }

// Share of the lane height left to the picture: offsets of 0.25 and 0.25 give 0.5, and a negative
// offset of -0.5 gives 1.5. An exact 0 is replaced because getVerticalScale divides by the result.
double ImgElement::getImageRelSize() const {
    const double r = 1.0 - double(adjOffsetTop + adjOffsetBottom);
    return r == 0.0 ? 1e-6 : r;
}

int ImgElement::getDeviceRows(const DeviceSegment& segment) const {
    const int n = segment.resolution;
    // ZO2 hardware repeats the rows itself, so one copy is enough: 100 LEDs with adjRepeatV = 3
    // need 34 rows. Mirroring or offsets rule this out. The range test also sends a repeat count
    // of 0, a negative one or NaN to the full n.
    if (segment.hardware.isZo2Hardware() && !adjMirrorY && adjOffsetTop == 0.0f && adjOffsetBottom == 0.0f) {
        const double rows = std::ceil(double(n) / adjRepeatV);
        if (rows >= 0.0 && rows < double(n)) return int(rows);
    }
    return n;
}

glm::ivec2 ImgElement::pictureSize() const {
    // One by one pixel keeps the divisions by height defined while there is no picture.
    if (!image || image->empty()) return {1, 1};
    return {image->getWidth(), image->getHeight()};
}

void ImgElement::reloadTexture() {
    // Returns with textureReload still set, so the fetch is tried again once a buffer and a
    // context exist.
    if (!imageBuffer || !hasGlContext()) return;
    try {
        texture = imageBuffer->getTexture(imageId);
    } catch (const std::exception& e) {
        // Not asked again every frame: the placeholder stands in until setImage.
        texture.reset();
        textureReload = false;
        LW_LOG_EXC("No preview texture for image " + std::to_string(imageId), e);
        return;
    }
    // The preview takes the picture's own size, so the frame buffer has to be made again. An empty
    // result leaves textureReload set for another try.
    if (texture) {
        recreateFbo = true;
        renderPending = true;
        textureReload = false;
        fboSize = texture->getSize();
    }
}

// The flags make the copy build and paint its own preview rather than rely on the source's.
AbstractElementRef ImgElement::clone() const {
    auto copy = std::shared_ptr<ImgElement>(new ImgElement(*this));
    copy->templateFlag = false;
    copy->recreateFbo = true;
    copy->renderPending = true;
    return copy;
}

bool ImgElement::isSameAs(const AbstractElement& other) const {
    const auto* o = dynamic_cast<const ImgElement*>(&other);
    return o && sameParameters(*o);
}

// Compares the picture and how it looks. Scale, spacing, adjRepeatV and the fps settings are left
// out, so isSameAs accepts elements that differ in those; hasSameState adds further checks.
bool ImgElement::sameParameters(const ImgElement& o) const {
    return o.imageId == imageId && o.adjFlipX == adjFlipX && o.adjFlipY == adjFlipY && o.adjMirrorX == adjMirrorX &&
        o.adjMirrorY == adjMirrorY && o.adjOffsetTop == adjOffsetTop && o.adjOffsetBottom == adjOffsetBottom &&
        o.adjContrast == adjContrast && o.adjBrightness == adjBrightness && o.adjSaturation == adjSaturation &&
        o.adjHueShift == adjHueShift && o.adjRecolor == adjRecolor && o.adjRecolorHue == adjRecolorHue;
}

bool ImgElement::hasSameState(const AbstractElement& other) const {
    // The class is checked first, so the parameters compare without a further cast (the undo
    // history runs this over every element of the show at every step).
    if (!hasSameBaseState(other)) return false;
    const auto& o = static_cast<const ImgElement&>(other);
    // The picture compares by pointer, not by pixels, and the sizing by its committed values.
    return sameParameters(o) && keepOriginalSize == o.keepOriginalSize && adjRepeatV == o.adjRepeatV && adjFpsEnabled == o.adjFpsEnabled &&
           adjFpsLimitMicros == o.adjFpsLimitMicros && committedScale == o.committedScale &&
           committedSpacing == o.committedSpacing && committedLockSizing == o.committedLockSizing &&
           imageBuffer == o.imageBuffer && image == o.image && parametersChanged == o.parametersChanged;
}

bool ImgElement::isLockSizing() const { return lockSizing; }

// Each early return leaves renderPending set, so the painting stays due until a texture, a target
// and the shader are all at hand.
void ImgElement::refreshPreview() {
    if (!hasGlContext()) return;
    if (textureReload) reloadTexture();
    if (!texture) return;
    const platform::FboRef target = previewTarget();
    if (!target) return;
    platform::GlslProgRef prog = getAdjustmentShader();
    if (!prog) return;
    {
        utils::ScopedFboDraw scope(target);
        // Clamped while drawing, so that coordinates beyond the picture read its edge instead of
        // wrapping to the opposite side. GL_REPEAT is put back after the target is released.
        texture->setWrap(GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE);
        texture->bind(0);
        prog->uniform("iTexOrig", 0);
        prog->uniform("iFlipX", int(adjFlipX));
        prog->uniform("iFlipY", int(adjFlipY));
        prog->uniform("iMirrorX", int(adjMirrorX));
        prog->uniform("iMirrorY", int(adjMirrorY));
        // Texture coordinates run upward from the bottom, so a top offset of 0.25 puts the edge at
        // 0.75, while the bottom offset is used as it is.
        prog->uniform("iTexEdgeTop", 1.0f - adjOffsetTop);
        prog->uniform("iTexEdgeBottom", adjOffsetBottom);
        prog->uniform("iRepeatV", float(adjRepeatV));
        prog->uniform("iContrast", adjContrast);
        prog->uniform("iBrightness", adjBrightness);
        prog->uniform("iHueShift", adjHueShift);
        prog->uniform("iSaturation", adjSaturation);
        prog->uniform("iRecolor", int(adjRecolor));
        prog->uniform("iRecolorHue", adjRecolorHue);
        const glm::ivec2 size = target->getSize();
        PreviewPainter::shaderRect(prog, Rectf(0.0f, 0.0f, float(size.x), float(size.y)));
        texture->unbind(0);
    }
    renderPending = false;
    texture->setWrap(GL_REPEAT, GL_REPEAT);
}

void ImgElement::draw(const DeviceSegment& segment, const Rectf& laneRect, float offsetX, float alpha) {
    const Rectf r = getRect(laneRect, offsetX);
    if (!canDrawRealtime(segment)) {
        // ZO1 devices cannot show pictures: grey with a warning sign.
        drawPreviewArea(r, 1.0f, alpha, 1.0f);
        if (alertIcon) Draw::texture(alertIcon, Rectf(r.x1 + 3.0f, r.y2 - 16.0f, r.x1 + 17.0f, r.y2 - 3.0f));
        return;
    }
    if (isRealtimeDrawing(r, segment)) {
        drawRealtime(segment, r, alpha);
    } else {
        drawPreviewArea(r, 1.0f, alpha, 0.0f);
    }
    drawIcons(r, lockSizing, keepOriginalSize, adjFpsEnabled);
}

TextureRef ImgElement::getTexture() {
    if (!hasGlContext()) return {};
    if (textureReload) reloadTexture();
    if (texture) return sharedPreviewTexture();
    TextureRef placeholder = PlaceholderPicture::getTexture();
    // The placeholder has its own dimensions, and fboSize follows them until reloadTexture sets
    // the picture's size.
    if (placeholder) fboSize = placeholder->getSize();
    return placeholder;
}

std::string ImgElement::zoScript(const std::string& part) const {
    return "\n# INVALID ELEMENT - IMAGE REPLACED WITH BLACK COLOR \n" + std::to_string(startTime) + "ms: setrgb " +
        part + " 0ms > 0,0,0 \n";
}

bool ImgElement::canDrawRealtime(const DeviceSegment& segment) const {
    return segment.hardware.hwType != DeviceHardware::HW_ZO1;
}

// Columns of one repetition. Locked or original sizing uses the picture's own width; otherwise the
// width follows the LED count in proportion: a 200 x 100 picture on 50 LEDs gives 100 columns, and
// adjRepeatV = 2 makes it 50 because each copy is half as high.
double ImgElement::getPatternWidth(const DeviceSegment& segment) const {
    const glm::ivec2 size = pictureSize();
    if (lockSizing || keepOriginalSize) return double(size.x);
    return getImageRelSize() * double(segment.resolution) * (double(size.x) / double(size.y)) / adjRepeatV;
}

double ImgElement::getVerticalScale(const DeviceSegment& segment) const {
    // A lane without LEDs has no rows to spread the picture over.
    if (!lockSizing || segment.resolution < 1) return 1.0;
    // Makes up for the fixed pattern width under locked sizing: a picture of 100 rows on 50 LEDs
    // gives 2, and 4 when the offsets leave it half the height.
    return double(pictureSize().y) / double(segment.resolution) / getImageRelSize();
}

// With locked sizing the repeat count measured on the old segment is carried to the new one. With
// the original size kept, the number of stacked copies is worked out again from the new LED count.
void ImgElement::onDeviceSegmentChanged(const DeviceSegment& oldSegment, const DeviceSegment& newSegment) {
    if (oldSegment == newSegment) return;
    if (lockSizing) setRepeats(newSegment, getRepeats(oldSegment));
    if (keepOriginalSize) {
        adjRepeatV = getHeightRatio(newSegment);
        parameterChanged();
    }
    rebuildRequested = true;
}

// Copies needed to fill the lane at the picture's own height: 100 LEDs over 50 rows give 2.
// Vertical mirroring puts two images into each copy, so the count is halved to 1.
double ImgElement::getHeightRatio(const DeviceSegment& segment) const {
    const double ratio = double(segment.resolution) / double(pictureSize().y);
    return adjMirrorY ? ratio / 2.0 : ratio;
}

int ImgElement::getColumnCount(const DeviceSegment& segment) const {
    const double width = std::floor(getPatternWidth(segment));
    // NaN and infinities (a repeat count of 0) must not reach the int conversion.
    if (!(width >= 1.0)) return 1;
    // The upper bound also catches infinity, which ends as maxTextureSize columns. A width of
    // 100.7 becomes 100.
    return int(std::min(width, double(std::max(1, maxTextureSize))));
}

// Fits a whole number of columns, gaps included, into the duration: 1000 ms with 2.5 repeats of
// 100 columns and a spacing of 20 gives 300 columns of about 3333 µs. A result of 0 or a
// non-finite one counts as a single column, which then lasts the whole duration.
double ImgElement::getOutMicroS(const DeviceSegment& segment) const {
    const double duration = double(getDuration()) * 1000.0;
    double columns = std::floor(getRepeats(segment) * (double(getColumnCount(segment)) + spacing));
    if (columns == 0.0 || !std::isfinite(columns)) columns = 1.0;
    return duration / columns;
}

int ImgElement::getColumnsPer300ms(const DeviceSegment& segment) const {
    const float micros = float(getUnlimitedScaleMicroS(segment));
    // Written as a negation so that NaN also ends here, along with zero and negative times.
    if (!(micros > 0.0f)) return 0;
    const float columns = 300000.0f / micros;
    // Stops before the conversion, since a float at or above this bound does not fit an int. At
    // 1000 µs per column the result is 300.
    if (!(columns < float(INT_MAX))) return INT_MAX;
    return int(columns);
}

// Solves for the scale that yields the wanted repeats. With 1000 ms, 5 repeats, a width of 100 and
// no spacing, a column lasts 2000 µs; a scaleOne of 1000 and a vertical scale of 1 then make the
// scale 2. Templates keep their scale unless templateOverride is set.
void ImgElement::setRepeats(const DeviceSegment& segment, double repeats) {
    if (templateFlag && !templateOverride) return;
    const double duration = double(getDuration()) * 1000.0;
    const double columnMicroS = duration / repeats / (getPatternWidth(segment) + spacing);
    const double newScale = columnMicroS / segment.hardware.scaleOne * getVerticalScale(segment);
    // std::clamp would pass NaN through into the scale. Infinity, as from 0 repeats, is allowed on
    // and ends at 10000.
    if (std::isnan(newScale)) return;
    assignState(scale, std::clamp(newScale, 0.001, 10000.0));
}

// Unlocked width is divided by adjRepeatV and locked width is not, so a stacked picture needs a
// new scale. A 200 x 100 picture on 50 LEDs with adjRepeatV = 2 goes from 50 columns to 200 at a
// vertical scale of 2, which halves the scale needed for the same repeats.
void ImgElement::setLockSizing(bool lock, const DeviceSegment& segment) {
    // The repeat count survives the switch by itself only for an unstacked picture.
    const double repeats = getRepeats(segment);
    assignState(lockSizing, lock);
    if (adjRepeatV != 1.0) setRepeats(segment, repeats);
}

// Changes the flag alone and leaves adjRepeatV untouched; the form with a segment also works out
// the copies that fill the lane. Switching off restores no earlier repeat count in either form.
void ImgElement::setKeepOrigSize(bool keep) {
    keepOriginalSize = keep;
    parameterChanged();
}

void ImgElement::setKeepOrigSize(bool keep, const DeviceSegment& segment) {
    if (keep) adjRepeatV = getHeightRatio(segment);
    keepOriginalSize = keep;
    parameterChanged();
}

glm::ivec2 ImgElement::getTextureSize() { return pictureSize(); }

// Takes over each value that differs from its committed copy and reports them together, with one
// notification however many changed. The copies are up to date before the listeners run, so they
// see a settled element.
bool ImgElement::commitChanges() {
    bool changed = false;
    if (startTime != committedStartTime) { committedStartTime = startTime; changed = true; }
    if (endTime != committedEndTime) { committedEndTime = endTime; changed = true; }
    if (scale != committedScale) { committedScale = scale; changed = true; }
    if (spacing != committedSpacing) { committedSpacing = spacing; changed = true; }
    if (lockSizing != committedLockSizing) { committedLockSizing = lockSizing; changed = true; }
    if (parametersChanged) {
        parametersChanged = false;
        changed = true;
    }
    if (!changed) return false;
    stateChanged();
    // A crossfade beside the picture re-renders through these.
    notifyListeners();
    return true;
}

bool ImgElement::isFpsLimitEnabled() const { return adjFpsEnabled; }

double ImgElement::getFpsLimitMicros() const { return adjFpsLimitMicros; }


// ---- the export pattern ----

namespace {

using platform::PixelArea;
using platform::ResampleFilter;
using platform::Surface8u;

// Small pictures keep hard pixel edges; larger ones are smoothed.
ResampleFilter pictureFilter(int pictureHeight) {
    return pictureHeight <= 40 ? ResampleFilter::Box : ResampleFilter::Triangle;
}

// The stored picture may carry (premultiplied) alpha; patterns are plain RGB.
Surface8u rgbCopy(const Surface8u& picture) { return picture.hasAlpha() ? platform::toRgb(picture) : picture; }

Surface8u bottomRows(const Surface8u& surface, int rows) {
    // Row 0 is the top, so the copy starts at height minus rows: 30 rows of a 50-row surface are
    // rows 20 to 49. Callers make sure that rows does not exceed the height.
    Surface8u out(surface.getWidth(), rows, false);
    platform::copyArea(surface, PixelArea(0, surface.getHeight() - rows, surface.getWidth(), surface.getHeight()),
                       out, 0, 0);
    return out;
}

} // namespace

// The order matters: the picture is fitted and stacked, then flipped or mirrored, then moved
// between the offset bands, and brought to the LED count only after that. Without LEDs the surface
// is empty.
platform::Surface8u ImgElement::renderPattern(const DeviceSegment& segment) const {
    const int n = segment.resolution;
    if (n < 1) return {};
    const int columns = getColumnCount(segment);
    // Without a picture the element is dark rather than failing the whole export.
    if (!image || image->empty()) return Surface8u(columns, n, false);

    auto [surface, finalResize] = scaleToDevice(segment);
    applyTransformations(surface);
    applyVerticalSpacing(surface);
    // Skipped when scaleToDevice already made device rows, which may be fewer than n and have to
    // stay so.
    if (finalResize) surface = platform::resample(surface, columns, n, pictureFilter(image->getHeight()));
    // Comes last, so the colours are worked out on the final pixels, black rows included.
    if (hasColorAdjustments()) applyColorAdjustments(surface);
    return surface;
}

// Prepares the rows the later steps work on. The second value tells renderPattern whether they
// still have to be resampled to columns x n; it is false where ZO2 hardware does the stacking.
std::pair<platform::Surface8u, bool> ImgElement::scaleToDevice(const DeviceSegment& segment) const {
    const Surface8u picture = rgbCopy(*image);
    const int n = segment.resolution;
    const int h = picture.getHeight();
    const int columns = getColumnCount(segment);
    const ResampleFilter filter = pictureFilter(h);
    const bool special = adjMirrorY || adjOffsetTop != 0.0f || adjOffsetBottom != 0.0f;
    const bool zo2Repeat = segment.hardware.isZo2Hardware() && !special;
    // A repeat count of 0 or less (or not a number) would make no rows at all.
    const double repeatV = adjRepeatV > 0.0 && std::isfinite(adjRepeatV) ? adjRepeatV : 1.0;

    if (keepOriginalSize && zo2Repeat) {
        // The device stacks the picture itself; only what fits on the LEDs is kept.
        if (n < h) return {bottomRows(picture, n), false};
        return {picture, false};
    }
    // Returned at its own size, so the picture is resampled to the device once, after the
    // transformations.
    if (repeatV == 1.0) return {picture, true};
    if (zo2Repeat) {
        // Agrees with getDeviceRows: 100 LEDs and a repeat count of 3 give 34 rows. A count of 0.5
        // gives 200 rows, of which the lower 100 are kept.
        const int rows = int(std::ceil(double(n) / repeatV));
        Surface8u one = platform::resample(picture, columns, rows, ResampleFilter::Triangle);
        if (n < rows) return {bottomRows(one, n), false};
        return {one, false};
    }
    // Copies stacked upward from the bottom edge, the last one cut at the top.
    const Surface8u fitted = platform::resample(picture, columns, n, filter);
    // With 50 LEDs and a repeat count of 2.5 the stack has 125 rows and takes 3 copies, starting
    // at rows 75, 25 and -25. renderPattern later squeezes the stack to 50 rows.
    const int stackRows = std::max(1, int(std::floor(repeatV * double(n))));
    Surface8u stack(columns, stackRows, false);
    const int copies = int(std::ceil(repeatV));
    for (int i = 1; i <= copies; ++i)
        platform::copyArea(fitted, PixelArea(0, 0, columns, n), stack, 0, stackRows - i * n);
    return {stack, true};
}

// Flips work in place. Mirroring lays the picture and its reflections out on a canvas of double
// size and shrinks that back, so the surface keeps its dimensions.
void ImgElement::applyTransformations(platform::Surface8u& surface) const {
    if (!adjMirrorX && !adjMirrorY) {
        if (adjFlipY) platform::flipVertical(surface);
        if (adjFlipX) platform::flipHorizontal(surface);
        return;
    }
    const int w = surface.getWidth();
    const int h = surface.getHeight();
    const PixelArea whole(0, 0, w, h);
    Surface8u canvas(adjMirrorX ? 2 * w : w, adjMirrorY ? 2 * h : h, false);
    if (adjFlipY) platform::flipVertical(surface);
    if (adjFlipX) platform::flipHorizontal(surface);
    platform::copyArea(surface, whole, canvas, 0, 0);
    // From here on the flips add up on the same surface, so each copy depends on those before it
    // and the blocks cannot be reordered.
    if (adjMirrorX) {
        platform::flipHorizontal(surface);
        platform::copyArea(surface, whole, canvas, w, 0);
    }
    if (adjMirrorY) {
        platform::flipVertical(surface);
        // With both mirrors on, the surface is already reversed left to right at this point and
        // belongs below the right half.
        platform::copyArea(surface, whole, canvas, adjMirrorX ? w : 0, h);
    }
    if (adjMirrorX && adjMirrorY) {
        // Undoes the left-right reversal and leaves only the vertical one, as the lower left
        // quarter needs.
        platform::flipHorizontal(surface);
        platform::copyArea(surface, whole, canvas, 0, h);
    }
    surface = platform::resample(canvas, w, h, ResampleFilter::Triangle);
}

// Moves the picture between two bands, filled by stretching its first and last row. With 100 rows,
// a top offset of 0.25 and a bottom offset of 0.5, the bands take 25 and 50 rows and the picture
// is squeezed into rows 25 to 49.
void ImgElement::applyVerticalSpacing(platform::Surface8u& surface) const {
    LW_LOG_I("Apply vertical streching");
    if (adjOffsetTop == 0.0f && adjOffsetBottom == 0.0f) return;
    const int w = surface.getWidth();
    const int d = surface.getHeight();
    const float top = adjOffsetTop;
    const float bottom = adjOffsetBottom;
    // Rows no band covers (offsets adding up to 1 or more) stay black.
    Surface8u spaced(w, d, false);
    const int g = int(std::floor(top * float(d)));
    const int b = int(std::floor(bottom * float(d)));
    const float rel = 1.0f - top - bottom;
    if (top > 0.0f) {
        LW_LOG_I("adjOffsetTop > 0.f");
        platform::resample(surface, PixelArea(0, 0, w, 1), spaced, PixelArea(0, 0, w, g), ResampleFilter::Box);
    }
    if (bottom > 0.0f) {
        LW_LOG_I("adjOffsetBottom > 0.f");
        platform::resample(surface, PixelArea(0, d - 1, w, d), spaced, PixelArea(0, d - b, w, d),
                           ResampleFilter::Box);
    }
    if (rel > 0.0f) {
        LW_LOG_I("imageRelSize > 0.f");
        // Negative offsets cut into the picture: only the rows that stay visible are spread.
        const int s0 = g < 0 ? int(std::floor((-top / rel) * float(d))) : 0;
        // A bottom offset of -0.5 over 100 rows makes rel 1.5 and s1 = 66, so rows 0 to 65 fill
        // the whole height. A top offset of -0.5 likewise starts reading at row 33.
        const int s1 = b < 0 ? int(std::floor(float(d) * (1.0f - top) / rel)) : d;
        platform::resample(surface, PixelArea(0, s0, w, s1), spaced,
                           PixelArea(0, std::max(g, 0), w, d - std::max(b, 0)), ResampleFilter::Box);
    }
    surface = std::move(spaced);
}

void ImgElement::applyColorAdjustments(platform::Surface8u& surface) const {
    // Keeps middle grey fixed while contrast spreads the rest: at contrast 2 the offset is -0.5,
    // so 0.5 stays 0.5, 0.75 becomes 1 and 0.25 becomes 0.
    const float offset = 0.5f - 0.5f * adjContrast;
    // The stored hue is a fraction of the circle and HSLuv takes degrees: 0.5 becomes 180.
    const double recolorHue = double(adjRecolorHue) * 360.0;
    for (int y = 0; y < surface.getHeight(); ++y) {
        for (int x = 0; x < surface.getWidth(); ++x) {
            uint8_t* p = surface.pixel(x, y);
            float hue = 0.0f, sat = 0.0f, val = 0.0f;
            utils::rgbToHsv(float(p[0]) / 255.0f, float(p[1]) / 255.0f, float(p[2]) / 255.0f, hue, sat, val);
            // A hue of 0.9 shifted by 0.3 wraps from 1.2 to 0.2, and 0.1 shifted by -0.3 wraps to
            // 0.8.
            hue += adjHueShift;
            // Wrapped into [0, 1): the conversion back mistakes negative hues.
            hue -= std::floor(hue);
            Color c = utils::hsvToRgb(hue, sat * adjSaturation, val);
            // Replaces the hue but keeps the HSLuv saturation and lightness, so light and dark
            // parts of the picture remain distinct. It works on the colour after the hue shift and
            // saturation change.
            if (adjRecolor) {
                double lh = 0.0, ls = 0.0, ll = 0.0, r = 0.0, g = 0.0, b = 0.0;
                utils::rgbToHsluv(c.r, c.g, c.b, lh, ls, ll);
                utils::hsluvToRgb(recolorHue, ls, ll, r, g, b);
                c = Color(float(r), float(g), float(b));
            }
            // Brightness scales before contrast is applied, so the fixed middle grey refers to the
            // brightened value.
            for (int i = 0; i < 3; ++i) p[i] = patternByte(adjContrast * (adjBrightness * c[i]) + offset);
        }
    }
}

// Has to cover each value refreshPreview hands to the shader, plus the source texture and the
// size, or elements that look different would get equal keys. A new uniform there needs an entry
// here. Scale and spacing do not enter the painting and are left out.
bool ImgElement::previewKey(PreviewKey& key) const {
    // Without the store's picture the placeholder picture stands in; nothing to share.
    if (!texture) return false;
    key.kind = type;
    key.size = fboSize;
    key.source = texture.get();
    key.add(float(adjFlipX)).add(float(adjFlipY)).add(float(adjMirrorX)).add(float(adjMirrorY));
    key.add(adjOffsetTop).add(adjOffsetBottom).add(float(adjRepeatV));
    key.add(adjContrast).add(adjBrightness).add(adjHueShift).add(adjSaturation);
    key.add(float(adjRecolor)).add(adjRecolorHue);
    return true;
}

void ImgElement::placeholderColors(Color& left, Color& right) const { left = right = Color(0.25f); }

} // namespace gm
