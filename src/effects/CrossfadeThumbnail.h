#pragma once
// The library tile of crossfades: the picture "thumbCrossfade.png" stretched over the tile.
#include "core/TextureRef.h"
#include "effects/Thumbnail.h"

namespace gm {

class CrossfadeThumbnail : public Thumbnail {
public:
    // Loads the picture when an OpenGL context exists; without one the tile has no picture.
    explicit CrossfadeThumbnail(Rectf* windowRect);

    void draw() override;
    void drawDragged() override;
    AbstractElementRef createElement(ImageBuffer& images) override;
    // Takes the default's hard limit; the face does not show it, so nothing is redrawn.
    void refresh() override;

    double getHardLimit() const { return hardLimit; }
    const TextureRef& getPicture() const { return picture; }

private:
    double hardLimit = 5000.0;
    TextureRef picture;
};

} // namespace gm
