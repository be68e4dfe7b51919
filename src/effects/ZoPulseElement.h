#pragma once
// A pulse: a short white flash and a short flash of the colour, once per period.
#include "effects/ZoEffectElement.h"

namespace gm {

class ZoPulseElement : public ZoEffectElement<ZoPulseElement> {
public:
    static constexpr int minPeriod = 24; // ms, the pattern's own length
    static constexpr int defaultPeriod = 30;

    ZoPulseElement();
    // Throws std::invalid_argument "Period must be >= 24." for a shorter period.
    ZoPulseElement(const Color& color, int period);
    ~ZoPulseElement() override;

    bool isSameAs(const AbstractElement& other) const override;
    using AbstractElement::isSameAs;
    // isSameAs of an element known to be of this kind.
    bool sameParameters(const ZoPulseElement& o) const;
    Color getStartColor() const override;
    Color getEndColor() const override;
    void refreshPreview() override;
    void draw(const DeviceSegment& segment, const Rectf& laneRect, float offsetX, float alpha) override;
    void drawAt(const glm::vec2& origin, int timeOffset, const DeviceSegment& segment, float height, float alpha,
                float grayscale) override;
    platform::Surface8u renderPattern(const DeviceSegment& segment) const override;
    std::string zoScript(const std::string& part) const override;
    double getPatternWidth(const DeviceSegment& segment) const override;
    double columnScale(const DeviceSegment& segment) const override;
    bool commitChanges() override;

    void setColor(const Color& c);
    // Throws std::invalid_argument "Period must be >= 24." and changes nothing for a shorter one;
    // otherwise the spacing becomes period - 24.
    void setPeriod(int value);
    const Color& getColor() const { return color; }
    int getPeriod() const { return period; }

protected:
    bool previewKey(PreviewKey& key) const override;
    bool hasUniformPreviewRows() const override { return true; }
    bool previewRow(std::vector<uint8_t>& rgba) const override;

private:
    Color color{0.0f, 0.67f, 1.0f};
    int period = defaultPeriod;
    Color committedColor;
    int committedPeriod = 0;
    static constexpr int columns = 24;
};

} // namespace gm
