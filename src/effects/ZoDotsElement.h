#pragma once
// Dots: one lit column of 1 ms, then dark for one column plus the spacing.
#include "effects/ZoEffectElement.h"

namespace gm {

class ZoDotsElement : public ZoEffectElement<ZoDotsElement> {
public:
    ZoDotsElement();
    ZoDotsElement(const Color& color, double spacing);
    ~ZoDotsElement() override;

    bool isSameAs(const AbstractElement& other) const override;
    using AbstractElement::isSameAs;
    // isSameAs of an element known to be of this kind.
    bool sameParameters(const ZoDotsElement& o) const;
    Color getStartColor() const override;
    Color getEndColor() const override;
    void refreshPreview() override;
    platform::Surface8u renderPattern(const DeviceSegment& segment) const override;
    std::string zoScript(const std::string& part) const override;
    double getPatternWidth(const DeviceSegment& segment) const override;
    double columnScale(const DeviceSegment& segment) const override;
    bool commitChanges() override;

    void setColor(const Color& c);
    const Color& getColor() const { return color; }

protected:
    bool previewKey(PreviewKey& key) const override;
    bool hasUniformPreviewRows() const override { return true; }
    bool previewRow(std::vector<uint8_t>& rgba) const override;

private:
    Color color{0.0f, 0.67f, 1.0f};
    Color committedColor;
    double committedSpacing = 0.0;
    static constexpr int columns = 2;
};

} // namespace gm
