#pragma once
// One colour for the whole element, at the hardware's own column time.
#include <memory>

#include "model/AbstractElement.h"

namespace gm {

class ZoSolidElement : public AbstractElement {
public:
    ZoSolidElement();
    explicit ZoSolidElement(const Color& color);
    ~ZoSolidElement() override;

    static std::shared_ptr<ZoSolidElement> getDefault();

    AbstractElementRef clone() const override;
    bool isSameAs(const AbstractElement& other) const override;
    using AbstractElement::isSameAs;
    Color getStartColor() const override;
    Color getEndColor() const override;
    // Also commits the colour (the committed colour starts black).
    void refreshPreview() override;
    void draw(const DeviceSegment& segment, const Rectf& laneRect, float offsetX, float alpha) override;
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

private:
    Color color{0.0f, 0.67f, 1.0f};
    Color committedColor{0.0f, 0.0f, 0.0f};
    int columns = 1;
};

} // namespace gm
