#include "draw/RenderBatch.h"

#include "core/DrawStack.h"
#include "platform/GlScoped.h"
#include "platform/GlTexture.h"

namespace gm {

void RenderBatch::create(int floatsPerVertex, const std::vector<int>& attributeSizes,
                         const platform::GlslProgRef& program, int textureUnits) {
    mFloatsPerQuad = size_t(floatsPerVertex) * 4;
    mVertices.assign(mFloatsPerQuad * maxQuads, 0.0f);
    mWritePos = 0;
    mTextureCount = 0;
    mIndexCount = 0;
    mTextureUnits = textureUnits;
    mProgram = program;
    // Slot i always samples unit i, so the sampler array is set once for the program's life.
    std::vector<int> samplerUnits(static_cast<size_t>(textureUnits));
    for (int i = 0; i < textureUnits; ++i)
        samplerUnits[size_t(i)] = i;
    mProgram->uniform("textures", samplerUnits.data(), textureUnits);

    const size_t stride = size_t(floatsPerVertex) * sizeof(float);
    mVao = platform::GlVao::create();
    platform::ScopedVao vao(mVao);
    mVertexBuffer =
        platform::GlBuffer::create(GL_ARRAY_BUFFER, mVertices.size() * sizeof(float), nullptr, GL_DYNAMIC_DRAW);
    {
        platform::ScopedBuffer buffer(mVertexBuffer);
        size_t offset = 0;
        for (size_t location = 0; location < attributeSizes.size(); ++location) {
            platform::GlVao::floatAttrib(GLuint(location), attributeSizes[location], stride, offset);
            offset += size_t(attributeSizes[location]) * sizeof(float);
        }
    }
    // Triangles upper-left/upper-right/lower-left and lower-left/lower-right/upper-right.
    std::vector<uint32_t> indices(maxIndices);
    for (uint32_t q = 0; q < maxQuads; ++q) {
        const uint32_t b = q * 4;
        uint32_t* i = indices.data() + size_t(q) * 6;
        i[0] = b;
        i[1] = b + 1;
        i[2] = b + 2;
        i[3] = b + 2;
        i[4] = b + 3;
        i[5] = b + 1;
    }
    mIndexBuffer = platform::GlBuffer::create(GL_ELEMENT_ARRAY_BUFFER, indices.size() * sizeof(uint32_t),
                                              indices.data(), GL_STATIC_DRAW);
    // Bound while the vertex array object is: the binding becomes part of it.
    mIndexBuffer->bind();
}

void RenderBatch::release() {
    mVertices.clear();
    mVertices.shrink_to_fit();
    mWritePos = 0;
    mTextureCount = 0;
    mIndexCount = 0;
    for (TextureRef& t : mTextures)
        t.reset();
    mProgram.reset();
    mVao.reset();
    mVertexBuffer.reset();
    mIndexBuffer.reset();
}

int RenderBatch::findTexture(const TextureRef& texture) const {
    for (uint32_t i = 0; i < mTextureCount; ++i)
        if (mTextures[i] == texture)
            return int(i);
    return -1;
}

float RenderBatch::addTexture(const TextureRef& texture) {
    mTextures[mTextureCount] = texture;
    ++mTextureCount;
    return float(mTextureCount);
}

void RenderBatch::commitQuad() {
    mWritePos += mFloatsPerQuad;
    mIndexCount += 6;
    ++stats.quads;
}

void RenderBatch::draw(const std::string& projectionName) {
    platform::ScopedGlslProg program(mProgram);
    platform::ScopedVao vao(mVao);
    platform::ScopedDepth depth(false, false);
    mVertexBuffer->bufferSubData(0, mWritePos * sizeof(float), mVertices.data());
    mProgram->uniform(projectionName, DrawStack::getProjection());

    GLint previousUnit = GL_TEXTURE0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &previousUnit);
    for (uint32_t i = 0; i < mTextureCount; ++i)
        mTextures[i]->bind(int(i));
    glDrawElements(GL_TRIANGLES, GLsizei(mIndexCount), GL_UNSIGNED_INT, nullptr);
    for (uint32_t i = 0; i < mTextureCount; ++i)
        mTextures[i]->unbind(int(i));
    glActiveTexture(GLenum(previousUnit));

    ++stats.flushes;
    stats.textures += mTextureCount;
    // The table keeps its references until later textures take the slots.
    mTextureCount = 0;
    mIndexCount = 0;
    mWritePos = 0;
}

} // namespace gm
