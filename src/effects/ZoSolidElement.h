#pragma once
// One colour for the whole element, at the hardware's own column time.
#include "effects/ZoEffectElement.h"

namespace gm {

class ZoSolidElement : public ZoEffectElement<ZoSolidElement> {
public:
    ZoSolidElement();
    explicit ZoSolidElement(const Color& color);
    ~ZoSolidElement() override;

    bool isSameAs(const AbstractElement& other) const override;
    using AbstractElement::isSameAs;
    // isSameAs of an element known to be of this kind.
    bool sameParameters(const ZoSolidElement& o) const;
    Color getStartColor() const override;
    Color getEndColor() const override;
    // Also commits the colour (the committed colour starts black).
    void refreshPreview() override;
    void draw(const DeviceSegment& segment, const Rectf& laneRect, float offsetX, float alpha) override;
    bool drawsUniformColumns(const DeviceSegment&, const Rectf&, float) override { return true; }
    // Paints the preview itself when the frame buffer is to be made.
    TextureRef getTexture() override;
    platform::Surface8u renderPattern(const DeviceSegment& segment) const override;
    std::string zoScript(const std::string& part) const override;
    double getPatternWidth(const DeviceSegment& segment) const override;
    double getUnlimitedScaleMicroS(const DeviceSegment& segment) const override;
    double getScaleMicroS(const DeviceSegment& segment) const override;
    bool commitChanges() override;

    void setColor(const Color& c);
    const Color& getColor() const { return color; }
    const Color& getCommittedColor() const { return committedColor; }

protected:
    bool previewKey(PreviewKey& key) const override;
    bool hasUniformPreviewRows() const override { return true; }
    bool previewRow(std::vector<uint8_t>& rgba) const override;

private:
    Color color{0.0f, 0.67f, 1.0f};
    // Stays black until the first preview or commit.
    Color committedColor{0.0f, 0.0f, 0.0f};
    static constexpr int columns = 1;
};

} // namespace gm
