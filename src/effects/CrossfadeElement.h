#pragma once
// The transition between the element that ends where the crossfade starts and the one that
// starts where it ends: the outgoing look fades out while the incoming one fades in. It has
// no look of its own; Track binds it to its neighbours through checkNeighbors.
//
// The blend is composed on the CPU (PatternCanvas), so renderPattern and the export run
// without OpenGL, on clones and on worker threads. prepareExport (main thread, like the
// rest of the export preparation) keeps the export for the segment, which clones share; the
// preview frame buffer receives the same columns for the lane's own segment.
#include <memory>
#include <string>
#include <vector>

#include "model/AbstractElement.h"
#include "model/DeviceSegment.h"
#include "model/ElementData.h"

namespace gm {

class PatternCanvas;

class CrossfadeElement : public AbstractElement {
public:
    CrossfadeElement();
    explicit CrossfadeElement(float limit);
    CrossfadeElement(const CrossfadeElement& other);
    ~CrossfadeElement() override;

    static std::shared_ptr<CrossfadeElement> getDefault();

    AbstractElementRef clone() const override;
    void prepareExport(const DeviceSegment& segment) override;
    // The export of the last prepareExport; before the first one it is made for the segment.
    ElementDataRef getExportData(const DeviceSegment& segment) const override;
    bool isSameAs(const AbstractElement& other) const override;
    using AbstractElement::isSameAs;
    void refreshPreview() override;
    void draw(const DeviceSegment& segment, const Rectf& laneRect, float offsetX, float alpha) override;
    TextureRef getTexture() override;
    TextureRef getTextureForMerge(bool forExport) override;
    // The blended columns at the export size for the segment (the export's surface).
    platform::Surface8u renderPattern(const DeviceSegment& segment) const override;
    std::string zoScript(const std::string& part) const override;
    double getPatternWidth(const DeviceSegment& segment) const override;
    double getUnlimitedScaleMicroS(const DeviceSegment& segment) const override;
    double getScaleMicroSForMerge(const DeviceSegment& segment, bool forExport) const override;
    double getScaleMicroS(const DeviceSegment& segment) const override;
    double getRepeatsForDuration(const DeviceSegment& segment, int durationMs) const override;
    double getRepeats(const DeviceSegment& segment) const override;
    bool commitChanges() override;
    bool isFpsLimitEnabled() const override;
    void checkNeighbors(const std::vector<AbstractElementRef>& laneElements) override;
    bool linksToTouchingOnly() const override { return true; }
    void dropRenderState() override;
    // The limits besides the base values; the neighbours are linked anew wherever it lies.
    bool hasSameState(const AbstractElement& other) const override;

    void setHardLimit(double limit) { assignState(hardLimit, limit); }
    double getHardLimit() const { return hardLimit; }
    const AbstractElementRef& getPrevElement() const { return prevElement; }
    const AbstractElementRef& getNextElement() const { return nextElement; }
    const DeviceSegment& getDeviceSegment() const { return deviceSegment; }

    // Column time (µs) and size of the blend for a segment.
    struct Scale {
        double columnMicroS = 0.0;
        int width = 1;
        int height = 0;
    };
    Scale updateScale(const DeviceSegment& segment) const;

    // Solid and gradient neighbours offer colours; every other kind offers a pattern.
    static bool isColourElement(const AbstractElement& element);

private:
    void init();
    Color backgroundColour() const;
    Color fadeColour() const;
    // The blend of the neighbours, width x height, for the segment.
    platform::Surface8u renderCrossfade(int width, int height, const DeviceSegment& segment, bool smooth) const;
    void drawNeighbourPattern(PatternCanvas& canvas, const AbstractElement& neighbour, bool previous, double fade,
                              const DeviceSegment& segment, bool smooth) const;
    ElementDataRef makeExportData(const DeviceSegment& segment) const;
    void updatePreviewSize();
    void drawNeighbourOnTimeline(AbstractElement& neighbour, bool previous, double fade, const Rectf& rect,
                                 const Rectf& laneRect, float offsetX, float grayscale, float alpha);

    double hardLimit = 5000.0;
    double scaleMicroS = 1000.0;
    double committedHardLimit = 5000.0;
    DeviceSegment deviceSegment;
    AbstractElementRef prevElement;
    AbstractElementRef nextElement;
    // The export's columns as a texture, made from exportData when a merge asks for it.
    TextureRef exportTexture;
    ElementDataRef exportData;
    DeviceSegment exportSegment;
    // The neighbours' listeners reach the crossfade through this; it dies with the crossfade,
    // so a neighbour that outlives it (or a clone of one) calls nothing.
    std::shared_ptr<CrossfadeElement*> self;
};

} // namespace gm
