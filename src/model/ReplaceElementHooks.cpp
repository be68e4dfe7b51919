/*
 * Holds two replaceable functions and forwards calls to them, giving back an empty element when
 * the needed one was not installed.
 */
#include "model/ReplaceElementHooks.h"

#include <utility>

namespace gm {

namespace {

TileElementFunction& installedTileElement() {
    // Built on the first call, so installing works even from another file's static initialisation.
    static TileElementFunction function;
    return function;
}

ImageSwapFunction& installedImageSwap() {
    static ImageSwapFunction function;
    return function;
}

} // namespace

void setTileElementFunction(TileElementFunction function) { installedTileElement() = std::move(function); }

void setImageSwapFunction(ImageSwapFunction function) { installedImageSwap() = std::move(function); }

AbstractElementRef makeTileElement(ImgThumbnail* tile, ImageBuffer& images) {
    const TileElementFunction& function = installedTileElement();
    // Checked first because calling an empty std::function throws.
    if (!tile || !function) return {};
    return function(tile, images);
}

AbstractElementRef swapElementImage(const AbstractElement& original, const AbstractElement& templ,
                                    ImageBuffer& images) {
    const ImageSwapFunction& function = installedImageSwap();
    return function ? function(original, templ, images) : AbstractElementRef();
}

} // namespace gm
