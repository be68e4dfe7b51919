#pragma once
// The stored settings of an image element: what its project record holds, apart from the
// common type and times, with the rules for leaving out defaults and reading them back.
#include "platform/JsonTree.h"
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
};

} // namespace gm
