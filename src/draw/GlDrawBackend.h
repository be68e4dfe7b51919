#pragma once
// The OpenGL renderer behind Draw and DrawRealtime: two batches of up to 10,000 quads and up to
// 32 textures each, drawn with one indexed call per flush, the texture chosen per vertex in the
// shader. Installed by the application once the GL context exists:
//   GlDrawBackend::install(); Draw::init(); DrawRealtime::init();
// and removed with uninstall() before the context goes. Main thread only.
#include <memory>

#include "core/DrawBackend.h"
#include "draw/RenderBatch.h"

namespace gm {

// What one pixel-column quad hands to the shader besides its corners and texture.
struct RealtimeVertexValues {
    float spacingFraction = 0.0f;
    float pixWidth = 1.0f;
    float texturePxPerScreenWidth = 0.0f;
    float texturePxPerScreenHeight = 0.0f;
};

class GlDrawBackend : public DrawBackend {
public:
    // maxTextureUnits lowers the texture table below what the driver offers (tests).
    explicit GlDrawBackend(int maxTextureUnits = RenderBatch::maxTextureSlots);
    ~GlDrawBackend() override;

    // Makes the process-wide renderer and installs it in Draw.
    static GlDrawBackend& install(int maxTextureUnits = RenderBatch::maxTextureSlots);
    // Cleans both batches up and uninstalls; GL objects go while the context still exists.
    static void uninstall();

    static RealtimeVertexValues realtimeValues(const Rectf& rect, int textureHeight, const RealtimeQuad& quad);

    void init() override;
    void initRealtime() override;
    void cleanup() override;
    void cleanupRealtime() override;
    void clear(const Color& colour) override;
    void quad(const Rectf& rect, const ColorA& left, const ColorA& right, const TextureRef& texture, const Rectf& uv,
              float grayscale) override;
    void quadPoints(const glm::vec2 (&points)[4], const ColorA (&colours)[4]) override;
    void realtimeQuad(const TextureRef& texture, const Rectf& rect, const RealtimeQuad& quad) override;
    void polyline(const std::vector<glm::vec2>& points, const glm::vec2& offset, const glm::vec2& scale,
                  const ColorA& colour) override;
    void flush() override;
    void flushRealtime() override;
    DrawStats getStats() const override { return mDraw.stats; }
    DrawStats getRealtimeStats() const override { return mRealtime.stats; }
    void resetStats() override { mDraw.stats = DrawStats(); }
    void resetRealtimeStats() override { mRealtime.stats = DrawStats(); }
    bool rendersText() const override { return true; }

    int getTextureUnits() const { return mDraw.getTextureUnits(); }
    int getRealtimeTextureUnits() const { return mRealtime.getTextureUnits(); }
    uint32_t getQueuedQuads() const { return mDraw.getIndexCount() / 6; }
    uint32_t getQueuedRealtimeQuads() const { return mRealtime.getIndexCount() / 6; }
    uint32_t getTextureCount() const { return mDraw.getTextureCount(); }

private:
    int textureUnits() const;
    // The texture's 1-based id in the batch's table; a full table is flushed first.
    float textureId(RenderBatch& batch, const TextureRef& texture, void (GlDrawBackend::*flushBatch)());
    void renderDraw();
    void renderRealtime();

    int mMaxTextureUnits;
    RenderBatch mDraw;
    RenderBatch mRealtime;
    // The line strips of polylines, made at the first one.
    platform::GlslProgRef mLineProgram;
    platform::GlVaoRef mLineVao;
    platform::GlBufferRef mLineBuffer;
};

} // namespace gm
