/*
 * Holds vertex or index data in one GL buffer object and uploads into it through a temporary
 * binding. create makes the name, then bufferData sets the storage and records its size, which
 * bufferSubData checks later ranges against. The destructor deletes the name only while the
 * context it came from is live.
 */
#include "platform/GlBuffer.h"

#include <stdexcept>
#include <string>

namespace platform {

namespace {

// Uploading through a binding of its own keeps the caller's binding, and for index
// buffers the element binding of whatever vertex array object is bound.
struct BindForUpload {
    GLenum target;
    GLint previous = 0;
    BindForUpload(GLenum t, GLuint id) : target(t) {
        // The old binding must be read before the new one replaces it.
        glGetIntegerv(t == GL_ELEMENT_ARRAY_BUFFER ? GL_ELEMENT_ARRAY_BUFFER_BINDING : GL_ARRAY_BUFFER_BINDING,
                      &previous);
        glBindBuffer(t, id);
    }
    ~BindForUpload() { glBindBuffer(target, GLuint(previous)); }
};

} // namespace

GlBufferRef GlBuffer::create(GLenum target, size_t size, const void* data, GLenum usage) {
    GlBufferRef b(new GlBuffer(target));
    b->bufferData(size, data, usage);
    return b;
}

GlBuffer::GlBuffer(GLenum target) : mTarget(target), mContext(glContextToken()) { glGenBuffers(1, &mId); }

GlBuffer::~GlBuffer() {
    if (mId && glContextAlive(mContext)) glDeleteBuffers(1, &mId);
}

void GlBuffer::bind() const { glBindBuffer(mTarget, mId); }

void GlBuffer::unbind() const { glBindBuffer(mTarget, 0); }

void GlBuffer::bufferData(size_t size, const void* data, GLenum usage) {
    BindForUpload bound(mTarget, mId);
    glBufferData(mTarget, GLsizeiptr(size), data, usage);
    mSize = size;
}

void GlBuffer::bufferSubData(size_t offset, size_t size, const void* data) {
    // Subtracting avoids a wrap of offset + size: with mSize 64 and offset 60, a size of 8 exceeds
    // the remaining 4 and throws. The first test keeps the subtraction from going below zero.
    if (offset > mSize || size > mSize - offset)
        throw std::out_of_range("Buffer range " + std::to_string(offset) + "+" + std::to_string(size) +
                                " exceeds " + std::to_string(mSize) + " bytes");
    BindForUpload bound(mTarget, mId);
    glBufferSubData(mTarget, GLintptr(offset), GLsizeiptr(size), data);
}

} // namespace platform
