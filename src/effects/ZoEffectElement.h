#pragma once
// What the ZO effect kinds (solid, gradient, flash, rainbow, dots, pulse) share: their start
// state, the run-long default element, cloning, the preview texture kept up to date and the
// column time arithmetic. Derived is the kind itself (CRTP), so getDefault and clone hand back
// the kind and the kinds keep their own non-virtual names.
#include <algorithm>
#include <memory>

#include "model/AbstractElement.h"
#include "model/DeviceSegment.h"
#include "platform/GlFbo.h"

namespace gm {

template <class Derived>
class ZoEffectElement : public AbstractElement {
public:
    // The element shared by the library tile and the option panel for the whole run.
    static std::shared_ptr<Derived> getDefault() {
        static const std::shared_ptr<Derived> instance = std::make_shared<Derived>();
        return instance;
    }

    AbstractElementRef clone() const override {
        auto copy = std::make_shared<Derived>(static_cast<const Derived&>(*this));
        copy->recreateFbo = true;
        copy->templateFlag = false;
        // Copies held by the undo history then keep the look's preview for a restore, even
        // when the copy is made before anything was drawn.
        copy->currentPreview();
        return copy;
    }

    // isSameAs compares every parameter of these kinds; with the class checked first, the
    // kind's parameters compare without a further cast (the undo history runs this over
    // every element of the show at every step).
    bool hasSameState(const AbstractElement& other) const override {
        return hasSameBaseState(other) &&
               static_cast<const Derived&>(*this).sameParameters(static_cast<const Derived&>(other));
    }
    // The shared preview of the element's look, painted when the look is new to the cache.
    TextureRef getTexture() override {
        if (!hasGlContext()) return {};
        return sharedPreviewTexture();
    }

protected:
    // previewColumns: the width of the preview frame buffer (200 high). An effect is no
    // template, and its frame buffer is made on first use.
    ZoEffectElement(ElementType kind, int previewColumns) {
        type = kind;
        keepStateVersion();
        fboSize = {previewColumns, 200};
        templateFlag = false;
        recreateFbo = true;
    }

    static Color defaultColor() { return Color(0.0f, 0.67f, 1.0f); }

    // Stores and returns the scale that gives columns of columnMicroS on this segment; a
    // segment without a column time keeps the stored scale.
    double columnScaleFor(const DeviceSegment& segment, double columnMicroS) const {
        if (segment.hardware.scaleOne > 0.0) {
            const double stored = segment.hardware.timeToColumns(columnMicroS, 1.0);
            if (!(scale == stored)) stateChanged();
            scale = stored;
        }
        return scale;
    }

    // The period (ms) that fits the duration the given number of times, within [10, 60000].
    int periodForRepeats(double repeats) const {
        return int(std::min(60000.0, std::max(10.0, double(getDuration()) / repeats)));
    }

    // Copies value into committed; true when they differed.
    template <class T>
    static bool commitValue(T& committed, const T& value) {
        if (value != committed) {
            committed = value;
            return true;
        }
        return false;
    }

    bool commitTimes() {
        const bool startChanged = commitValue(committedStartTime, startTime);
        const bool endChanged = commitValue(committedEndTime, endTime);
        if (startChanged || endChanged) stateChanged();
        return startChanged || endChanged;
    }
};

} // namespace gm
