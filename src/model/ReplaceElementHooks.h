#pragma once
// The two kind-specific steps of replacing the selected elements by a library picture. The
// image tile and the image element live above the model, so the layers that define them
// install these hooks at start-up; until then a tile makes no element (nothing is replaced)
// and an image element is replaced like any other element.
#include <functional>

#include "model/AbstractElement.h"

namespace gm {

class ImageBuffer;
class ImgThumbnail;

// The tile's new element (Thumbnail::createElement with the project's image store).
using TileElementFunction = std::function<AbstractElementRef(ImgThumbnail* tile, ImageBuffer& images)>;
// A copy of an image element showing the picture of the template instead of its own.
using ImageSwapFunction =
    std::function<AbstractElementRef(const AbstractElement& original, const AbstractElement& templ, ImageBuffer& images)>;

void setTileElementFunction(TileElementFunction function);
void setImageSwapFunction(ImageSwapFunction function);

// Empty for a null tile or while no function is installed.
AbstractElementRef makeTileElement(ImgThumbnail* tile, ImageBuffer& images);
// Empty while no function is installed or when the function declines (returns empty).
AbstractElementRef swapElementImage(const AbstractElement& original, const AbstractElement& templ,
                                    ImageBuffer& images);

} // namespace gm
