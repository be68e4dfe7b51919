/*
 * Fills the inherited tile list once, at construction; layout, drawing and mouse handling come
 * from the base class.
 */
#include "library/ZoLibrary.h"

#include "effects/CrossfadeThumbnail.h"
#include "effects/ZoDotsThumbnail.h"
#include "effects/ZoFlashThumbnail.h"
#include "effects/ZoGradientThumbnail.h"
#include "effects/ZoPulseThumbnail.h"
#include "effects/ZoRainbowThumbnail.h"
#include "effects/ZoSolidThumbnail.h"

namespace gm {

ZoLibrary::ZoLibrary(Rectf& contentRect, Rectf& windowRect, std::shared_ptr<TrackList> trackList)
    : Library(contentRect, windowRect, std::move(trackList)) {
    Rectf* window = &windowRect;
    // The order here is the order in the grid: with four columns the flash tile ends the first row
    // and the dots tile begins the second.
    tiles = {std::make_shared<ZoSolidThumbnail>(window),   std::make_shared<ZoGradientThumbnail>(window),
             std::make_shared<ZoRainbowThumbnail>(window), std::make_shared<ZoFlashThumbnail>(window),
             std::make_shared<ZoDotsThumbnail>(window),    std::make_shared<ZoPulseThumbnail>(window),
             std::make_shared<CrossfadeThumbnail>(window)};
}

ZoLibrary::~ZoLibrary() = default;

} // namespace gm
