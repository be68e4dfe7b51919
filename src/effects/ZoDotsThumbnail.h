#pragma once
// The library tile of dots elements: a few dots of the default element's preview.
#include "core/Color.h"
#include "effects/Thumbnail.h"

namespace gm {

class ZoDotsThumbnail : public Thumbnail {
public:
    explicit ZoDotsThumbnail(Rectf* windowRect);

    void draw() override;
    void drawDragged() override;
    AbstractElementRef createElement(ImageBuffer& images) override;
    void refresh() override;

    const Color& getColor() const { return color; }
    int getSpacing() const { return spacing; }

private:
    // Texels (0, 0) to (tile width / 6 / 80 x 200, 200) of the default's preview.
    Area previewArea() const;

    Color color;
    int spacing = 0; // the default's spacing truncated toward zero
};

} // namespace gm
