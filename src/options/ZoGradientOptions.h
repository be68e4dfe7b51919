#pragma once
// The option panel of gradient elements: the start and end colours under the two-colour header.
#include <memory>
#include <vector>

#include "core/Color.h"
#include "effects/ZoGradientElement.h"
#include "options/TwoColorOptions.h"

namespace gm {

class ZoGradientOptions : public TwoColorOptions<ZoGradientElement> {
public:
    ZoGradientOptions(Rectf& parentRect, Rectf& clipRect, std::shared_ptr<TrackList> trackList,
                      std::shared_ptr<Preview> preview);
    ~ZoGradientOptions() override;

    void update() override;
    void draw() override;
    // Exchanges the colours of the given gradient elements and of the panel.
    void swapColors(const std::vector<AbstractElementRef>& elements);

    const Color& getStartColor() const { return startColor; }
    const Color& getEndColor() const { return endColor; }

private:
    Color startColor{0.0f}, lastStartColor{0.0f};
    Color endColor{0.0f}, lastEndColor{0.0f};
};

} // namespace gm
