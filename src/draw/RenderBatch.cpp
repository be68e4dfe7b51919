#include "draw/RenderBatch.h"

#include <algorithm>
#include <cstring>

#include "core/DrawStack.h"
#include "platform/GlScoped.h"
#include "platform/GlTexture.h"

namespace gm {

namespace {

// Triangles upper-left/upper-right/lower-left and lower-left/lower-right/upper-right.
platform::GlBufferRef makeIndexBuffer() {
    std::vector<uint32_t> indices(RenderBatch::maxIndices);
    for (uint32_t q = 0; q < RenderBatch::maxQuads; ++q) {
        const uint32_t b = q * 4;
        uint32_t* i = indices.data() + size_t(q) * 6;
        i[0] = b;
        i[1] = b + 1;
        i[2] = b + 2;
        i[3] = b + 2;
        i[4] = b + 3;
        i[5] = b + 1;
    }
    return platform::GlBuffer::create(GL_ELEMENT_ARRAY_BUFFER, indices.size() * sizeof(uint32_t), indices.data(),
                                      GL_STATIC_DRAW);
}

} // namespace

void RenderBatch::create(int floatsPerVertex, const std::vector<int>& attributeSizes, ProgramFactory factory,
                         int textureUnits) {
    mFloatsPerQuad = size_t(floatsPerVertex) * 4;
    mVertices.assign(mFloatsPerQuad * maxQuads, 0.0f);
    mWritePos = 0;
    mTextureCount = 0;
    mIndexCount = 0;
    mTextureUnits = textureUnits;
    mFactory = std::move(factory);
    for (platform::GlslProgRef& p : mPrograms)
        p.reset();
    for (uint32_t n = 0;; n = n ? n * 2 : 1) {
        programFor(n);
        if (int(n) >= textureUnits)
            break;
    }

    const size_t stride = size_t(floatsPerVertex) * sizeof(float);
    for (VertexSlot& slot : mSlots) {
        slot.vao = platform::GlVao::create();
        slot.held.clear();
        slot.lastUse = 0;
        platform::ScopedVao vao(slot.vao);
        if (!mIndexBuffer) mIndexBuffer = makeIndexBuffer();
        slot.buffer = platform::GlBuffer::create(GL_ARRAY_BUFFER, mFloatsPerQuad * sizeof(float), nullptr,
                                                 GL_DYNAMIC_DRAW);
        {
            platform::ScopedBuffer buffer(slot.buffer);
            size_t offset = 0;
            for (size_t location = 0; location < attributeSizes.size(); ++location) {
                platform::GlVao::floatAttrib(GLuint(location), attributeSizes[location], stride, offset);
                offset += size_t(attributeSizes[location]) * sizeof(float);
            }
        }
        // Bound while the vertex array object is: the binding becomes part of it.
        mIndexBuffer->bind();
    }
}

void RenderBatch::release() {
    mVertices.clear();
    mVertices.shrink_to_fit();
    mWritePos = 0;
    mTextureCount = 0;
    mIndexCount = 0;
    for (TextureRef& t : mTextures)
        t.reset();
    for (platform::GlslProgRef& p : mPrograms)
        p.reset();
    mFactory = nullptr;
    for (VertexSlot& slot : mSlots) {
        slot.vao.reset();
        slot.buffer.reset();
        slot.held.clear();
        slot.held.shrink_to_fit();
    }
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

RenderBatch::VertexSlot& RenderBatch::slotForQueued() {
    ++mDraws;
    const size_t bytes = mWritePos * sizeof(float);
    for (VertexSlot& slot : mSlots) {
        if (slot.held.size() == mWritePos && std::memcmp(slot.held.data(), mVertices.data(), bytes) == 0) {
            slot.lastUse = mDraws;
            ++stats.reusedUploads;
            return slot;
        }
    }
    VertexSlot* oldest = &mSlots[0];
    for (VertexSlot& slot : mSlots)
        if (slot.lastUse < oldest->lastUse) oldest = &slot;
    // New storage: a draw still queued on the old contents keeps them.
    oldest->buffer->bufferData(bytes, mVertices.data(), GL_DYNAMIC_DRAW);
    oldest->held.assign(mVertices.begin(), mVertices.begin() + std::ptrdiff_t(mWritePos));
    oldest->lastUse = mDraws;
    return *oldest;
}

const platform::GlslProgRef& RenderBatch::programFor(uint32_t textures) {
    size_t index = 0;
    int units = 0;
    if (textures > 0) {
        index = 1;
        units = 1;
        while (uint32_t(units) < textures && units < mTextureUnits) {
            ++index;
            units *= 2;
        }
        units = std::min(units, mTextureUnits);
    }
    platform::GlslProgRef& program = mPrograms[index];
    if (!program) {
        program = mFactory(units);
        // Slot i always samples unit i, so the sampler array is set once for the program's life.
        std::vector<int> samplerUnits(static_cast<size_t>(units));
        for (int i = 0; i < units; ++i)
            samplerUnits[size_t(i)] = i;
        if (units > 0)
            program->uniform("textures", samplerUnits.data(), units);
    }
    return program;
}

void RenderBatch::draw(const std::string& projectionName) {
    const platform::GlslProgRef& current = programFor(mTextureCount);
    platform::ScopedGlslProg program(current);
    VertexSlot& slot = slotForQueued();
    platform::ScopedVao vao(slot.vao);
    platform::ScopedDepth depth(false, false);
    current->uniform(projectionName, DrawStack::getProjection());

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
