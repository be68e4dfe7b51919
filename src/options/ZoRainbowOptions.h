/*
 * Declares a panel that works on copies of a rainbow's values. Period and repeats depend on each
 * other through the element's timing, so update() has to renew both when either is edited or the
 * duration changes. draw() takes the colour from the panel's copy, and the place of the strip from
 * the header that resize() lays out.
 */
#pragma once
// The option panel of rainbow elements: the base colour, the period, the repeat count and the
// lock, under a header whose strip shows the hues with the rainbow's own program.
#include <memory>
#include <string>

#include "core/Color.h"
#include "effects/ZoRainbowElement.h"
#include "model/DeviceSegment.h"
#include "options/ElementOptions.h"
#include "options/StripHeader.h"

namespace gm {

class ColorEdit;
class ImgToggle;
template <typename T>
class Fader;
template <typename T>
class TextArrayNumeric;

class ZoRainbowOptions : public ElementOptions<ZoRainbowElement> {
public:
    ZoRainbowOptions(Rectf& parentRect, Rectf& clipRect, std::shared_ptr<TrackList> trackList,
                     std::shared_ptr<Preview> preview);
    ~ZoRainbowOptions() override;

    void update() override;
    void resize() override;
    void draw() override;

    const std::string& getLabel() const { return label; }
    const Color& getColor() const { return color; }
    int getPeriod() const { return period; }
    double getRepeats() const { return repeats; }
    const StripHeader& getHeader() const { return header; }
    const std::shared_ptr<ImgToggle>& getLockToggle() const { return lockToggle; }
    const std::shared_ptr<TextArrayNumeric<double>>& getRepeatsField() const { return repeatsField; }
    const std::shared_ptr<Fader<int>>& getPeriodFader() const { return periodFader; }
    const std::shared_ptr<ColorEdit>& getColorEdit() const { return colorEdit; }

private:
    std::string label;
    // The duration is only read from the element; a difference from lastDuration makes period and
    // repeats load again.
    float duration = 0.0f, lastDuration = 0.0f;
    Color color{0.0f}, lastColor{0.0f};
    int period = 50, lastPeriod = 50;
    double repeats = 0.0, lastRepeats = 0.0;
    // Taken from the main element's lane and needed to ask the element for its repeats; it keeps
    // its value while there is no such lane.
    DeviceSegment segment;
    std::shared_ptr<TextArrayNumeric<double>> repeatsField;
    std::shared_ptr<Fader<int>> periodFader;
    std::shared_ptr<ColorEdit> colorEdit;
    std::shared_ptr<ImgToggle> lockToggle;
    StripHeader header;
};

} // namespace gm
