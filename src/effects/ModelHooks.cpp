#include "effects/ModelHooks.h"

#include "core/ElementType.h"
#include "effects/ImgElement.h"
#include "model/ElementImageId.h"

namespace gm {

void installModelHooks() {
    setElementImageIdFunction([](const AbstractElement& element) {
        if (auto* image = dynamic_cast<const ImgElement*>(&element))
            return image->getImageId();
        return -1;
    });
}

} // namespace gm
