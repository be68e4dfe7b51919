// Frame times of the batched renderer: frames of 1k, 10k and 100k small quads over 1, 8 and 40
// textures, and a text frame of 2,000 glyphs, rendered into a frame buffer. Each scenario's
// quads are also recorded once and drawn as a reference: the same vertices in the same shader,
// uploaded with one buffer call and drawn with one indexed call per frame (all textures bound
// up front). The ratio is our frame time over the reference's. Run under a display (Xvfb).
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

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
using Clock = std::chrono::steady_clock;

// Records the quads of one frame as the vertices the renderer would write.
class RecordingBackend : public DrawBackend {
public:
    explicit RecordingBackend(int units) : mUnits(units) {}
    void quad(const Rectf& r, const ColorA& left, const ColorA& right, const TextureRef& texture, const Rectf& uv,
              float grayscale) override {
        float id = 0.0f;
        if (texture) {
            size_t i = 0;
            while (i < textures.size() && textures[i] != texture)
                ++i;
            if (i == textures.size())
                textures.push_back(texture);
            id = float(i % size_t(mUnits) + 1); // the reference binds at most `units` textures
        }
        const float corners[4][4] = {{r.x1, r.y1, uv.x1, uv.y1}, {r.x2, r.y1, uv.x2, uv.y1},
                                     {r.x1, r.y2, uv.x1, uv.y2}, {r.x2, r.y2, uv.x2, uv.y2}};
        for (int k = 0; k < 4; ++k) {
            const ColorA& c = (k % 2 == 0) ? left : right;
            const float v[11] = {corners[k][0], corners[k][1], 0, c.r, c.g, c.b, c.a, corners[k][2], corners[k][3],
                                 id, grayscale};
            vertices.insert(vertices.end(), v, v + 11);
        }
    }
    bool rendersText() const override { return true; }
    std::vector<float> vertices;
    std::vector<TextureRef> textures;

private:
    int mUnits;
};

struct Result {
    double ms = 0.0;
    double flushes = 0.0;
};

template <typename Frame>
Result timeFrames(Frame frame, const std::function<uint32_t()>& flushes) {
    platform::FboRef fbo = platform::Fbo::create(canvasSize, canvasSize);
    platform::ScopedFramebuffer bound(fbo);
    platform::ScopedViewport viewport(0, 0, canvasSize, canvasSize);
    frame(); // warm-up: shader variants, first uploads
    glFinish();
    const uint32_t before = flushes();
    int frames = 0;
    const auto start = Clock::now();
    double elapsed = 0.0;
    while (frames < 3 || elapsed < 0.4) {
        frame();
        glFinish();
        ++frames;
        elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    }
    return {elapsed * 1000.0 / frames, double(flushes() - before) / frames};
}

// The reference: one upload and one indexed draw of the recorded vertices.
Result timeReference(const RecordingBackend& rec, int units) {
    const size_t quads = rec.vertices.size() / 44;
    platform::GlslProgRef program =
        platform::GlslProg::create(ShaderSources::drawVertex(), ShaderSources::drawFragment(units), "reference");
    platform::GlVaoRef vao = platform::GlVao::create();
    platform::GlBufferRef vbo = platform::GlBuffer::create(GL_ARRAY_BUFFER, rec.vertices.size() * sizeof(float),
                                                           nullptr, GL_DYNAMIC_DRAW);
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
    platform::GlBufferRef ibo = platform::GlBuffer::create(GL_ELEMENT_ARRAY_BUFFER, indices.size() * 4,
                                                           indices.data(), GL_STATIC_DRAW);
    {
        platform::ScopedVao bound(vao);
        platform::ScopedBuffer buffer(vbo);
        const int sizes[5] = {3, 4, 2, 1, 1};
        size_t offset = 0;
        for (GLuint l = 0; l < 5; ++l) {
            platform::GlVao::floatAttrib(l, sizes[l], 44, offset);
            offset += size_t(sizes[l]) * 4;
        }
        ibo->bind();
    }
    std::vector<int> samplers(static_cast<size_t>(units));
    for (int i = 0; i < units; ++i)
        samplers[size_t(i)] = i;
    const glm::mat4 projection = [] {
        DrawStack::push({canvasSize, canvasSize}, {0, 0});
        glm::mat4 p = DrawStack::getProjection();
        DrawStack::pop();
        return p;
    }();
    return timeFrames(
        [&] {
            glClearColor(0, 0, 0, 1);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            platform::ScopedGlslProg bound(program);
            platform::ScopedVao boundVao(vao);
            platform::ScopedBlend blend(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
            vbo->bufferSubData(0, rec.vertices.size() * sizeof(float), rec.vertices.data());
            program->uniform("textures", samplers.data(), units);
            program->uniform("uModelViewProjection", projection);
            for (size_t i = 0; i < rec.textures.size() && i < size_t(units); ++i)
                rec.textures[i]->bind(int(i));
            glDrawElements(GL_TRIANGLES, GLsizei(indices.size()), GL_UNSIGNED_INT, nullptr);
            glActiveTexture(GL_TEXTURE0);
        },
        [] { return 0u; });
}

void report(const std::string& name, GlDrawBackend& backend, const std::function<void()>& queue) {
    Draw::setBackend(&backend);
    const Result ours = timeFrames(
        [&] {
            DrawStack::push({canvasSize, canvasSize}, {0, 0});
            Draw::clear(Color(0, 0, 0));
            queue();
            DrawStack::pop();
        },
        [] { return Draw::getStats().flushes; });

    RecordingBackend rec(backend.getTextureUnits());
    Draw::setBackend(&rec);
    queue();
    Draw::setBackend(&backend);
    const Result reference = timeReference(rec, backend.getTextureUnits());
    std::printf("%-26s %9.3f ms/frame  %6.1f flushes (draw calls)/frame  reference %9.3f ms/frame (1 draw call)"
                "  ratio %5.2f\n",
                name.c_str(), ours.ms, ours.flushes, reference.ms, ours.ms / reference.ms);
}

} // namespace

int main() {
    platform::AppSettings settings;
    settings.size = {64, 64};
    settings.hidden = true;
    settings.vsync = false;
    settings.title = "Lumaweave draw benchmark";
    platform::Window window(settings);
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
