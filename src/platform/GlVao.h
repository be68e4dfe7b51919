#pragma once
// A vertex array object: the attribute layout and the index buffer of one renderer.
#include "platform/Gl.h"

#include <memory>

namespace platform {

class GlVao;
using GlVaoRef = std::shared_ptr<GlVao>;

class GlVao {
public:
    static GlVaoRef create();
    ~GlVao();
    GlVao(const GlVao&) = delete;
    GlVao& operator=(const GlVao&) = delete;

    GLuint getId() const { return mId; }
    void bind() const;
    static void unbind();
    // Enables attribute location and points it at float data of the bound array buffer
    // (ScopedBuffer); the VAO must be bound.
    static void floatAttrib(GLuint location, int components, size_t stride, size_t offset);

private:
    GlVao();
    GLuint mId = 0;
    uint64_t mContext = 0;
};

} // namespace platform
