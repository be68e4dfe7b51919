/*
 * Changes the top matrix of the model-view and projection stacks. Reset puts one identity on each
 * stack and the pops leave the last entry, so back() always has a matrix to work on.
 */
#include "platform/MatrixStack.h"

#include <glm/gtc/matrix_transform.hpp>

namespace platform {

MatrixStack& MatrixStack::get() {
    static MatrixStack stack;
    return stack;
}

void MatrixStack::reset() {
    mModelView.assign(1, glm::mat4(1.0f));
    mProjection.assign(1, glm::mat4(1.0f));
}

void MatrixStack::translate(const glm::vec2& offset) {
    // Multiplied on the right, so it acts on coordinates before the transforms already there.
    mModelView.back() = glm::translate(mModelView.back(), glm::vec3(offset, 0.0f));
}

void MatrixStack::scale(const glm::vec2& factors) {
    mModelView.back() = glm::scale(mModelView.back(), glm::vec3(factors, 1.0f));
}

void MatrixStack::setMatricesWindow(int width, int height) {
    mProjection.back() = glm::ortho(0.0f, float(width), float(height), 0.0f, -1.0f, 1.0f);
    mModelView.back() = glm::mat4(1.0f);
}

void MatrixStack::popModelView() {
    if (mModelView.size() > 1) mModelView.pop_back();
}

void MatrixStack::popProjection() {
    if (mProjection.size() > 1) mProjection.pop_back();
}

} // namespace platform
