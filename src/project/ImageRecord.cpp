/*
 * Carries an image element's settings between the live element and its stored record. fromElement
 * takes a snapshot of the element, sameAs compares two snapshots, and both addTo forms write one
 * through a single list of members; reading goes through the read template in the header. A
 * setting therefore appears in the struct, fromElement, sameAs, addTo and read, and a new one has
 * to be added to each of them or it gets lost on the way.
 */
#include "project/ImageRecord.h"

#include <type_traits>

#include "effects/ImgElement.h"
#include "project/DocumentFields.h"

using platform::JsonTree;

namespace gm {

namespace {

// NaN never equals its default, so it is written and the element reads back what it had.
template <typename T>
void addIfDifferent(RecordSink& record, const char* key, T value, T defaultValue) {
    // Both arguments share one T, so the default must be spelled in the field's own type: 1.0 for
    // the double repeatV, 1.0f for the float brightness.
    if (value == defaultValue)
        return;
    if constexpr (std::is_same_v<T, bool>)
        record.addBool(key, value);
    else
        record.addReal(key, double(value));
}

} // namespace

ImageRecord ImageRecord::fromElement(const ImgElement& img) {
    ImageRecord image;
    image.id = img.getImageId();
    image.scale = img.getScale();
    image.spacing = img.getSpacing();
    image.lockSizing = img.getLockSizing();
    image.flipX = img.getFlipX();
    image.flipY = img.getFlipY();
    image.mirrorX = img.getMirrorX();
    image.mirrorY = img.getMirrorY();
    image.offsetTop = img.getOffsetTop();
    image.offsetBottom = img.getOffsetBottom();
    image.keepOriginalSize = img.getKeepOriginalSize();
    image.repeatV = img.getRepeatV();
    image.brightness = img.getBrightness();
    image.contrast = img.getContrast();
    image.saturation = img.getSaturation();
    image.hueShift = img.getHueShift();
    image.recolor = img.getRecolor();
    image.recolorHue = img.getRecolorHue();
    image.fpsEnabled = img.isFpsLimitEnabled();
    image.fpsLimitMicros = img.getFpsLimitMicros();
    return image;
}

// Fields are compared one by one; a field missing here would let two records that write different
// text count as equal.
bool ImageRecord::sameAs(const ImageRecord& o) const {
    return id == o.id && scale == o.scale && spacing == o.spacing && lockSizing == o.lockSizing && flipX == o.flipX &&
           flipY == o.flipY && mirrorX == o.mirrorX && mirrorY == o.mirrorY && offsetTop == o.offsetTop &&
           offsetBottom == o.offsetBottom && keepOriginalSize == o.keepOriginalSize && repeatV == o.repeatV &&
           brightness == o.brightness && contrast == o.contrast && saturation == o.saturation &&
           hueShift == o.hueShift && recolor == o.recolor && recolorHue == o.recolorHue &&
           fpsEnabled == o.fpsEnabled && fpsLimitMicros == o.fpsLimitMicros;
}

void ImageRecord::addTo(JsonTree& record) const {
    JsonRecordSink sink(record);
    addTo(sink);
}

// The four leading members are written even at their defaults because read requires them. The
// defaults given here must match those in read, since an omitted key comes back as read's default:
// contrast 1.0 is left out and returns as 1.0, while 1.25 is written.
void ImageRecord::addTo(RecordSink& record) const {
    record.addInt("id", id);
    record.addReal("scale", scale);
    record.addReal("spacing", spacing);
    record.addBool("lockSizing", lockSizing);
    addIfDifferent(record, "adjFlipX", flipX, false);
    addIfDifferent(record, "adjFlipY", flipY, false);
    addIfDifferent(record, "adjMirrorX", mirrorX, false);
    addIfDifferent(record, "adjMirrorY", mirrorY, false);
    addIfDifferent(record, "adjOffsetTop", offsetTop, 0.0f);
    addIfDifferent(record, "adjOffsetBottom", offsetBottom, 0.0f);
    addIfDifferent(record, "keepOriginalSize", keepOriginalSize, false);
    addIfDifferent(record, "adjRepeatV", repeatV, 1.0);
    addIfDifferent(record, "adjBrightness", brightness, 1.0f);
    addIfDifferent(record, "adjContrast", contrast, 1.0f);
    addIfDifferent(record, "adjSaturation", saturation, 1.0f);
    addIfDifferent(record, "adjHueShift", hueShift, 0.0f);
    addIfDifferent(record, "adjRecolor", recolor, false);
    addIfDifferent(record, "adjRecolorHue", recolorHue, 0.0f);
    addIfDifferent(record, "adjFpsEnabled", fpsEnabled, false);
    // Written independently of fpsEnabled, so a limit that is set but switched off survives
    // saving.
    addIfDifferent(record, "adjFpsLimitMicros", fpsLimitMicros, -1.0);
}

ImageRecord ImageRecord::read(const JsonTree& record, const std::string& where) {
    return read(doc::TreeFields(record, where));
}

} // namespace gm
