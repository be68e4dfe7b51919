#pragma once
// A rainbow: the hue turns once per period, starting from the hue of its colour.
#include <memory>

#include <glm/vec3.hpp>

#include "effects/ZoEffectElement.h"

namespace platform {
class GlslProg;
}

namespace gm {

class ZoRainbowElement : public ZoEffectElement<ZoRainbowElement> {
public:
    static constexpr int defaultPeriod = 1000; // ms

    ZoRainbowElement();
    // A period of 0 or less is replaced by the default period (logged).
    ZoRainbowElement(const Color& color, int period);
    ~ZoRainbowElement() override;

    // The preview program ("default.vert", "hueStrip.frag"), made on first use.
    static std::shared_ptr<platform::GlslProg> getShader();

    bool isSameAs(const AbstractElement& other) const override;
    using AbstractElement::isSameAs;
    // isSameAs of an element known to be of this kind.
    bool sameParameters(const ZoRainbowElement& o) const;
    bool isLockSizing() const override;
    void refreshPreview() override;
    platform::Surface8u renderPattern(const DeviceSegment& segment) const override;
    std::string zoScript(const std::string& part) const override;
    double getPatternWidth(const DeviceSegment& segment) const override;
    double columnScale(const DeviceSegment& segment) const override;
    void setRepeats(const DeviceSegment& segment, double repeats) override;
    bool commitChanges() override;

    void setColor(const Color& c);
    // Keeps the previous period when given 0 or less (logged).
    void setPeriod(int value);

    const Color& getColor() const { return color; }
    int getPeriod() const { return period; }
    glm::vec3 getHsv() const;
    float getHue() const { return hue; }
    float getSaturation() const { return saturation; }
    float getValue() const { return value; }

protected:
    bool previewKey(PreviewKey& key) const override;
    bool hasUniformPreviewRows() const override { return true; }
    bool previewRow(std::vector<uint8_t>& rgba) const override;
    void placeholderColors(Color& left, Color& right) const override;

private:
    void deriveHsv();
    bool acceptPeriod(int value) const;

    Color color{0.0f, 0.67f, 1.0f};
    int period = defaultPeriod;
    static constexpr int columns = 600;
    float hue = 0.0f;
    float saturation = 0.0f;
    float value = 0.0f;
    Color committedColor;
    int committedPeriod = 0;
};

} // namespace gm
