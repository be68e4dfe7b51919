#pragma once
// The library tile of rainbow elements: the default element's whole preview.
#include "core/Color.h"
#include "effects/Thumbnail.h"

namespace gm {

class ZoRainbowThumbnail : public Thumbnail {
public:
    explicit ZoRainbowThumbnail(Rectf* windowRect);

    void draw() override;
    void drawDragged() override;
    // A clone of the default rainbow, whatever the tile's own fields hold.
    AbstractElementRef createElement(ImageBuffer& images) override;
    void refresh() override;

    const Color& getColor() const { return color; }
    int getPeriod() const { return period; }

private:
    Color color;
    int period = 0;
};

} // namespace gm
