#pragma once
// The library tile of solid colour elements: a square in the default element's colour.
#include "core/Color.h"
#include "effects/Thumbnail.h"

namespace gm {

class ZoSolidThumbnail : public Thumbnail {
public:
    explicit ZoSolidThumbnail(Rectf* windowRect);

    void draw() override;
    // The colour with the highlight as opacity.
    void drawDragged() override;
    AbstractElementRef createElement(ImageBuffer& images) override;
    void refresh() override;

    const Color& getColor() const { return color; }

private:
    Color color;
};

} // namespace gm
