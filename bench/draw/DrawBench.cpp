// Frame times of the batched renderer: frames of 1k, 10k and 100k small quads over 1, 8 and 40
// textures, and a text frame of 2,000 glyphs, rendered into a frame buffer. Each scenario's
// quads are also recorded once and drawn as a reference: the same vertices in the same shader,
// uploaded with one buffer call per frame and drawn with one indexed call per texture table:
// the table holds as many textures as the renderer has units, and a quad whose texture finds
// it full starts the next draw call with an empty table, as the renderer must flush and
// rebind too. The ratio is our frame time over the reference's, each the median of samples
// that alternate the two. Run under a display (Xvfb).
#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "core/Draw.h"
#include "core/DrawRealtime.h"
#include "core/DrawStack.h"
#include "draw/GlDrawBackend.h"
#include "draw/ShaderSources.h"
#include "platform/GlBuffer.h"
#include "platform/GlFbo.h"
#include "platform/GlScoped.h"
#include "platform/GlVao.h"
#include "platform/GlslProg.h"
#include "platform/Window.h"

using namespace gm;

namespace {

constexpr int canvasSize = 512;

// Records the quads of one frame as the vertices the renderer would write, split into the
// draw calls a texture table of `units` entries allows.
class RecordingBackend : public DrawBackend {
public:
    struct Call {
        size_t firstQuad = 0;
        size_t quads = 0;
        std::vector<TextureRef> textures;
    };

    explicit RecordingBackend(int units) : mUnits(size_t(units)) {}
    void quad(const Rectf& r, const ColorA& left, const ColorA& right, const TextureRef& texture, const Rectf& uv,
              float grayscale) override {
        if (calls.empty()) calls.emplace_back();
        float id = 0.0f;
        if (texture) {
            std::vector<TextureRef>* table = &calls.back().textures;
            auto found = std::find(table->begin(), table->end(), texture);
            if (found == table->end()) {
                if (table->size() == mUnits) {
                    Call next;
                    next.firstQuad = calls.back().firstQuad + calls.back().quads;
                    calls.push_back(std::move(next));
                    table = &calls.back().textures;
                }
                table->push_back(texture);
                found = table->end() - 1;
            }
            id = float(found - table->begin() + 1);
        }
        const float corners[4][4] = {{r.x1, r.y1, uv.x1, uv.y1}, {r.x2, r.y1, uv.x2, uv.y1},
                                     {r.x1, r.y2, uv.x1, uv.y2}, {r.x2, r.y2, uv.x2, uv.y2}};
        for (int k = 0; k < 4; ++k) {
            const ColorA& c = (k % 2 == 0) ? left : right;
            const float v[11] = {corners[k][0], corners[k][1], 0, c.r, c.g, c.b, c.a, corners[k][2], corners[k][3],
                                 id, grayscale};
            vertices.insert(vertices.end(), v, v + 11);
        }
        ++calls.back().quads;
    }
    bool rendersText() const override { return true; }
    std::vector<float> vertices;
    std::vector<Call> calls;

private:
    size_t mUnits;
};

constexpr int kSamples = 7;

// Draws one frame into the bound frame buffer and waits for it.
using Frame = std::function<void()>;

// Seconds per frame over `frames` frames.
double timeFrames(const Frame& frame, int frames) {
    return bench::seconds([&] {
               for (int i = 0; i < frames; ++i) {
                   frame();
                   glFinish();
               }
           }) /
           frames;
}

// The reference: one upload of the recorded vertices and one indexed draw per recorded call,
// its textures bound first.
class Reference {
public:
    Reference(const RecordingBackend& rec, int units) : rec(rec), units(units) {
        const size_t quads = rec.vertices.size() / 44;
        program =
            platform::GlslProg::create(ShaderSources::drawVertex(), ShaderSources::drawFragment(units), "reference");
        vao = platform::GlVao::create();
        vbo = platform::GlBuffer::create(GL_ARRAY_BUFFER, rec.vertices.size() * sizeof(float), nullptr,
                                         GL_DYNAMIC_DRAW);
        std::vector<uint32_t> indices(quads * 6);
        for (uint32_t q = 0; q < quads; ++q) {
            const uint32_t b = q * 4, i = q * 6;
            indices[i] = b;
            indices[i + 1] = b + 1;
            indices[i + 2] = b + 2;
            indices[i + 3] = b + 2;
            indices[i + 4] = b + 3;
            indices[i + 5] = b + 1;
        }
        ibo = platform::GlBuffer::create(GL_ELEMENT_ARRAY_BUFFER, indices.size() * 4, indices.data(),
                                         GL_STATIC_DRAW);
        platform::ScopedVao bound(vao);
        platform::ScopedBuffer buffer(vbo);
        const int sizes[5] = {3, 4, 2, 1, 1};
        size_t offset = 0;
        for (GLuint l = 0; l < 5; ++l) {
            platform::GlVao::floatAttrib(l, sizes[l], 44, offset);
            offset += size_t(sizes[l]) * 4;
        }
        ibo->bind();
        samplers.resize(size_t(units));
        for (int i = 0; i < units; ++i)
            samplers[size_t(i)] = i;
        DrawStack::push({canvasSize, canvasSize}, {0, 0});
        projection = DrawStack::getProjection();
        DrawStack::pop();
    }

    void frame() const {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        platform::ScopedGlslProg bound(program);
        platform::ScopedVao boundVao(vao);
        platform::ScopedBlend blend(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
        vbo->bufferSubData(0, rec.vertices.size() * sizeof(float), rec.vertices.data());
        program->uniform("textures", samplers.data(), units);
        program->uniform("uModelViewProjection", projection);
        for (const RecordingBackend::Call& call : rec.calls) {
            for (size_t i = 0; i < call.textures.size(); ++i)
                call.textures[i]->bind(int(i));
            glDrawElements(GL_TRIANGLES, GLsizei(call.quads * 6), GL_UNSIGNED_INT,
                           reinterpret_cast<const void*>(call.firstQuad * 6 * sizeof(uint32_t)));
        }
        glActiveTexture(GL_TEXTURE0);
    }

private:
    const RecordingBackend& rec;
    int units;
    platform::GlslProgRef program;
    platform::GlVaoRef vao;
    platform::GlBufferRef vbo, ibo;
    std::vector<int> samplers;
    glm::mat4 projection;
};

void report(const std::string& name, GlDrawBackend& backend, const std::function<void()>& queue) {
    RecordingBackend rec(backend.getTextureUnits());
    Draw::setBackend(&rec);
    queue();
    Draw::setBackend(&backend);
    const Reference reference(rec, backend.getTextureUnits());

    platform::FboRef fbo = platform::Fbo::create(canvasSize, canvasSize);
    platform::ScopedFramebuffer bound(fbo);
    platform::ScopedViewport viewport(0, 0, canvasSize, canvasSize);
    const Frame ours = [&] {
        DrawStack::push({canvasSize, canvasSize}, {0, 0});
        Draw::clear(Color(0, 0, 0));
        queue();
        DrawStack::pop();
    };
    const Frame theirs = [&] { reference.frame(); };
    // Warm-up (shader variants, first uploads), then enough frames for a sample of ~0.1 s.
    timeFrames(theirs, 1);
    timeFrames(ours, 1);
    const uint32_t before = Draw::getStats().runs;
    const int frames = std::max(2, int(0.1 / timeFrames(ours, 1)));
    const double oursFlushes = double(Draw::getStats().runs - before);
    const bench::Comparison c = bench::compareMeasured(
        kSamples, [&] { return timeFrames(theirs, frames); }, [&] { return timeFrames(ours, frames); });
    std::printf("%-26s %9.3f ms/frame  %6.0f draw calls   reference %9.3f ms/frame  %6zu draw calls   ratio %5.2f"
                "  (median of %d x %d frames)\n",
                name.c_str(), c.subject * 1e3, oursFlushes, c.reference * 1e3, rec.calls.size(), c.ratio(),
                kSamples, frames);
}

} // namespace

int main() {
    platform::Window window(bench::hiddenWindow("Lumaweave draw benchmark"));
    GlDrawBackend& backend = GlDrawBackend::install();
    Draw::init();
    DrawRealtime::init();
    std::printf("texture units %d, canvas %d x %d\n", backend.getTextureUnits(), canvasSize, canvasSize);

    std::vector<TextureRef> textures;
    for (int i = 0; i < 40; ++i) {
        platform::Surface8u s(8, 8, true);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                s.setPixel(x, y, uint8_t(i * 6), uint8_t(x * 30), uint8_t(y * 30), 255);
        textures.push_back(platform::Texture2d::create(s));
    }

    for (int quads : {1000, 10000, 100000}) {
        for (int textureCount : {1, 8, 40}) {
            report(std::to_string(quads) + " quads, " + std::to_string(textureCount) + " textures", backend, [&] {
                for (int i = 0; i < quads; ++i) {
                    const float x = float((i * 7) % (canvasSize - 4)), y = float((i * 13) % (canvasSize - 4));
                    Draw::texture(textures[size_t(i % textureCount)], Rectf(x, y, x + 4, y + 4));
                }
            });
        }
    }

    const std::string line = "Track 12: Solid, Rainbow 0.5s"; // 25 drawable glyphs
    Draw::getFont(13.0f);
    report("2,000 glyphs of text", backend, [&] {
        for (int i = 0; i < 80; ++i)
            Draw::text(line, {float(4 + (i % 2) * 250), float(14 + (i / 2) * 12)}, ColorA(1, 1, 1, 1), 13.0f);
    });

    GlDrawBackend::uninstall();
    return 0;
}
