#pragma once
// The library tile of gradient elements: the default element's two colours from left to right.
#include "core/Color.h"
#include "effects/Thumbnail.h"

namespace gm {

class ZoGradientThumbnail : public Thumbnail {
public:
    explicit ZoGradientThumbnail(Rectf* windowRect);

    void draw() override;
    void drawDragged() override;
    AbstractElementRef createElement(ImageBuffer& images) override;
    void refresh() override;

    const Color& getColorStart() const { return colorStart; }
    const Color& getColorEnd() const { return colorEnd; }

private:
    Color colorStart;
    Color colorEnd;
};

} // namespace gm
