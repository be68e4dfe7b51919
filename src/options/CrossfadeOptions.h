#pragma once
// The option panel of crossfades: which crossfade it edits, its width in pixels and its maximum
// resolution (100 to 5000 px).
#include <memory>
#include <string>

#include "effects/CrossfadeElement.h"
#include "options/ElementOptions.h"

namespace gm {

template <typename T>
class Fader;

class CrossfadeOptions : public ElementOptions<CrossfadeElement> {
public:
    CrossfadeOptions(Rectf& parentRect, Rectf& clipRect, std::shared_ptr<TrackList> trackList,
                     std::shared_ptr<Preview> preview);
    ~CrossfadeOptions() override;

    void update() override;
    void draw() override;

    const std::string& getLabel() const { return label; }
    int getWidthPx() const { return widthPx; }
    double getHardLimit() const { return hardLimit; }
    const std::shared_ptr<Fader<double>>& getLimitFader() const { return limitFader; }

private:
    std::string label = "Crossfade";
    int widthPx = 0;
    double hardLimit = 5000.0;
    double lastHardLimit = 5000.0;
    std::shared_ptr<Fader<double>> limitFader;
};

} // namespace gm
