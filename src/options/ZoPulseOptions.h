/*
 * Declares a panel that works on copies of a pulse's colour and period. update() keeps the copies
 * and the element in line, draw() paints from the copies alone, and resize() places the header
 * that draw() reads.
 */
#pragma once
// The option panel of pulse elements: the colour and the period (at least 24 ms).
#include <memory>
#include <string>

#include "core/Color.h"
#include "effects/ZoPulseElement.h"
#include "options/ElementOptions.h"
#include "options/StripHeader.h"

namespace gm {

class ColorEdit;
template <typename T>
class Fader;

class ZoPulseOptions : public ElementOptions<ZoPulseElement> {
public:
    ZoPulseOptions(Rectf& parentRect, Rectf& clipRect, std::shared_ptr<TrackList> trackList,
                   std::shared_ptr<Preview> preview);
    ~ZoPulseOptions() override;

    void update() override;
    void resize() override;
    void draw() override;

    const std::string& getLabel() const { return label; }
    const Color& getColor() const { return color; }
    int getPeriod() const { return period; }
    const StripHeader& getHeader() const { return header; }
    const std::shared_ptr<Fader<int>>& getPeriodFader() const { return periodFader; }
    const std::shared_ptr<ColorEdit>& getColorEdit() const { return colorEdit; }

private:
    std::string label;
    // Each value has a last value beside it; update() passes both on, so that an edit can be told
    // from a value that stayed the same.
    Color color{0.0f}, lastColor{0.0f};
    int period = 30, lastPeriod = 30;
    std::shared_ptr<Fader<int>> periodFader;
    std::shared_ptr<ColorEdit> colorEdit;
    StripHeader header;
};

} // namespace gm
