#pragma once
// The library tile of flash elements: the left part of the default element's preview.
#include "core/Color.h"
#include "effects/Thumbnail.h"

namespace gm {

class ZoFlashThumbnail : public Thumbnail {
public:
    explicit ZoFlashThumbnail(Rectf* windowRect);

    void draw() override;
    void drawDragged() override;
    AbstractElementRef createElement(ImageBuffer& images) override;
    void refresh() override;

    const Color& getColorA() const { return colorA; }
    const Color& getColorB() const { return colorB; }
    int getDuty() const { return duty; }
    int getPeriod() const { return period; }

private:
    // Texels (0, 0) to (tile width / 80 x 200, 200) of the default's preview.
    Area previewArea() const;

    Color colorA;
    Color colorB;
    int duty = 0;
    int period = 0;
};

} // namespace gm
