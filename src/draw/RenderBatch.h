#pragma once
// The batch one renderer keeps: room for 10,000 quads of its vertex format written in place,
// the table of the textures its quads sample (in order of first use), and the GL objects that
// draw the whole batch. Main thread only.
//
// The batch is uploaded once and drawn in runs of consecutive quads, each with the program that
// switches between just the samplers its quads use: a software renderer evaluates every case of
// the switch for every pixel, so a tile of a picture drawn by a program over a table of 32
// textures costs about ten times what it costs alone. A run ends where widening its program
// would cost more in sampled pixels than a draw call of its own.
//
// Each batch of a frame keeps a vertex buffer of its own, remembering the quads it was queued
// with and the runs they were split into: a batch queued again as it was (an unchanged frame
// drawn again) is drawn from its buffer, neither split nor uploaded again. A changed batch
// takes the buffer used least lately and is written into its storage, which is reallocated
// only when it must grow.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/DrawBackend.h"
#include "core/TextureRef.h"
#include "platform/GlBuffer.h"
#include "platform/GlVao.h"
#include "platform/GlslProg.h"

namespace gm {

class RenderBatch {
public:
    static constexpr uint32_t maxQuads = 10000;
    static constexpr uint32_t maxIndices = maxQuads * 6;
    static constexpr int maxTextureSlots = 32;

    // The batch's program for a texture table of the given size.
    using ProgramFactory = std::function<platform::GlslProgRef(int textureUnits)>;

    // floatsPerVertex fixes the vertex format; attributes are (location, float count) in order;
    // textureIdFloat is where a vertex holds its texture's 1-based id (0: none). The programs
    // for every run size are made here, not in the middle of a frame.
    void create(int floatsPerVertex, const std::vector<int>& attributeSizes, int textureIdFloat,
                ProgramFactory factory, int textureUnits);
    void release();
    bool isCreated() const { return !mVertices.empty(); }

    bool isFull() const { return mIndexCount >= maxIndices; }
    bool isEmpty() const { return mIndexCount == 0; }
    uint32_t getIndexCount() const { return mIndexCount; }
    uint32_t getTextureCount() const { return mTextureCount; }
    int getTextureUnits() const { return mTextureUnits; }
    const TextureRef& getTexture(int slot) const { return mTextures[size_t(slot)]; }

    // 0-based slot of a texture already in the table, or -1.
    int findTexture(const TextureRef& texture) const;
    bool isTextureTableFull() const { return mTextureCount >= uint32_t(mTextureUnits); }
    // Stores a texture in the next slot (the table must not be full); returns its 1-based id.
    float addTexture(const TextureRef& texture);

    // Where the next quad's four vertices go; commit after writing them.
    float* nextQuad() { return mVertices.data() + mWritePos; }
    void commitQuad();

    // The queued quads under the top drawing frame's projection (uniform projectionName),
    // depth off, blending as the caller set it, one indexed draw per run; then the batch is
    // empty again. Program, vertex array, depth state and active unit are restored afterwards.
    void draw(const std::string& projectionName);

    DrawStats stats;

    // Batches kept at most, and the vertices they may hold together (in floats, each kept once
    // here and once in its buffer): a frame of more or larger batches uploads some again.
    static constexpr size_t maxKeptBatches = 32;
    static constexpr size_t keptFloatBudget = size_t(2) << 20;

private:
    // Consecutive quads drawn with one program; its units sample these slots of the table.
    struct Run {
        uint32_t firstQuad = 0;
        uint32_t quadCount = 0;
        float area = 0.0f; // of its quads, in the target's pixels
        uint32_t textureCount = 0;
        std::array<uint8_t, maxTextureSlots> slots{};
    };
    struct VertexSlot {
        platform::GlVaoRef vao;
        platform::GlBufferRef buffer;
        std::vector<float> held; // the quads as queued, before they were split into runs
        std::vector<Run> runs;
        uint64_t lastUse = 0;
    };
    // The slot that holds the queued quads, or null.
    VertexSlot* findKept();
    // A slot for a changed batch of this many floats: a new one while there is room, else the
    // one used least lately; slots used less lately give up what they hold to stay in budget.
    VertexSlot& takeSlot(size_t floats);
    VertexSlot makeSlot() const;
    // Splits the queued quads into runs and gives each vertex its texture's id within its run.
    void splitIntoRuns();
    // The samplers of the program for a run of this many textures.
    uint32_t programUnits(uint32_t textures) const;

    std::vector<float> mVertices;
    size_t mWritePos = 0; // in floats
    size_t mFloatsPerQuad = 0;
    size_t mFloatsPerVertex = 0;
    size_t mTextureIdFloat = 0;
    std::vector<Run> mRuns;
    std::array<TextureRef, maxTextureSlots> mTextures;
    uint32_t mTextureCount = 0;
    uint32_t mIndexCount = 0;
    int mTextureUnits = 16;
    // The program for a run of this many textures: [0] none, [i] up to 1 << (i - 1).
    const platform::GlslProgRef& programFor(uint32_t textures);
    ProgramFactory mFactory;
    std::array<platform::GlslProgRef, 7> mPrograms;
    std::vector<int> mAttributeSizes;
    std::vector<VertexSlot> mSlots;
    size_t mKeptFloats = 0;
    uint64_t mDraws = 0;
    platform::GlBufferRef mIndexBuffer;
};

} // namespace gm
