// Element previews at timeline scale: 5,000 effect elements of distinct looks visible at once,
// drawn through TrackList::draw into a 1920 x 1080 frame buffer of a hidden window (a show of
// 10,000, two screens long). Prints the first frame, the frames until every preview is made,
// the steady frame with its draw calls and vertex uploads, the first frame after an undo, and
// the preview memory after viewing both ends of the show. Frames end with glFinish, so the
// software renderer's work is counted. The figures measured on the model before shared
// previews (same show size, same renderer) are printed beside them as the reference. The steady
// frame is also counted in full-window fills: one textured quad over the whole frame buffer,
// timed in the same run, is the unit (goal: at most 2.0 of them per steady frame). Last, the
// same show in a timeline window: a frame of the rubber band growing over four lanes beside a
// frame of the pointer hovering, each drawn as the application draws the window.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "core/Draw.h"
#include "core/DrawRealtime.h"
#include "core/DrawStack.h"
#include "core/Globals.h"
#include "draw/GlDrawBackend.h"
#include "effects/ZoDotsElement.h"
#include "effects/ZoFlashElement.h"
#include "effects/ZoGradientElement.h"
#include "effects/ZoPulseElement.h"
#include "effects/ZoRainbowElement.h"
#include "effects/ZoSolidElement.h"
#include "model/History.h"
#include "model/PreviewCache.h"
#include "model/TrackList.h"
#include "platform/KeyCodes.h"
#include "platform/MouseEvent.h"
#include "preview/Waveform.h"
#include "timeline/TimelineWindow.h"
#include "platform/GlFbo.h"
#include "platform/GlScoped.h"
#include "platform/GlTexture.h"
#include "platform/Surface.h"
#include "platform/Window.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kGroups = 7; // two lanes each: 14 lanes of 80 px cover the height
constexpr int kVisible = 5000;
constexpr int kScreens = 2;
constexpr int kElementMs = 400;
constexpr int kSlotMs = 500;
constexpr int kSteady = 15;

// Figures of the model before shared previews, measured on this renderer.
constexpr double kOldFirstFrameMs = 4900.0;
constexpr double kOldUndoFrameMs = 1400.0;
constexpr int kOldDrawCalls = 107;
constexpr double kOldMiBVisible = 1000.0;
constexpr double kOldMiBBothEnds = 2100.0;

gm::Color colourOf(int i) {
    return gm::Color(float(i % 97) / 96.0f, float((i / 97) % 89) / 88.0f, float((i / 8633) % 2));
}

// Six kinds in turn, every element of its own look.
gm::AbstractElementRef makeElement(int i, int seed) {
    const gm::Color c = colourOf(i + seed);
    switch (i % 6) {
    case 0: return std::make_shared<gm::ZoSolidElement>(c);
    case 1: return std::make_shared<gm::ZoGradientElement>(c, gm::Color(1.0f) - c);
    case 2: return std::make_shared<gm::ZoFlashElement>(c, gm::Color(0.0f), 40, 100);
    case 3: return std::make_shared<gm::ZoRainbowElement>(c, 1000);
    case 4: return std::make_shared<gm::ZoDotsElement>(c, 0.0);
    default: return std::make_shared<gm::ZoPulseElement>(c, 30);
    }
}

struct Show {
    gm::Rectf tracksArea{0.0f, 0.0f, float(kWidth), 0.0f};
    gm::Rectf timelineView{0.0f, 0.0f, float(kWidth), float(kHeight)};
    std::shared_ptr<gm::TrackList> list = std::make_shared<gm::TrackList>();
    gm::History history;
    int perLane = 0;

    explicit Show(int seed) {
        list->setup(&tracksArea, &timelineView);
        int index = 0;
        std::vector<gm::TrackRef> lanes;
        for (int g = 0; g < kGroups; ++g)
            for (const gm::TrackRef& t : list->addGroup(gm::DeviceConfig(2), "g" + std::to_string(g))->getTracks())
                lanes.push_back(t);
        perLane = (kVisible + int(lanes.size()) - 1) / int(lanes.size());
        for (const gm::TrackRef& lane : lanes) {
            std::vector<gm::AbstractElementRef>& elements = lane->editElements();
            for (int i = 0; i < perLane * kScreens; ++i) {
                gm::AbstractElementRef e = makeElement(index++, seed);
                e->setTimes(i * kSlotMs, i * kSlotMs + kElementMs);
                elements.push_back(e);
            }
            lane->setChanged();
        }
        list->relayout();
        list->checkChanges();
        gm::startMark = 0;
        gm::endMark = perLane * kScreens * kSlotMs;
        history.setup(list);
    }

    // The view onto screen s (0 the start of the show).
    void scrollTo(int screen) {
        const int screenMs = perLane * kSlotMs;
        gm::timelineZoom = float(kWidth) / float(screenMs);
        gm::visibleStartTime = screen * screenMs;
        gm::visibleEndTime = (screen + 1) * screenMs - 1;
        tracksArea.x1 = -float(gm::visibleStartTime) * gm::timelineZoom;
        tracksArea.x2 = tracksArea.x1 + float(kScreens * screenMs) * gm::timelineZoom;
    }

    int visibleElements() const {
        int n = 0;
        for (const gm::AbstractElementRef& e : list->getElements(true)) n += e->isInView() ? 1 : 0;
        return n;
    }
};

struct Frame {
    double ms = 0.0;
    double cpuMs = 0.0; // queuing the frame, before the renderer draws it
    bool deferred = false;
    uint32_t drawCalls = 0;
    uint32_t batches = 0;
    uint32_t reused = 0;
};

Frame drawFrame(Show& show, const platform::FboRef& target) {
    gm::Draw::resetStats();
    gm::DrawRealtime::resetStats();
    Frame f;
    // Changes from before the frame (an undo) are not the frame's own.
    show.list->consumeChanged();
    f.ms = 1e3 * bench::seconds([&] {
        platform::ScopedFramebuffer bound(target);
        platform::ScopedViewport viewport(0, 0, kWidth, kHeight);
        gm::DrawStack::push(glm::vec2(kWidth, kHeight), {0, 0});
        f.cpuMs = 1e3 * bench::seconds([&] { show.list->draw(); });
        gm::DrawStack::pop();
        glFinish();
    });
    // TrackList::draw asks for the next frame through its change flag when previews wait.
    f.deferred = show.list->consumeChanged();
    const gm::DrawStats d = gm::Draw::getStats(), r = gm::DrawRealtime::getStats();
    f.drawCalls = d.runs + r.runs;
    f.batches = d.flushes + r.flushes;
    f.reused = d.reusedUploads + r.reusedUploads;
    return f;
}

// Frames until no preview waits; returns their count and adds their time.
int settle(Show& show, const platform::FboRef& target, double& totalMs, double& slowestMs) {
    int frames = 0;
    for (;;) {
        const Frame f = drawFrame(show, target);
        totalMs += f.ms;
        slowestMs = std::max(slowestMs, f.ms);
        ++frames;
        if (!f.deferred || frames > 1000) return frames;
    }
}

// One textured quad over the whole frame buffer, the way the renderer draws any picture.
double fullWindowFillMs(const platform::FboRef& target) {
    platform::Surface8u picture(256, 256, true);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            picture.setPixel(x, y, uint8_t(x), uint8_t(y), uint8_t(x ^ y), 255);
    const gm::TextureRef texture = platform::Texture2d::create(picture);
    std::vector<double> ms;
    for (int i = 0; i < kSteady + 2; ++i) {
        const double t = 1e3 * bench::seconds([&] {
            platform::ScopedFramebuffer bound(target);
            platform::ScopedViewport viewport(0, 0, kWidth, kHeight);
            gm::DrawStack::push(glm::vec2(kWidth, kHeight), {0, 0});
            gm::Draw::texture(texture, gm::Rectf(0.0f, 0.0f, float(kWidth), float(kHeight)));
            gm::Draw::flush();
            gm::DrawStack::pop();
            glFinish();
        });
        if (i >= 2) ms.push_back(t);
    }
    return bench::median(ms);
}

// Median frame of the window after each of the events: the update, then the window drawn with
// its overlays, as the application's frame draws it.
template <typename Event>
double windowFrameMs(gm::TimelineWindow& window, const platform::FboRef& target, int count, Event&& event) {
    std::vector<double> ms;
    for (int i = 0; i < count; ++i) {
        event(i);
        ms.push_back(1e3 * bench::seconds([&] {
            window.update();
            platform::ScopedFramebuffer bound(target);
            platform::ScopedViewport viewport(0, 0, kWidth, kHeight);
            gm::DrawStack::push(glm::vec2(kWidth, kHeight), {0, 0});
            window.draw();
            window.drawOverlay();
            gm::Draw::flush();
            gm::DrawRealtime::flush();
            gm::DrawStack::pop();
            glFinish();
        }));
    }
    return bench::median(ms);
}

void rubberBand(const platform::FboRef& target) {
    Show show(kVisible * kScreens * 5);
    gm::Rectf parent(0.0f, 0.0f, float(kWidth), float(kHeight));
    gm::TimelineWindow window(parent, show.list, std::make_shared<gm::Waveform>(), nullptr);
    show.scrollTo(0);
    gm::timelineZoom = float(kWidth) / float(show.perLane * kSlotMs);
    window.resize();
    // Every preview made before the frames are timed.
    for (int i = 0; i < 200; ++i) windowFrameMs(window, target, 1, [](int) {});
    const std::vector<gm::TrackRef> lanes = show.list->getTracks(false);
    const float top = (lanes[2]->getRect().y1 + lanes[2]->getRect().y2) * 0.5f;
    const float bottom = (lanes[5]->getRect().y1 + lanes[5]->getRect().y2) * 0.5f;
    const float x0 = window.getCompositionRect().x1 + 200.0f;
    using platform::MouseEvent;
    const double hover = windowFrameMs(window, target, kSteady, [&](int i) {
        MouseEvent e({int(x0) + 4 * i, int(top)}, MouseEvent::None, 0, 0);
        window.mouseMove(e);
    });
    MouseEvent press({int(x0), int(top)}, MouseEvent::Left, MouseEvent::Left, platform::Mod::Alt);
    window.mouseDown(press);
    const double band = windowFrameMs(window, target, kSteady, [&](int i) {
        MouseEvent e({int(x0) + 20 + 6 * i, int(bottom)}, MouseEvent::None, MouseEvent::Left, platform::Mod::Alt);
        window.mouseDrag(e);
    });
    MouseEvent release({int(x0) + 20 + 6 * kSteady, int(bottom)}, MouseEvent::Left, 0, platform::Mod::Alt);
    window.mouseUp(release);
    std::printf("rubber band over 4 of %zu lanes: frame %.2f ms, hover frame %.2f ms: %.2f x the hover frame\n",
                lanes.size(), band, hover, band / hover);
}

double previewMiB() {
    const gm::PreviewCache& c = gm::PreviewCache::get();
    return double(c.getFboBytes() + c.getAtlasBytes()) / (1024.0 * 1024.0);
}

} // namespace

int main() {
    const bench::QuietLog quiet;
    platform::AppSettings settings = bench::hiddenWindow("Lumaweave element preview benchmark");
    settings.size = {kWidth, kHeight};
    platform::Window window(settings);
    gm::GlDrawBackend::install();
    gm::Draw::init();
    gm::DrawRealtime::init();
    gm::realtimePreview = 2;
    {
        platform::Fbo::Format format;
        format.depth(false);
        const platform::FboRef target = platform::Fbo::create(kWidth, kHeight, format);
        Show show(0);
        show.scrollTo(0);
        gm::PreviewCache& cache = gm::PreviewCache::get();
        std::printf("show: %zu elements in %zu lanes, %d visible at %d x %d (%.1f px each)\n",
                    show.list->getElementCount(), show.list->getTrackCount(), show.visibleElements(), kWidth,
                    kHeight, double(kElementMs) * gm::timelineZoom);

        // The application has drawn before a show is opened: lanes, headers and their text are
        // warmed up by a frame that shows none of the elements.
        {
            const int s0 = gm::visibleStartTime, s1 = gm::visibleEndTime;
            gm::visibleStartTime = gm::visibleEndTime = 100000000;
            drawFrame(show, target);
            gm::visibleStartTime = s0;
            gm::visibleEndTime = s1;
        }
        const Frame first = drawFrame(show, target);
        double settleMs = first.ms, slowest = first.ms;
        const int frames = first.deferred ? 1 + settle(show, target, settleMs, slowest) : 1;
        std::printf("first frame            %8.1f ms   (before %.0f ms, ratio %.3f), %.1f ms of it queuing\n",
                    first.ms, kOldFirstFrameMs, first.ms / kOldFirstFrameMs, first.cpuMs);
        std::printf("  all previews made after %d frames, %.1f ms in all, slowest frame %.1f ms\n", frames,
                    settleMs, slowest);
        {
            // A second show opened in the same run: the renderer's programs are warm by now, as
            // they are in an application that has drawn before.
            Show other(kVisible * kScreens * 3);
            other.scrollTo(0);
            const Frame f = drawFrame(other, target);
            double ms = f.ms, worst = f.ms;
            const int n = f.deferred ? 1 + settle(other, target, ms, worst) : 1;
            std::printf("first frame of a second show %8.1f ms (%.1f ms queuing); all previews after %d frames, "
                        "slowest %.1f ms\n",
                        f.ms, f.cpuMs, n, worst);
        }
        show.scrollTo(0);

        std::vector<double> steady, steadyCpu;
        Frame last;
        for (int i = 0; i < kSteady; ++i) {
            last = drawFrame(show, target);
            steady.push_back(last.ms);
            steadyCpu.push_back(last.cpuMs);
        }
        const double fill = fullWindowFillMs(target);
        std::printf("steady frame           %8.2f ms   (median of %d; goal 8 ms), %.2f ms of it queuing\n",
                    bench::median(steady), kSteady, bench::median(steadyCpu));
        std::printf("  one full-window textured quad %.2f ms: the steady frame is %.2f fills (goal at most 2.0, %s)\n",
                    fill, bench::median(steady) / fill, bench::median(steady) / fill <= 2.0 ? "met" : "missed");
        {
            const int s0 = gm::visibleStartTime, s1 = gm::visibleEndTime;
            gm::visibleStartTime = gm::visibleEndTime = 100000000;
            std::vector<double> empty;
            for (int i = 0; i < 5; ++i) empty.push_back(drawFrame(show, target).ms);
            gm::visibleStartTime = s0;
            gm::visibleEndTime = s1;
            std::printf("  lanes alone %8.2f ms\n", bench::median(empty));
        }
        std::printf("  draw calls %u (before %d), batches drawn without a new upload %u of %u\n", last.drawCalls,
                    kOldDrawCalls, last.reused, last.batches);
        std::printf("  preview memory %.1f MiB: frame buffers %.1f MiB, atlas %.1f MiB, %zu strips, %zu looks "
                    "(before about %.0f MiB)\n",
                    previewMiB(), double(cache.getFboBytes()) / 1048576.0, double(cache.getAtlasBytes()) / 1048576.0,
                    cache.getStripCount(), cache.getEntryCount(), kOldMiBVisible);

        // Undo: a recorded edit of one element, then its undo restores clones of the whole show.
        show.history.noteChanges();
        show.history.update();
        const gm::AbstractElementRef edited = show.list->getTracks(true).front()->getElement(3);
        edited->moveTo(edited->getStartTime() + 50);
        show.history.noteChanges();
        show.history.update();
        const double undoMs = 1e3 * bench::seconds([&] {
            show.history.requestUndo();
            show.history.update();
        });
        const Frame afterUndo = drawFrame(show, target);
        std::printf("undo (model restore)   %8.1f ms\n", undoMs);
        std::printf("first frame after undo %8.1f ms   (before %.0f ms, ratio %.3f), %.1f ms queuing%s\n",
                    afterUndo.ms, kOldUndoFrameMs, afterUndo.ms / kOldUndoFrameMs, afterUndo.cpuMs,
                    afterUndo.deferred ? ", some previews deferred" : ", every preview kept");

        // The far end of the show, then back.
        show.scrollTo(kScreens - 1);
        const Frame far = drawFrame(show, target);
        double farMs = far.ms, farSlowest = far.ms;
        const int farFrames = far.deferred ? 1 + settle(show, target, farMs, farSlowest) : 1;
        show.scrollTo(0);
        double backMs = 0.0, backSlowest = 0.0;
        const int backFrames = settle(show, target, backMs, backSlowest);
        std::printf("far end: first frame %.1f ms, previews made after %d frames (slowest %.1f ms); back at the "
                    "start after %d frames\n",
                    far.ms, farFrames, farSlowest, backFrames);
        std::printf("  preview memory after viewing both ends %.1f MiB (before about %.0f MiB; budget %.0f MiB)\n",
                    previewMiB(), kOldMiBBothEnds,
                    double(cache.getFboBudget() + cache.getAtlasBudget()) / 1048576.0);

        // Everything made in one frame, for the cost of the builds themselves.
        cache.releaseAll();
        cache.setFrameBudget(-1.0, -1);
        const Frame cold = drawFrame(show, target);
        std::printf("one frame making all %d visible previews at once: %.1f ms\n", show.visibleElements(), cold.ms);
        cache.resetSettings();
        rubberBand(target);
    }
    gm::PreviewCache::get().releaseAll();
    gm::GlDrawBackend::uninstall();
    return 0;
}
