#pragma once
// The option panel of flash elements: colours A and B under the two-colour header, the period
// (also shown as a frequency), the duty ratio, the repeat count and the lock.
#include <memory>
#include <string>
#include <vector>

#include "core/Color.h"
#include "effects/ZoFlashElement.h"
#include "model/DeviceSegment.h"
#include "options/TwoColorOptions.h"

namespace gm {

class ImgToggle;
template <typename T>
class Fader;
template <typename T>
class TextArrayNumeric;

class ZoFlashOptions : public TwoColorOptions<ZoFlashElement> {
public:
    ZoFlashOptions(Rectf& parentRect, Rectf& clipRect, std::shared_ptr<TrackList> trackList,
                   std::shared_ptr<Preview> preview);
    ~ZoFlashOptions() override;

    void update() override;
    void draw() override;
    void swapColors(const std::vector<AbstractElementRef>& elements);
    void updateFrequencyText();
    // The frequency text of a period in ms: Hz to one decimal, without trailing zeros.
    static std::string frequencyTextFor(double period);

    const Color& getColorA() const { return colorA; }
    const Color& getColorB() const { return colorB; }
    double getDuty() const { return duty; }
    double getPeriod() const { return period; }
    double getRepeats() const { return repeats; }
    const std::string& getFrequencyText() const { return frequencyText; }
    const std::shared_ptr<TextArrayNumeric<double>>& getRepeatsField() const { return repeatsField; }
    const std::shared_ptr<Fader<double>>& getPeriodFader() const { return periodFader; }
    const std::shared_ptr<Fader<double>>& getRatioFader() const { return ratioFader; }
    const std::shared_ptr<ImgToggle>& getLockToggle() const { return lockToggle; }

private:
    float duration = 0.0f, lastDuration = 0.0f;
    Color colorA{0.0f}, lastColorA{0.0f};
    double duty = 50.0, period = 50.0;
    Color colorB{0.0f}, lastColorB{0.0f};
    double lastDuty = 50.0, lastPeriod = 50.0;
    double repeats = 0.0, lastRepeats = 0.0;
    DeviceSegment segment;
    std::shared_ptr<TextArrayNumeric<double>> repeatsField;
    std::shared_ptr<Fader<double>> periodFader;
    std::shared_ptr<Fader<double>> ratioFader;
    std::shared_ptr<ImgToggle> lockToggle;
    std::string frequencyText;
};

} // namespace gm
