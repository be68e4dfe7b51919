#pragma once
// A flash between two colours: each period starts with colour A for duty percent of it.
#include "effects/ZoEffectElement.h"

namespace gm {

class ZoFlashElement : public ZoEffectElement<ZoFlashElement> {
public:
    static constexpr int defaultDuty = 50;
    static constexpr int defaultPeriod = 100; // ms

    ZoFlashElement();
    // A period of 0 or less is replaced by the default period (logged).
    ZoFlashElement(const Color& colorA, const Color& colorB, int duty, int period);
    ~ZoFlashElement() override;

    // The copy also repaints its preview.
    AbstractElementRef clone() const override;
    bool isSameAs(const AbstractElement& other) const override;
    using AbstractElement::isSameAs;
    // isSameAs of an element known to be of this kind.
    bool sameParameters(const ZoFlashElement& o) const;
    bool isLockSizing() const override;
    Color getStartColor() const override;
    Color getEndColor() const override;
    void refreshPreview() override;
    platform::Surface8u renderPattern(const DeviceSegment& segment) const override;
    std::string zoScript(const std::string& part) const override;
    double getPatternWidth(const DeviceSegment& segment) const override;
    double columnScale(const DeviceSegment& segment) const override;
    void setRepeats(const DeviceSegment& segment, double repeats) override;
    bool commitChanges() override;

    // Setters keep the previous period when given 0 or less (logged).
    void setParameters(const Color& a, const Color& b, int newDuty, int newPeriod);
    void setColorA(const Color& c);
    void setColorB(const Color& c);
    void setDuty(int value);
    void setPeriod(int value);

    const Color& getColorA() const { return colorA; }
    const Color& getColorB() const { return colorB; }
    int getDuty() const { return duty; }
    int getPeriod() const { return period; }

protected:
    bool previewKey(PreviewKey& key) const override;
    bool hasUniformPreviewRows() const override { return true; }
    bool previewRow(std::vector<uint8_t>& rgba) const override;

private:
    void beforeEdit();
    bool acceptPeriod(int value) const;

    Color colorA{0.0f, 0.67f, 1.0f};
    Color colorB{0.0f, 0.0f, 0.0f};
    int duty = defaultDuty;
    int period = defaultPeriod;
    Color committedColorA;
    Color committedColorB;
    int committedDuty = 0;
    int committedPeriod = 0;
    static constexpr int columns = 100;
};

} // namespace gm
