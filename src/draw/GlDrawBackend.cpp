/*
 * Queues quads in two CPU-side batches, ordinary and realtime, and draws them when a batch or its
 * texture table fills up or when a flush is asked for. Each quad call first makes room, then
 * obtains its texture id, then writes four vertices and commits them. The two flushes call each
 * other so that realtime quads are drawn before the ordinary quads queued with them. Polylines
 * bypass the batches and are drawn at once, so quads still queued at that moment are drawn after
 * them. A batch must be initialised before quads are queued in it.
 */
#include "draw/GlDrawBackend.h"

#include <algorithm>

#include "core/Draw.h"
#include "core/DrawStack.h"
#include "draw/ShaderSources.h"
#include "platform/GlScoped.h"
#include "platform/GlTexture.h"
#include "platform/Log.h"

namespace gm {

namespace {

// These must agree with the attribute sizes given to create: 3 + 4 + 2 + 1 + 1 = 11 and 3 + 2 + 12
// * 1 = 17. The texture id follows the floats before it, at 3 + 4 + 2 = 9 and 3 + 2 = 5.
constexpr int drawFloatsPerVertex = 11;
constexpr int realtimeFloatsPerVertex = 17;
constexpr int drawTextureIdFloat = 9;
constexpr int realtimeTextureIdFloat = 5;

std::unique_ptr<GlDrawBackend> installed;

// Returns the position after the vertex, so that calls can be chained through the four corners of
// a quad.
float* writeDrawVertex(float* v, float x, float y, const ColorA& c, float u, float t, float id, float grayscale) {
    v[0] = x;
    v[1] = y;
    v[2] = 0.0f;
    v[3] = c.r;
    v[4] = c.g;
    v[5] = c.b;
    v[6] = c.a;
    v[7] = u;
    v[8] = t;
    v[9] = id;
    v[10] = grayscale;
    return v + drawFloatsPerVertex;
}

} // namespace

// The clamp keeps the table at one slot or more, and within the fixed texture array of
// RenderBatch.
GlDrawBackend::GlDrawBackend(int maxTextureUnits)
    : mMaxTextureUnits(std::clamp(maxTextureUnits, 1, RenderBatch::maxTextureSlots)) {}

// Draw is reset only if it still points here; destroying a second instance leaves the installed
// one in place.
GlDrawBackend::~GlDrawBackend() {
    if (Draw::getBackend() == this)
        Draw::setBackend(nullptr);
}

// The previous renderer goes first, so its GL objects are released before the new one takes over.
// The returned reference is valid until the next install or uninstall.
GlDrawBackend& GlDrawBackend::install(int maxTextureUnits) {
    uninstall();
    installed = std::make_unique<GlDrawBackend>(maxTextureUnits);
    Draw::setBackend(installed.get());
    return *installed;
}

void GlDrawBackend::uninstall() {
    if (!installed)
        return;
    // Cleanup runs while the backend is still installed in Draw. The reset comes last: it runs the
    // destructor, which takes the pointer out of Draw. A second call finds nothing installed and
    // returns.
    Draw::cleanup();
    installed->cleanupRealtime();
    installed.reset();
}

int GlDrawBackend::textureUnits() const { return std::min(platform::glMaxTextureUnits(), mMaxTextureUnits); }

void GlDrawBackend::init() {
    if (mDraw.isCreated())
        return;
    LW_LOG_I("Initializing Draw...");
    mDraw.create(
        drawFloatsPerVertex, {3, 4, 2, 1, 1}, drawTextureIdFloat,
        [](int units) {
            return platform::GlslProg::create(ShaderSources::drawVertex(), ShaderSources::drawFragment(units), "Draw");
        },
        textureUnits());
}

void GlDrawBackend::initRealtime() {
    if (mRealtime.isCreated())
        return;
    LW_LOG_I("Initializing DrawReatime...");
    const std::string asset = platform::GlslProg::loadAssetText("drawRealtime.frag");
    // The batch stores this factory beyond the end of the function, so the shader text is captured
    // by value.
    mRealtime.create(
        realtimeFloatsPerVertex, {3, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, realtimeTextureIdFloat,
        [asset](int units) {
            return platform::GlslProg::create(ShaderSources::realtimeVertex(),
                                              ShaderSources::realtimeFragment(asset, units), "DrawRealtime");
        },
        textureUnits());
}

// Also drops the polyline objects, which the next polyline makes again. The realtime batch is left
// alone; it has its own cleanup.
void GlDrawBackend::cleanup() {
    mDraw.release();
    mLineProgram.reset();
    mLineVao.reset();
    mLineBuffer.reset();
}
void GlDrawBackend::cleanupRealtime() { mRealtime.release(); }

void GlDrawBackend::clear(const Color& colour) { platform::glClearColorDepth(glm::vec4(colour, 1.0f), true); }

// Id 0 means no texture, so slot 0 gets id 1. The caller passes the flush that belongs to the
// batch: it empties the table, and the new texture then becomes id 1 of the next batch.
float GlDrawBackend::textureId(RenderBatch& batch, const TextureRef& texture, void (GlDrawBackend::*flushBatch)()) {
    if (!texture)
        return 0.0f;
    const int slot = batch.findTexture(texture);
    if (slot >= 0)
        return float(slot + 1);
    if (batch.isTextureTableFull())
        (this->*flushBatch)();
    return batch.addTexture(texture);
}

void GlDrawBackend::quad(const Rectf& r, const ColorA& left, const ColorA& right, const TextureRef& texture,
                         const Rectf& uv, float grayscale) {
    if (mDraw.isFull())
        flush();
    // This may flush and move the write position back to the start, so it has to come before
    // nextQuad.
    const float id = textureId(mDraw, texture, &GlDrawBackend::flush);
    float* v = mDraw.nextQuad();
    // The corner order upper left, upper right, lower left, lower right is what the index buffer
    // expects. Left and right colours give a horizontal gradient.
    v = writeDrawVertex(v, r.x1, r.y1, left, uv.x1, uv.y1, id, grayscale);
    v = writeDrawVertex(v, r.x2, r.y1, right, uv.x2, uv.y1, id, grayscale);
    v = writeDrawVertex(v, r.x1, r.y2, left, uv.x1, uv.y2, id, grayscale);
    writeDrawVertex(v, r.x2, r.y2, right, uv.x2, uv.y2, id, grayscale);
    mDraw.commitQuad();
}

// Points come in the same corner order as in quad. Texture id 0 marks the quad as untextured, so
// no table slot is needed.
void GlDrawBackend::quadPoints(const glm::vec2 (&p)[4], const ColorA (&c)[4]) {
    if (mDraw.isFull())
        flush();
    const Rectf& uv = Draw::fullTextureRect;
    float* v = mDraw.nextQuad();
    v = writeDrawVertex(v, p[0].x, p[0].y, c[0], uv.x1, uv.y1, 0.0f, 0.0f);
    v = writeDrawVertex(v, p[1].x, p[1].y, c[1], uv.x2, uv.y1, 0.0f, 0.0f);
    v = writeDrawVertex(v, p[2].x, p[2].y, c[2], uv.x1, uv.y2, 0.0f, 0.0f);
    writeDrawVertex(v, p[3].x, p[3].y, c[3], uv.x2, uv.y2, 0.0f, 0.0f);
    mDraw.commitQuad();
}

void GlDrawBackend::polyline(const std::vector<glm::vec2>& points, const glm::vec2& offset, const glm::vec2& scale,
                             const ColorA& colour) {
    if (points.size() < 2)
        return;
    if (!mLineProgram) {
        mLineProgram = platform::GlslProg::create(R"(#version 330
layout(location = 0) in vec2 position;
uniform mat4 uProjection;
uniform vec2 uOffset;
uniform vec2 uScale;
void main() { gl_Position = uProjection * vec4(uOffset + position * uScale, 0.0, 1.0); }
)",
                                                  R"(#version 330
uniform vec4 uColor;
out vec4 fragColor;
void main() { fragColor = uColor; }
)",
                                                  "Polyline");
        mLineVao = platform::GlVao::create();
        // 65,536 bytes hold 8,192 points of two floats. A longer line reallocates the buffer
        // below, and later lines reuse the larger storage.
        mLineBuffer = platform::GlBuffer::create(GL_ARRAY_BUFFER, 1 << 16, nullptr, GL_STREAM_DRAW);
        // The attribute records the buffer bound at this moment, so both the vertex array and the
        // buffer must be bound before it is set.
        platform::ScopedVao vao(mLineVao);
        platform::ScopedBuffer buffer(mLineBuffer);
        platform::GlVao::floatAttrib(0, 2, sizeof(glm::vec2), 0);
    }
    const size_t bytes = points.size() * sizeof(glm::vec2);
    if (mLineBuffer->getSize() < bytes)
        mLineBuffer->bufferData(bytes, points.data(), GL_STREAM_DRAW);
    else
        mLineBuffer->bufferSubData(0, bytes, points.data());
    platform::ScopedGlslProg program(mLineProgram);
    platform::ScopedVao vao(mLineVao);
    platform::ScopedDepth depth(false, false);
    // Colours blend over the target; the target's alpha stays as it was.
    platform::ScopedBlend blend(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
    mLineProgram->uniform("uProjection", DrawStack::getProjection());
    mLineProgram->uniform("uOffset", offset);
    mLineProgram->uniform("uScale", scale);
    mLineProgram->uniform("uColor", glm::vec4(colour.r, colour.g, colour.b, colour.a));
    glDrawArrays(GL_LINE_STRIP, 0, GLsizei(points.size()));
}

RealtimeVertexValues GlDrawBackend::realtimeValues(const Rectf& rect, int textureHeight, const RealtimeQuad& q) {
    // Degenerate patterns and rectangles give zeros rather than infinities or NaNs in the shader.
    RealtimeVertexValues values;
    // With 16 columns, spacing 4, 10 repeats and width 400, the period is 20, the spacing fraction
    // 0.2, the pixel width 1/16 and the horizontal density 20 * 10 / 400 = 0.5. At width 5 the
    // density would be 40, above the period, so it is held at 20 and the pixel width doubles to
    // 1/8.
    const float period = q.columns + q.spacing;
    const float width = rect.getWidth(), height = rect.getHeight();
    values.spacingFraction = period > 0.0f ? q.spacing / period : 0.0f;
    values.pixWidth = q.columns > 0.0f ? 1.0f / q.columns : 1.0f;
    values.texturePxPerScreenWidth = width > 0.0f ? period * q.repeats / width : 0.0f;
    // More than one repetition per UI point: sample pairs of columns.
    if (values.texturePxPerScreenWidth > period) {
        values.pixWidth = q.columns > 0.0f ? 2.0f / q.columns : 1.0f;
        values.texturePxPerScreenWidth = period;
    }
    values.texturePxPerScreenHeight = height > 0.0f ? float(textureHeight) / height : 0.0f;
    return values;
}

void GlDrawBackend::realtimeQuad(const TextureRef& texture, const Rectf& r, const RealtimeQuad& q) {
    if (!texture)
        return;
    const RealtimeVertexValues values = realtimeValues(r, texture->getHeight(), q);
    if (mRealtime.isFull())
        flushRealtime();
    const float id = textureId(mRealtime, texture, &GlDrawBackend::flushRealtime);
    // Position x, y and texture u, v of each corner; v is 1 along y1 and 0 along y2. The remaining
    // vertex values are the same for all four corners.
    const float corners[4][4] = {
        {r.x1, r.y1, 0.0f, 1.0f}, {r.x2, r.y1, 1.0f, 1.0f}, {r.x1, r.y2, 0.0f, 0.0f}, {r.x2, r.y2, 1.0f, 0.0f}};
    float* v = mRealtime.nextQuad();
    for (const auto& c : corners) {
        const float vertex[realtimeFloatsPerVertex] = {c[0],
                                                       c[1],
                                                       0.0f,
                                                       c[2],
                                                       c[3],
                                                       id,
                                                       q.alpha,
                                                       q.repeats,
                                                       values.spacingFraction,
                                                       values.pixWidth,
                                                       values.texturePxPerScreenWidth,
                                                       values.texturePxPerScreenHeight,
                                                       q.grayscale,
                                                       q.useSmooth ? 1.0f : 0.0f,
                                                       q.temporalResolution,
                                                       q.fade,
                                                       q.offset};
        v = std::copy(std::begin(vertex), std::end(vertex), v);
    }
    mRealtime.commitQuad();
}

void GlDrawBackend::flush() {
    // Without ordinary quads this returns at once, and queued realtime quads wait for
    // flushRealtime.
    if (mDraw.isEmpty())
        return;
    // Realtime columns lie under the quads of the same flush; that flush comes back here and
    // draws this batch itself.
    flushRealtime();
    // If realtime quads were queued, the nested flush has already drawn this batch. If there were
    // none, it is still full and is drawn here.
    if (mDraw.isEmpty())
        return;
    renderDraw();
}

void GlDrawBackend::flushRealtime() {
    if (mRealtime.isEmpty())
        return;
    // Rendering empties the realtime batch before flush is called, and that ends the mutual
    // recursion. Ordinary quads go out too, so whatever is queued later lies above both.
    renderRealtime();
    flush();
}

void GlDrawBackend::renderDraw() {
    // Colours blend over the target; the target's alpha stays as it was.
    platform::ScopedBlend blend(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
    mDraw.draw("uModelViewProjection");
}

void GlDrawBackend::renderRealtime() {
    // Drawn with whatever blending is in effect.
    mRealtime.draw("ciModelViewProjection");
}

} // namespace gm
