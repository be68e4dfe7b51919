#include "platform/GlBuffer.h"

#include <stdexcept>
#include <string>

namespace platform {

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
    bind();
    glBufferData(mTarget, GLsizeiptr(size), data, usage);
    mSize = size;
}

void GlBuffer::bufferSubData(size_t offset, size_t size, const void* data) {
    if (offset > mSize || size > mSize - offset)
        throw std::out_of_range("Buffer range " + std::to_string(offset) + "+" + std::to_string(size) +
                                " exceeds " + std::to_string(mSize) + " bytes");
    bind();
    glBufferSubData(mTarget, GLintptr(offset), GLsizeiptr(size), data);
}

} // namespace platform
