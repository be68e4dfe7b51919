#pragma once
// The stored settings of an image element: what its project record holds, apart from the
// common type and times, with the rules for leaving out defaults and reading them back.
#include "platform/JsonTree.h"
#include "project/DocumentFields.h"
#include "project/RecordSink.h"

namespace gm {

class ImgElement;

struct ImageRecord {
    int id = 0; // picture id in the image store when saved
    double scale = 1.0;
    double spacing = 0.0;
    bool lockSizing = false;
    bool flipX = false;
    bool flipY = false;
    bool mirrorX = false;
    bool mirrorY = false;
    float offsetTop = 0.0f;
    float offsetBottom = 0.0f;
    bool keepOriginalSize = false;
    double repeatV = 1.0;
    float brightness = 1.0f;
    float contrast = 1.0f;
    float saturation = 1.0f;
    float hueShift = 0.0f;
    bool recolor = false;
    float recolorHue = 0.0f;
    bool fpsEnabled = false;
    double fpsLimitMicros = -1.0;

    static ImageRecord fromElement(const ImgElement& element);
    // Every field exactly equal (a NaN never is): both write the same record.
    bool sameAs(const ImageRecord& other) const;

    // Adds "id", "scale", "spacing", "lockSizing", then each adjustment that differs from its
    // default (NaN counts as different).
    void addTo(RecordSink& record) const;
    void addTo(platform::JsonTree& record) const;
    // "id", "scale", "spacing" and "lockSizing" are required, the adjustments optional.
    // "spacing" and "adjRepeatV" pass through single precision, as the element keeps them.
    static ImageRecord read(const platform::JsonTree& record, const std::string& where);
    // The same through either reader of records (doc::TreeFields, doc::PlainFields).
    template <class Fields>
    static ImageRecord read(const Fields& fields);
};

template <class Fields>
ImageRecord ImageRecord::read(const Fields& f) {
    ImageRecord r;
    r.id = f.requiredInt("id");
    r.scale = f.requiredDouble("scale");
    r.spacing = f.requiredFloat("spacing");
    r.lockSizing = f.requiredBool("lockSizing");
    r.keepOriginalSize = f.optionalBool("keepOriginalSize", false);
    r.repeatV = f.optionalFloat("adjRepeatV", 1.0f);
    r.flipX = f.optionalBool("adjFlipX", false);
    r.flipY = f.optionalBool("adjFlipY", false);
    r.mirrorX = f.optionalBool("adjMirrorX", false);
    r.mirrorY = f.optionalBool("adjMirrorY", false);
    r.offsetTop = f.optionalFloat("adjOffsetTop", 0.0f);
    r.offsetBottom = f.optionalFloat("adjOffsetBottom", 0.0f);
    r.brightness = f.optionalFloat("adjBrightness", 1.0f);
    r.contrast = f.optionalFloat("adjContrast", 1.0f);
    r.saturation = f.optionalFloat("adjSaturation", 1.0f);
    r.hueShift = f.optionalFloat("adjHueShift", 0.0f);
    r.recolor = f.optionalBool("adjRecolor", false);
    r.recolorHue = f.optionalFloat("adjRecolorHue", 0.0f);
    r.fpsEnabled = f.optionalBool("adjFpsEnabled", false);
    r.fpsLimitMicros = f.optionalDouble("adjFpsLimitMicros", -1.0);
    return r;
}

} // namespace gm
