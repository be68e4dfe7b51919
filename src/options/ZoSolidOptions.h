#pragma once
// The option panel of solid colour elements: a colour circle and one colour editor.
#include <memory>
#include <string>

#include "core/Color.h"
#include "effects/ZoSolidElement.h"
#include "options/ElementOptions.h"

namespace gm {

class ColorEdit;

class ZoSolidOptions : public ElementOptions<ZoSolidElement> {
public:
    ZoSolidOptions(Rectf& parentRect, Rectf& clipRect, std::shared_ptr<TrackList> trackList,
                   std::shared_ptr<Preview> preview);
    ~ZoSolidOptions() override;

    void update() override;
    void draw() override;

    const std::string& getLabel() const { return label; }
    const Color& getColor() const { return color; }
    const std::shared_ptr<ColorEdit>& getColorEdit() const { return colorEdit; }

private:
    std::string label;
    Color color{0.0f};
    Color lastColor{0.0f};
    std::shared_ptr<ColorEdit> colorEdit;
};

} // namespace gm
