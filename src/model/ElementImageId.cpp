/*
 * Keeps one process-wide lookup and asks it for the picture of image elements.
 */
#include "model/ElementImageId.h"

#include <utility>

namespace gm {

namespace {

ElementImageIdFunction& installedFunction() {
    // Constructed on the first call, so it exists even when another file's static initialiser
    // installs the lookup.
    static ElementImageIdFunction function;
    return function;
}

} // namespace

void setElementImageIdFunction(ElementImageIdFunction function) { installedFunction() = std::move(function); }

int elementImageId(const AbstractElement& element) {
    if (!element.isType(imageElement)) return -1;
    const ElementImageIdFunction& function = installedFunction();
    return function ? function(element) : -1;
}

} // namespace gm
