#pragma once
// The library tile of pulse elements: three pulses of the default element's preview.
#include "core/Color.h"
#include "effects/Thumbnail.h"

namespace gm {

class ZoPulseThumbnail : public Thumbnail {
public:
    explicit ZoPulseThumbnail(Rectf* windowRect);

    void draw() override;
    void drawDragged() override;
    AbstractElementRef createElement(ImageBuffer& images) override;
    void refresh() override;

    const Color& getColor() const { return color; }
    int getPeriod() const { return period; }

private:
    // Texels (0, 0) to (3 x texture width + 2, 200) of the default's preview.
    static Area previewArea();

    Color color;
    int period = 0;
};

} // namespace gm
