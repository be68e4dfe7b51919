/*
 * Owns one vertex array name and deletes it only while glContextAlive still accepts the token
 * taken at construction.
 */
#include "platform/GlVao.h"

namespace platform {

GlVaoRef GlVao::create() { return GlVaoRef(new GlVao()); }

GlVao::GlVao() : mContext(glContextToken()) { glGenVertexArrays(1, &mId); }

GlVao::~GlVao() {
    if (mId && glContextAlive(mContext)) glDeleteVertexArrays(1, &mId);
}

void GlVao::bind() const { glBindVertexArray(mId); }

void GlVao::unbind() { glBindVertexArray(0); }

// Both calls record into the currently bound VAO; stride and offset are in bytes.
void GlVao::floatAttrib(GLuint location, int components, size_t stride, size_t offset) {
    glEnableVertexAttribArray(location);
    glVertexAttribPointer(location, components, GL_FLOAT, GL_FALSE, GLsizei(stride),
                          reinterpret_cast<const void*>(offset));
}

} // namespace platform
