// Frame time of a window holding 500 small panels (filled, outlined and labelled tiles) drawn
// into an off-screen application frame: frames in which nothing changed, where the window
// draws its cached picture as one quad, against frames in which a change forces it to render
// every panel into its frame buffer again. Runs alternate between the two and the medians are
// compared; the ratio is the re-render's frame time over the cache hit's, and the same with the
// frame's own clear (an empty frame, timed alongside) taken off both. Run under a display (Xvfb).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "core/Draw.h"
#include "core/DrawRealtime.h"
#include "core/DrawStack.h"
#include "core/TextLine.h"
#include "draw/GlDrawBackend.h"
#include "platform/GlFbo.h"
#include "platform/GlScoped.h"
#include "platform/Window.h"
#include "ui/SimpleWindow.h"

using namespace gm;

namespace {

constexpr int screenWidth = 1000, screenHeight = 640;
constexpr int columns = 25, rows = 20; // 500 tiles
constexpr int runs = 9;
using Clock = std::chrono::steady_clock;

class Tile : public UiComponent {
public:
    Tile(Rectf& parent, Rectf& clip, const glm::vec2& offset, int number)
        : UiComponent(parent, clip, offset), label("P" + std::to_string(number), 10.0f) {
        setSize({36, 26});
        resize();
    }
    void draw() override {
        Draw::rect(rect, ColorA(0.2421f, 0.2421f, 0.2578f, 1.0f));
        Draw::strokedRectInner(rect, ColorA(0.442f, 0.442f, 0.458f, 1.0f), 1.0f);
        Draw::textLine(label, rect.getUpperLeft() + glm::vec2(4.0f, 16.0f));
    }

private:
    TextLine label;
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main() {
    platform::Window glWindow(bench::hiddenWindow("Lumaweave UI benchmark"));
    GlDrawBackend::install();
    Draw::init();
    DrawRealtime::init();

    Rectf area(0, 0, float(screenWidth), float(screenHeight));
    SimpleWindow window(area);
    auto panel = std::make_shared<Content>(window.getContentRect(), window.getViewRect());
    window.addContent(panel);
    for (int i = 0; i < columns * rows; ++i) {
        const glm::vec2 offset(4.0f + float(i % columns) * 39.5f, 4.0f + float(i / columns) * 31.0f);
        panel->addChild(std::make_shared<Tile>(window.getContentRect(), window.getViewRect(), offset, i));
    }
    panel->resize();

    platform::FboRef screen = platform::Fbo::create(screenWidth, screenHeight);
    bool drawWindow = true;
    auto frame = [&] {
        platform::ScopedFramebuffer bound(screen);
        platform::ScopedViewport viewport(0, 0, screenWidth, screenHeight);
        DrawStack::push({float(screenWidth), float(screenHeight)}, {0.0f, 0.0f});
        Draw::clear(Color(0.0f, 0.0f, 0.0f));
        if (drawWindow) {
            window.update();
            window.draw();
        }
        DrawStack::pop();
    };
    // Milliseconds per frame over a run; glFinish makes the GPU's share count.
    auto timeRun = [&](int frames, bool forceRender) {
        frame();
        glFinish();
        const auto start = Clock::now();
        for (int i = 0; i < frames; ++i) {
            if (forceRender) panel->requestRedraw();
            frame();
        }
        glFinish();
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count() / frames;
    };

    timeRun(20, true); // warm-up: glyph layouts, shader variants
    std::vector<double> empty, cached, rendered;
    for (int run = 0; run < runs; ++run) {
        drawWindow = false;
        empty.push_back(timeRun(200, false));
        drawWindow = true;
        cached.push_back(timeRun(200, false));
        rendered.push_back(timeRun(20, true));
    }
    const double bare = median(empty), hit = median(cached), miss = median(rendered);
    std::printf("window of %d panels, %d x %d points, median of %d alternated runs\n", columns * rows, screenWidth,
                screenHeight, runs);
    std::printf("empty frame (clear only)          %8.3f ms/frame\n", bare);
    std::printf("nothing changed (cached picture)  %8.3f ms/frame\n", hit);
    std::printf("forced re-render every frame      %8.3f ms/frame\n", miss);
    std::printf("ratio re-render / cache hit       %8.1f\n", miss / hit);
    std::printf("ratio beyond the empty frame      %8.1f\n", (miss - bare) / (hit - bare));

    window.getContents().hideAll();
    GlDrawBackend::uninstall();
    return 0;
}
