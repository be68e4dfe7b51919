#pragma once
// Several lanes shown as one element: each lane's element of the slice, placed in time, in
// its own band of LED rows (the first lane on top). The lane merge makes one per slice.
//
// The texture holds one repetition cycle of the children where one exists, else the whole
// slice. Composition runs on the CPU (PatternCanvas): prepareExport keeps the columns as the
// export surface, which clones share, so the export runs on any thread; the preview frame
// buffer (main thread, GL) receives the same columns.
#include <memory>
#include <string>
#include <vector>

#include "effects/GroupLayer.h"
#include "effects/GroupLayerList.h"
#include "model/AbstractElement.h"

namespace gm {

class GroupedElement;
using GroupedElementRef = std::shared_ptr<GroupedElement>;

class GroupedElement : public AbstractElement {
public:
    GroupedElement(const std::vector<GroupLayer>& layers, int startMs, int endMs, bool forExport);
    ~GroupedElement() override;

    // Grouped elements over the list's time range, in time order: one, or pieces no wider
    // than maxTextureSize. Throws std::runtime_error when the range is not set.
    static std::vector<GroupedElementRef> create(const GroupLayerList& list, bool forExport);

    AbstractElementRef clone() const override;
    void dropRenderState() override;
    void prepareExport(const DeviceSegment& segment) override;
    void refreshPreview() override;
    TextureRef getTexture() override;
    // The export surface; before the first prepareExport the layers composed now.
    platform::Surface8u renderPattern(const DeviceSegment& segment) const override;
    std::string zoScript(const std::string& part) const override;
    bool canDrawRealtime(const DeviceSegment& segment) const override;
    double getPatternWidth(const DeviceSegment& segment) const override;
    double getOutMicroS(const DeviceSegment& segment) const override;
    double getEffectivePatternWidth(const DeviceSegment& segment) const override;
    double getEffectiveSpacing(const DeviceSegment& segment) const override;
    double getUnlimitedScaleMicroS(const DeviceSegment& segment) const override;
    double getScaleMicroS(const DeviceSegment& segment) const override;
    bool commitChanges() override;
    bool isFpsLimitEnabled() const override;
    // The layers (their segments and the very same child elements) and the layout; the
    // export surface is made from those, so it is left out.
    bool hasSameState(const AbstractElement& other) const override;

    // Works out the column count, column time and texture size from the children.
    void updateLayout();

    int getGroupColumnCount() const { return columnCount; }
    double getGroupScaleMicroS() const { return scaleMicroS; }
    // Columns of one cycle as the layout gave them (the texture is at most maxTextureSize).
    int getCycleWidth() const { return cycleWidth; }
    // Columns of the texture: the cycle width bounded by maxTextureSize.
    int getTextureWidth() const;
    // LED rows of all layers.
    int getRowCount() const { return rowCount; }
    bool isForExport() const { return forExport; }
    const std::vector<GroupLayer>& getLayers() const { return layers; }
    const std::shared_ptr<platform::Surface8u>& getExportSurface() const { return exportSurface; }

private:
    GroupedElement(const GroupedElement&) = default;

    platform::Surface8u renderLayers(int width, int height) const;

    int columnCount = 1;
    double scaleMicroS = 1000.0;
    bool forExport = false;
    bool fpsLimitEnabled = false;
    std::shared_ptr<platform::Surface8u> exportSurface;
    std::vector<GroupLayer> layers;
    int cycleWidth = 1;
    int rowCount = 0;
};

} // namespace gm
