/*
 * Offers the crossfade as a tile that can be dragged, and creates a new element from it. The hard
 * limit is copied from the shared default element at construction, updated by refresh and handed
 * to the elements made here.
 */
#include "effects/CrossfadeThumbnail.h"

#include <exception>

#include "core/Draw.h"
#include "effects/CrossfadeElement.h"
#include "platform/Files.h"
#include "platform/Gl.h"
#include "platform/GlTexture.h"
#include "platform/ImageIo.h"
#include "platform/Log.h"

namespace gm {

CrossfadeThumbnail::CrossfadeThumbnail(Rectf* windowRect) : Thumbnail(windowRect) {
    name = "Crossfade";
    elementType = crossfadeElement;
    // Textures need an OpenGL context; without one, or if loading fails, the tile is still built
    // and picture stays empty.
    if (platform::glContextToken() != 0) {
        try {
            picture = platform::Texture2d::create(platform::loadImage(platform::assetDir() / "thumbCrossfade.png"));
        } catch (const std::exception& e) {
            LW_LOG_EXC("Failed to load the crossfade tile's picture", e);
        }
    }
    hardLimit = CrossfadeElement::getDefault()->getHardLimit();
    layoutName();
}

void CrossfadeThumbnail::draw() {
    if (!isVisible()) return;
    Draw::texture(picture, placedTileRect());
    drawName();
}

void CrossfadeThumbnail::drawDragged() {
    if (!pressed) return;
    Draw::texture(picture, ghostRect());
}

AbstractElementRef CrossfadeThumbnail::createElement(ImageBuffer&) {
    return std::make_shared<CrossfadeElement>(float(hardLimit));
}

// Changes to the default's limit reach new elements only after this call; existing ones keep
// theirs.
void CrossfadeThumbnail::refresh() {
    const double current = CrossfadeElement::getDefault()->getHardLimit();
    if (current != hardLimit) hardLimit = current;
}

} // namespace gm
