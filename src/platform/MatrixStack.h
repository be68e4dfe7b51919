#pragma once
// The model-view and projection matrix stacks of the drawing context (glm, column-major).
// setMatricesWindow gives drawing coordinates in window points with the origin at the
// upper left and y growing downwards: (0, 0) lands on clip (-1, 1), (w, h) on (1, -1).
// One stack serves the one GL context of the process; the window resets it when it
// makes its context.
#include <glm/glm.hpp>

#include <vector>

namespace platform {

class MatrixStack {
public:
    static MatrixStack& get();

    // Back to one identity matrix on each stack.
    void reset();

    const glm::mat4& getModelView() const { return mModelView.back(); }
    const glm::mat4& getProjection() const { return mProjection.back(); }
    glm::mat4 getModelViewProjection() const { return mProjection.back() * mModelView.back(); }

    void setModelView(const glm::mat4& m) { mModelView.back() = m; }
    void setProjection(const glm::mat4& m) { mProjection.back() = m; }
    void multModelView(const glm::mat4& m) { mModelView.back() = mModelView.back() * m; }
    void translate(const glm::vec2& offset);
    void scale(const glm::vec2& factors);

    void setMatricesWindow(int width, int height);
    void setMatricesWindow(const glm::ivec2& size) { setMatricesWindow(size.x, size.y); }

    // Popping the last entry of a stack is a caller fault; the stack keeps one entry.
    void pushModelView() { mModelView.push_back(mModelView.back()); }
    void popModelView();
    void pushProjection() { mProjection.push_back(mProjection.back()); }
    void popProjection();
    void pushMatrices() { pushModelView(); pushProjection(); }
    void popMatrices() { popModelView(); popProjection(); }

    size_t depth() const { return mModelView.size(); }

private:
    MatrixStack() { reset(); }
    std::vector<glm::mat4> mModelView, mProjection;
};

// Pushes both matrices and pops them at the end of the scope.
class ScopedMatrices {
public:
    ScopedMatrices() { MatrixStack::get().pushMatrices(); }
    ~ScopedMatrices() { MatrixStack::get().popMatrices(); }
    ScopedMatrices(const ScopedMatrices&) = delete;
    ScopedMatrices& operator=(const ScopedMatrices&) = delete;
};

} // namespace platform
