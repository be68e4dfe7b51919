/*
 * Declares an element whose look depends on two colours alone; its times set only where it lies
 * and how far the fade is stretched. The live colours are what the drawing, pattern and script
 * methods read, while the committed pair serves commitChanges.
 */
#pragma once
// A colour fade from start to end over the element's whole duration.
#include <memory>

#include "effects/ZoEffectElement.h"

namespace platform {
// A declaration is enough here, because the header only names the class inside a shared_ptr; the
// source file includes the full definition.
class GlslProg;
}

namespace gm {

class ZoGradientElement : public ZoEffectElement<ZoGradientElement> {
public:
    ZoGradientElement();
    ZoGradientElement(const Color& start, const Color& end);
    ~ZoGradientElement() override;

    // The preview program ("default.vert", "gradient.frag"), made on first use.
    static std::shared_ptr<platform::GlslProg> getShader();

    bool isSameAs(const AbstractElement& other) const override;
    using AbstractElement::isSameAs;
    // isSameAs of an element known to be of this kind.
    bool sameParameters(const ZoGradientElement& o) const;
    Color getStartColor() const override;
    Color getEndColor() const override;
    void refreshPreview() override;
    void draw(const DeviceSegment& segment, const Rectf& laneRect, float offsetX, float alpha) override;
    // The blend runs from left to right, so each column has one colour, whatever the segment or
    // rectangle.
    bool drawsUniformColumns(const DeviceSegment&, const Rectf&, float) override { return true; }
    void drawAt(const glm::vec2& origin, int timeOffset, const DeviceSegment& segment, float height, float alpha,
                float grayscale) override;
    platform::Surface8u renderPattern(const DeviceSegment& segment) const override;
    std::string zoScript(const std::string& part) const override;
    double getPatternWidth(const DeviceSegment& segment) const override;
    double columnScale(const DeviceSegment& segment) const override;
    bool commitChanges() override;

    void setColors(const Color& start, const Color& end);
    const Color& getColorStart() const { return colorStart; }
    const Color& getColorEnd() const { return colorEnd; }

protected:
    bool previewKey(PreviewKey& key) const override;

private:
    Color colorStart{0.0f, 0.67f, 1.0f};
    Color colorEnd{1.0f, 0.0f, 0.57f};
    Color committedColorStart;
    Color committedColorEnd;
    // renderPattern divides by 255, one less than this, and refreshPreview paints 256 wide; a new
    // count has to be carried into both.
    static constexpr int columns = 256;
};

} // namespace gm
