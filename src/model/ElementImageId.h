#pragma once
// elementImageId: the picture an element shows from the project's image store. Image elements
// live in the effects library, above the model, so that library installs the lookup at
// start-up; until then, and for every other element kind, there is no picture (-1).
#include <functional>

#include "model/AbstractElement.h"

namespace gm {

using ElementImageIdFunction = std::function<int(const AbstractElement&)>;

void setElementImageIdFunction(ElementImageIdFunction function);

// -1 for an element that is not an image element, or while no lookup is installed.
int elementImageId(const AbstractElement& element);

} // namespace gm
