/*
 * Collects quads in one CPU array and draws them from vertex buffers that are kept between draws.
 * After create, each quad registers its texture, is written at nextQuad and is then committed.
 * draw looks for a kept buffer with identical quads; failing that, it takes a slot, splits the
 * quads into runs and uploads them. It then draws run by run and empties the batch. Vertices refer
 * to textures by table id, so the table and the queued quads belong together until draw resets
 * both.
 */
#include "draw/RenderBatch.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/DrawStack.h"
#include "platform/GlScoped.h"
#include "platform/GlTexture.h"

namespace gm {

namespace {

// What one more draw call costs the software renderer, in units of one texture sampled for one
// pixel of the target; measured on llvmpipe, where a draw call costs tens of
// microseconds.
constexpr float drawCallPixels = 8192.0f;

// Triangles upper-left/upper-right/lower-left and lower-left/lower-right/upper-right.
platform::GlBufferRef makeIndexBuffer() {
    // The indices depend only on a quad's position in the batch, so one static buffer serves all
    // slots. Quad 1 owns vertices 4 to 7 and gets 4, 5, 6, 6, 7, 5.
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

void RenderBatch::create(int floatsPerVertex, const std::vector<int>& attributeSizes, int textureIdFloat,
                         ProgramFactory factory, int textureUnits) {
    mFloatsPerVertex = size_t(floatsPerVertex);
    mFloatsPerQuad = mFloatsPerVertex * 4;
    mTextureIdFloat = size_t(textureIdFloat);
    mVertices.assign(mFloatsPerQuad * maxQuads, 0.0f);
    mWritePos = 0;
    mTextureCount = 0;
    mIndexCount = 0;
    mTextureUnits = textureUnits;
    mFactory = std::move(factory);
    for (platform::GlslProgRef& p : mPrograms)
        p.reset();
    // Sizes run 0, 1, 2, 4 and on until the table is covered: 32 units give seven programs, which
    // fills mPrograms. The factory and unit count must be set before this loop.
    for (uint32_t n = 0;; n = n ? n * 2 : 1) {
        programFor(n);
        if (int(n) >= textureUnits)
            break;
    }

    mAttributeSizes = attributeSizes;
    mSlots.clear();
    // Room for every slot up front: slots are handed out by address.
    mSlots.reserve(maxKeptBatches);
    mKeptFloats = 0;
    mIndexBuffer = makeIndexBuffer();
}

RenderBatch::VertexSlot RenderBatch::makeSlot() const {
    VertexSlot slot;
    slot.vao = platform::GlVao::create();
    platform::ScopedVao vao(slot.vao);
    slot.buffer = platform::GlBuffer::create(GL_ARRAY_BUFFER, mFloatsPerQuad * sizeof(float), nullptr, GL_DYNAMIC_DRAW);
    {
        platform::ScopedBuffer buffer(slot.buffer);
        // Attributes are interleaved and tightly packed. Sizes 3, 4, 2, 1, 1 give a stride of 44
        // bytes and offsets 0, 12, 28, 36 and 40.
        const size_t stride = mFloatsPerVertex * sizeof(float);
        size_t offset = 0;
        for (size_t location = 0; location < mAttributeSizes.size(); ++location) {
            platform::GlVao::floatAttrib(GLuint(location), mAttributeSizes[location], stride, offset);
            offset += size_t(mAttributeSizes[location]) * sizeof(float);
        }
    }
    // Bound while the vertex array object is: the binding becomes part of it.
    mIndexBuffer->bind();
    return slot;
}

// Emptying the vertices makes isCreated false, so the batch can be created again. The texture
// references that draw leaves in the table are dropped here too.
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
    mRuns.clear();
    mRuns.shrink_to_fit();
    mSlots.clear();
    mSlots.shrink_to_fit();
    mKeptFloats = 0;
    mIndexBuffer.reset();
}

int RenderBatch::findTexture(const TextureRef& texture) const {
    // Only the first mTextureCount entries count; those beyond may be left over from an earlier
    // batch.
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

// The comparison covers vertices, not textures: equal quads over other textures still match,
// because draw binds the current table. The kept runs were weighed for the viewport of their first
// draw; another viewport changes their cost, not the picture. The batch must not be empty, or a
// slot that gave up its quads would match.
RenderBatch::VertexSlot* RenderBatch::findKept() {
    const size_t bytes = mWritePos * sizeof(float);
    for (VertexSlot& slot : mSlots)
        if (slot.held.size() == mWritePos && std::memcmp(slot.held.data(), mVertices.data(), bytes) == 0)
            return &slot;
    return nullptr;
}

RenderBatch::VertexSlot& RenderBatch::takeSlot(size_t floats) {
    VertexSlot* taken = nullptr;
    if (mSlots.size() < maxKeptBatches) {
        mSlots.push_back(makeSlot());
        taken = &mSlots.back();
    } else {
        taken = &mSlots.front();
        for (VertexSlot& slot : mSlots)
            if (slot.lastUse < taken->lastUse) taken = &slot;
    }
    // mKeptFloats stays the sum of all held sizes. The taken slot is emptied first, so the loop
    // below passes it over. A full batch of 11-float vertices is 440,000 floats, so four fit the
    // budget of 2,097,152 and a fifth pushes out the oldest.
    mKeptFloats -= taken->held.size();
    taken->held.clear();
    while (mKeptFloats + floats > keptFloatBudget) {
        VertexSlot* oldest = nullptr;
        for (VertexSlot& slot : mSlots)
            if (!slot.held.empty() && (!oldest || slot.lastUse < oldest->lastUse)) oldest = &slot;
        // Nothing is left to give up, so a batch larger than the whole budget would still be kept.
        if (!oldest) break;
        mKeptFloats -= oldest->held.size();
        oldest->held.clear();
        oldest->held.shrink_to_fit();
        oldest->runs.clear();
        // Its storage goes too; a later batch allocates what it needs.
        oldest->buffer->bufferData(mFloatsPerQuad * sizeof(float), nullptr, GL_DYNAMIC_DRAW);
    }
    return *taken;
}

// Rounds the count up to a power of two, capped at the table size. With 16 units, 3 textures lead
// to index 3 and a program of 4 samplers.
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
        // Sampler i always reads unit i, so the sampler array is set once for the program's life.
        std::vector<int> samplerUnits(static_cast<size_t>(units));
        for (int i = 0; i < units; ++i)
            samplerUnits[size_t(i)] = i;
        if (units > 0)
            program->uniform("textures", samplerUnits.data(), units);
    }
    return program;
}

// Must round as programFor does, since splitIntoRuns weighs costs by it: 5 textures of 16 units
// give 8, and of 6 units give 6.
uint32_t RenderBatch::programUnits(uint32_t textures) const {
    if (textures == 0)
        return 0;
    uint32_t units = 1;
    while (units < textures)
        units *= 2;
    return std::min(units, uint32_t(mTextureUnits));
}

void RenderBatch::splitIntoRuns() {
    mRuns.clear();
    const uint32_t quads = mIndexCount / 6;
    const size_t f = mFloatsPerVertex;
    // Areas are weighed in the target's pixels: a frame squeezed into a viewport of one row
    // (a lane drawn as a row of pixels) samples far fewer texels than its units suggest.
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    const glm::vec2 frame = DrawStack::getSize();
    // A frame of 800 by 600 units in a viewport of 800 by 1 pixels gives 1/600, so a quad of 100
    // by 50 units weighs about 8 pixels.
    const float pixelsPerUnit = frame.x > 0.0f && frame.y > 0.0f && viewport[2] > 0 && viewport[3] > 0
                                    ? float(viewport[2]) / frame.x * float(viewport[3]) / frame.y
                                    : 1.0f;
    Run run;
    for (uint32_t q = 0; q < quads; ++q) {
        float* v = mVertices.data() + size_t(q) * mFloatsPerQuad;
        // Corners 0, 1 and 2 span the quad (a line's too): its area from their cross product.
        const float ax = v[f] - v[0], ay = v[f + 1] - v[1], bx = v[2 * f] - v[0], by = v[2 * f + 1] - v[1];
        const float area = std::fabs(ax * by - ay * bx) * pixelsPerUnit;
        float* id = v + mTextureIdFloat;
        float local = 0.0f;
        if (*id > 0.0f) {
            // Undoes the 1-based float id, with half a unit of tolerance: 3.0 becomes slot 2.
            const uint8_t slot = uint8_t(*id - 0.5f);
            uint32_t unit = 0;
            while (unit < run.textureCount && run.slots[unit] != slot)
                ++unit;
            if (unit == run.textureCount) {
                // A wider program makes every pixel of the run, and of this quad, sample more
                // units; a new run costs one more draw call.
                const uint32_t now = programUnits(run.textureCount), wider = programUnits(run.textureCount + 1);
                // Alone, the quad would sample one unit, hence wider - 1. With a one-texture run
                // of 4,000 pixels, a quad of 3,000 with a second texture costs 4,000 + 3,000 =
                // 7,000 and joins; one of 5,000 costs 9,000, above 8,192, and starts a new run.
                // Going from 3 to 4 textures widens nothing, so such a quad joins.
                const float widening = run.area * float(wider - now) + area * float(wider - 1);
                if (run.quadCount > 0 && wider > now && widening > drawCallPixels) {
                    mRuns.push_back(run);
                    run = Run();
                    run.firstQuad = q;
                    unit = 0;
                }
                run.slots[unit] = slot;
                ++run.textureCount;
            }
            local = float(unit + 1);
        }
        // The id now counts within the run: table slots 5 and 9 become 1 and 2 if met in that
        // order. Untextured quads keep 0 and fit into any run.
        for (size_t corner = 0; corner < 4; ++corner)
            id[corner * f] = local;
        ++run.quadCount;
        run.area += area;
    }
    if (run.quadCount > 0)
        mRuns.push_back(run);
}

void RenderBatch::draw(const std::string& projectionName) {
    // Serves as the clock for lastUse, by which takeSlot finds the oldest slot.
    ++mDraws;
    VertexSlot* kept = findKept();
    if (kept) {
        ++stats.reusedUploads;
    } else {
        const size_t floats = mWritePos;
        kept = &takeSlot(floats);
        // Kept as queued: splitting rewrites the texture ids in place.
        kept->held.assign(mVertices.begin(), mVertices.begin() + std::ptrdiff_t(floats));
        mKeptFloats += floats;
        splitIntoRuns();
        kept->runs.swap(mRuns);
        const size_t bytes = floats * sizeof(float);
        if (kept->buffer->getSize() >= bytes)
            kept->buffer->bufferSubData(0, bytes, mVertices.data());
        else
            kept->buffer->bufferData(bytes, mVertices.data(), GL_DYNAMIC_DRAW);
    }
    kept->lastUse = mDraws;
    VertexSlot& slot = *kept;
    // Binding a program here lets the scope restore the caller's one at the end; the runs bind
    // their own below.
    platform::ScopedGlslProg program(programFor(0));
    platform::ScopedVao vao(slot.vao);
    platform::ScopedDepth depth(false, false);
    const glm::mat4& projection = DrawStack::getProjection();
    const platform::GlslProg* bound = nullptr;

    GLint previousUnit = GL_TEXTURE0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &previousUnit);
    uint32_t unitsUsed = 0;
    for (const Run& run : slot.runs) {
        const platform::GlslProgRef& current = programFor(run.textureCount);
        // Uniforms belong to a program, so each newly bound one needs the projection. The null
        // start makes the first run set it.
        if (current.get() != bound) {
            current->bind();
            current->uniform(projectionName, projection);
            bound = current.get();
        }
        for (uint32_t i = 0; i < run.textureCount; ++i)
            mTextures[run.slots[i]]->bind(int(i));
        unitsUsed = std::max(unitsUsed, run.textureCount);
        // The offset is in bytes: a run starting at quad 100 begins at index 600, byte 2,400.
        const uintptr_t firstIndex = uintptr_t(run.firstQuad) * 6;
        glDrawElements(GL_TRIANGLES, GLsizei(run.quadCount * 6), GL_UNSIGNED_INT,
                       reinterpret_cast<const void*>(firstIndex * sizeof(uint32_t)));
    }
    // Clears the units up to the widest run, so that none of the batch's textures stays bound
    // there.
    for (uint32_t i = 0; i < unitsUsed; ++i) {
        glActiveTexture(GLenum(GL_TEXTURE0 + i));
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    glActiveTexture(GLenum(previousUnit));

    ++stats.flushes;
    stats.runs += uint32_t(slot.runs.size());
    stats.textures += mTextureCount;
    // The table keeps its references until later textures take the slots.
    mTextureCount = 0;
    mIndexCount = 0;
    mWritePos = 0;
}

} // namespace gm
