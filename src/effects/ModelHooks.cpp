/*
 * Hands the model its lane merge, its image id lookup and its picture swap. The last two find
 * image elements by dynamic_cast and answer other kinds with -1 or an empty reference.
 */
#include "effects/ModelHooks.h"

#include "core/ElementType.h"
#include "effects/ImgElement.h"
#include "effects/LaneMerge.h"
#include "model/ElementImageId.h"
#include "model/ReplaceElementHooks.h"

namespace gm {

void installModelHooks() {
    installLaneMerge();
    setElementImageIdFunction([](const AbstractElement& element) {
        if (auto* image = dynamic_cast<const ImgElement*>(&element))
            return image->getImageId();
        return -1;
    });
    // A replaced image element keeps everything but its picture.
    setImageSwapFunction([](const AbstractElement& original, const AbstractElement& templ, ImageBuffer& images) {
        const auto* source = dynamic_cast<const ImgElement*>(&original);
        const auto* picture = dynamic_cast<const ImgElement*>(&templ);
        if (!source || !picture) return AbstractElementRef();
        AbstractElementRef copy = source->clone();
        // The cast relies on clone keeping the kind of source, checked above; the template gives
        // only its image id.
        static_cast<ImgElement&>(*copy).setImage(&images, picture->getImageId());
        return copy;
    });
}

} // namespace gm
