#pragma once
// A vertex or index buffer object. Uploads leave the caller's bindings as they were:
// bind() explicitly where a binding is meant to last, e.g. an index buffer
// (GL_ELEMENT_ARRAY_BUFFER) is recorded in the vertex array object bound at bind().
#include "platform/Gl.h"

#include <memory>

namespace platform {

class GlBuffer;
using GlBufferRef = std::shared_ptr<GlBuffer>;

class GlBuffer {
public:
    // target GL_ARRAY_BUFFER or GL_ELEMENT_ARRAY_BUFFER; data may be null.
    static GlBufferRef create(GLenum target, size_t size, const void* data, GLenum usage);

    ~GlBuffer();
    GlBuffer(const GlBuffer&) = delete;
    GlBuffer& operator=(const GlBuffer&) = delete;

    GLuint getId() const { return mId; }
    GLenum getTarget() const { return mTarget; }
    size_t getSize() const { return mSize; }

    void bind() const;
    void unbind() const;
    void bufferData(size_t size, const void* data, GLenum usage);
    // Throws std::out_of_range when the range leaves the buffer.
    void bufferSubData(size_t offset, size_t size, const void* data);

private:
    explicit GlBuffer(GLenum target);

    GLuint mId = 0;
    GLenum mTarget;
    size_t mSize = 0;
    uint64_t mContext = 0;
};

} // namespace platform
