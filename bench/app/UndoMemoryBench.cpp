// Memory of the running application's Gui over 200 undo steps: a show of 16 groups x 2 lanes x
// 100 elements (effects, crossfades, pictures and grouped elements in turn) drawn in a 1280 x 800
// window, then 200 steps, each an edit of an element on screen (a colour, a picture's look, a
// length, a selection), a frame, an undo, a frame, a redo and a frame, as the application runs
// them. Prints the resident memory before, after the 200 steps, the undo ring's own share (what
// clearing it gives back to the heap), after the ring is cleared, and beside them a figure per
// cause: what the stored copies keep of the live show (frame buffers, neighbours), the preview
// cache's frame buffers and atlas (bounded by their budgets) and the heap's free memory. The
// reference is the growth the ring's own share explains; the goal, at most 10 MiB beyond it and
// the preview cache's growth, which its budgets bound. Each figure is taken after the application
// has been left quiet long enough to give freed heap memory back, as after a user's edits.
// Run under a display (Xvfb) with Mesa's software renderer, whose textures live in this process.
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "BenchSupport.h"
#include "GuiFrame.h"
#include "MixedShow.h"
#include "app/Gui.h"
#include "comm/DeviceList.h"
#include "core/Globals.h"
#include "effects/CrossfadeElement.h"
#include "effects/GroupedElement.h"
#include "effects/ImgElement.h"
#include "effects/ZoDotsElement.h"
#include "effects/ZoSolidElement.h"
#include "model/History.h"
#include "model/ImageFingerprint.h"
#include "model/PreviewCache.h"
#include "model/PreviewSettings.h"
#include "model/TimeControl.h"
#include "model/TrackList.h"
#include "platform/Files.h"
#include "platform/GlFbo.h"
#include "platform/HeapTrim.h"
#include "preview/Preview.h"
#include "preview/Waveform.h"
#include "project/Settings.h"

using namespace gm;

namespace {

constexpr int width = 1280, height = 800;
constexpr int kGroups = 16, kPerLane = 100, kElementMs = 400;
constexpr int kSteps = 200;
constexpr double kRestGoalMiB = 10.0;

double residentMiB() { return bench::statusMiB("VmRSS"); }
constexpr double kMiB = 1024.0 * 1024.0;
// In use: small blocks and mapped large ones; free: what the heap keeps for reuse.
double heapInUseMiB() {
    const struct mallinfo2 m = mallinfo2();
    return double(m.uordblks + m.hblkhd) / kMiB;
}
double heapFreeMiB() { return double(mallinfo2().fordblks) / kMiB; }

AbstractElementRef placed(AbstractElementRef element, int start, int end) {
    element->setTimes(start, end);
    return element;
}

int addPicture(TrackList& list) {
    auto picture = std::make_shared<platform::Surface8u>(400, 100, false);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 400; ++x) picture->setPixel(x, y, uint8_t(x), uint8_t(y * 2), uint8_t(x ^ y));
    return list.getImages().addImage("bench.png", picture, nullptr, computeImageFingerprint(*picture));
}

// Per lane, in turn: an effect, a crossfade, a picture, a crossfade, a grouped element of two
// layers; neighbours touch, so every crossfade links to both of its neighbours.
void buildShow(TrackList& list) {
    const int imageId = addPicture(list);
    for (int g = 0; g < kGroups; ++g) {
        TrackGroupRef group = list.addGroup(DeviceConfig(bench::kDeviceType), "group " + std::to_string(g));
        const std::vector<DeviceSegment> segments = group->getDeviceConfig().getSegments();
        for (const TrackRef& track : group->getTracks()) {
            for (int i = 0; i < kPerLane; ++i) {
                const int start = i * kElementMs, end = start + kElementMs;
                AbstractElementRef e;
                switch (i % 5) {
                case 0: e = bench::makeMixedElement(i + g); break;
                case 2: e = std::make_shared<ImgElement>(imageId, false, &list.getImages(), 1.0f, 0.0f); break;
                case 4: {
                    std::vector<GroupLayer> layers;
                    layers.push_back({segments.front(), placed(std::make_shared<ZoSolidElement>(
                                                                   Color(0.2f, 0.4f, float(i % 7) / 6.0f)),
                                                               start, end)});
                    layers.push_back({segments.back(), placed(std::make_shared<ZoDotsElement>(
                                                                  Color(1.0f, 0.5f, 0.0f), double(i % 4)),
                                                              start, end)});
                    e = std::make_shared<GroupedElement>(layers, start, end, false);
                    break;
                }
                default: e = std::make_shared<CrossfadeElement>(); break;
                }
                track->addElement(placed(e, start, end), false);
            }
        }
    }
}

// The frame buffers held by the elements (kinds with one of their own), by object.
void collectFbos(const AbstractElement& e, std::unordered_set<const platform::Fbo*>& into, size_t& bytes) {
    if (e.getPreview()) return; // the preview cache's, counted there
    if (const std::shared_ptr<platform::Fbo> fbo = e.getFbo())
        if (into.insert(fbo.get()).second) bytes += size_t(fbo->getWidth()) * size_t(fbo->getHeight()) * 4;
}

struct Held {
    size_t fboBytes = 0;
    size_t fbos = 0;
    size_t neighbours = 0; // live-show elements no longer shown that stored crossfades still hold
};

// What the ring's stored copies keep beyond their own fields: frame buffers the live show no
// longer holds, and the elements a stored crossfade was linked to that are no longer shown.
Held heldByRing(const History& history, TrackList& list) {
    std::unordered_set<const platform::Fbo*> live;
    size_t liveBytes = 0;
    std::unordered_set<const AbstractElement*> shown;
    for (const AbstractElementRef& e : list.getElements(true)) {
        collectFbos(*e, live, liveBytes);
        shown.insert(e.get());
    }
    std::unordered_set<const platform::Fbo*> stored = live;
    std::unordered_set<const AbstractElement*> neighbours;
    Held held;
    const History::Steps steps = history.getSteps();
    for (const HistorySnapshot& s : steps.ring)
        for (const HistoryGroup& g : s.groups)
            for (const HistoryTrack& t : g.tracks)
                for (const auto& e : t.elements) {
                    collectFbos(*e, stored, held.fboBytes);
                    if (const auto* x = dynamic_cast<const CrossfadeElement*>(e.get()))
                        for (const AbstractElementRef& n : {x->getPrevElement(), x->getNextElement()}) {
                            if (!n || shown.count(n.get())) continue;
                            neighbours.insert(n.get());
                            collectFbos(*n, stored, held.fboBytes);
                        }
                }
    held.fbos = stored.size() - live.size();
    held.neighbours = neighbours.size();
    return held;
}

// The shown elements' own frame buffers (kinds without shared previews): MiB and count.
std::pair<double, size_t> liveFbos(TrackList& list) {
    std::unordered_set<const platform::Fbo*> live;
    size_t bytes = 0;
    for (const AbstractElementRef& e : list.getElements(true)) collectFbos(*e, live, bytes);
    return {double(bytes) / kMiB, live.size()};
}

} // namespace

int main() {
    const std::filesystem::path temp = platform::makeTempDir("lw-bench-undo-memory-");
    tempDir = temp;
    {
        bench::GuiBench gl(width, height, "Lumaweave undo memory benchmark");
        const bench::QuietLog quiet;
        auto trackList = std::make_shared<TrackList>();
        auto waveform = std::make_shared<Waveform>();
        auto devices = std::make_shared<DeviceList>();
        auto history = std::make_shared<History>();
        auto previewSettings = std::make_shared<PreviewSettings>();
        Gui gui;
        gui.setup(waveform, trackList, devices, history, std::make_shared<Settings>(), previewSettings, nullptr,
                  nullptr);
        TimeControl timeControl;
        timeControl.setup(waveform, devices, gui.getPreview()->getRefreshCallback());
        buildShow(*trackList);
        trackList->relayout();
        history->setup(trackList);
        // As a project file is read: nothing selected, the show committed, then the history
        // starts from it.
        trackList->deselectAllElements();
        trackList->checkChanges();
        history->reset();
        Cursor& cursor = Cursor::getInstance();
        cursor.loadCursors();

        PreviewCache& cache = PreviewCache::get();
        platform::HeapTrim heapTrim;
        double longestTrimMs = 0.0;
        auto frame = [&] {
            bench::guiFrame(gui, *history, cursor, gl.getWindow(), gl.target, true, [&] { timeControl.update(); });
            bool trimmed = false;
            const double s = bench::seconds(
                [&] { trimmed = heapTrim.update(history->getSnapshotVersion() + cache.getFboReleases(), false); });
            if (trimmed) longestTrimMs = std::max(longestTrimMs, s * 1000.0);
        };
        // Until every preview on screen is made (the per-frame budget defers some) and the
        // application has been quiet long enough to give freed memory back, as it does when a
        // user stops and the window draws nothing (here it draws every frame).
        auto settle = [&] {
            for (int i = 0; i < 60 + platform::HeapTrim::quietUpdates; ++i) frame();
        };
        settle();

        const double residentBefore = residentMiB(), heapBefore = heapInUseMiB();
        std::printf("show: %d groups, %zu lanes, %zu elements; window %d x %d\n", kGroups, trackList->getTrackCount(),
                    trackList->getElementCount(), width, height);
        const std::pair<double, size_t> fbosBefore = liveFbos(*trackList);
        const size_t cacheBefore = cache.getFboBytes() + cache.getAtlasBytes();
        std::printf("  before the steps:   resident %7.1f MiB  heap in use %7.1f MiB  heap free %6.1f MiB  "
                    "shown elements' own frame buffers %zu, %.1f MiB; preview cache %.1f MiB\n",
                    residentBefore, heapBefore, heapFreeMiB(), fbosBefore.second, fbosBefore.first,
                    double(cacheBefore) / kMiB);

        for (int step = 0; step < kSteps; ++step) {
            // An element on screen: the group, lane and place chosen by the step.
            const int g = step % 4, lane = (step / 4) % 2, place = (step * 7) % 20;
            const TrackRef track = trackList->getGroups(true)[size_t(g)]->getTracks()[size_t(lane)];
            const AbstractElementRef e = track->getElements()[size_t(place)];
            // A look not shown before, so that every step records a step and paints a preview.
            const float shade = float(step) / float(kSteps);
            if (auto solid = std::dynamic_pointer_cast<ZoSolidElement>(e)) solid->setColor(Color(shade, 0.3f, 0.7f));
            else if (auto dots = std::dynamic_pointer_cast<ZoDotsElement>(e)) dots->setColor(Color(0.9f, shade, 0.1f));
            else if (auto picture = std::dynamic_pointer_cast<ImgElement>(e)) picture->setHueShift(shade);
            else if (auto crossfade = std::dynamic_pointer_cast<CrossfadeElement>(e)) crossfade->setHardLimit(1000.0 + step);
            else if (e->isType(groupedElement)) {
                trackList->deselectAllElements();
                trackList->selectElement(e);
            } else e->setTimes(e->getStartTime(), e->getEndTime() - 1 - step % 3);
            history->noteChanges(); // the mouse-up
            frame();
            history->requestUndo();
            frame();
            history->requestRedo();
            frame();
        }
        settle();
        const double residentAfter = residentMiB(), heapAfter = heapInUseMiB(), freeAfter = heapFreeMiB();
        const Held held = heldByRing(*history, *trackList);
        std::printf("  after %d steps:    resident %7.1f MiB  heap in use %7.1f MiB  heap free %6.1f MiB  "
                    "(steps back %d)\n",
                    kSteps, residentAfter, heapAfter, freeAfter, history->getUndoCount());
        const std::pair<double, size_t> fbosAfter = liveFbos(*trackList);
        std::printf("    shown elements' own frame buffers: %zu, %.1f MiB (reference: %zu before the steps)\n",
                    fbosAfter.second, fbosAfter.first, fbosBefore.second);
        std::printf("    kept by the stored copies beyond their own fields: %zu frame buffers, %.1f MiB; "
                    "%zu elements no longer shown\n",
                    held.fbos, double(held.fboBytes) / kMiB, held.neighbours);
        std::printf("    preview cache: frame buffers %.1f of %.1f MiB, atlas %.1f of %.1f MiB, %zu looks\n",
                    double(cache.getFboBytes()) / kMiB, double(cache.getFboBudget()) / kMiB,
                    double(cache.getAtlasBytes()) / kMiB, double(cache.getAtlasBudget()) / kMiB,
                    cache.getEntryCount());

        // The ring's own share: what clearing it gives back to the heap. The reset keeps one full
        // copy of the show, measured beside it as the reference.
        history->reset();
        settle();
        const double heapCleared = heapInUseMiB();
        const size_t cacheCleared = cache.getFboBytes() + cache.getAtlasBytes();
        double fullCopy = 0.0;
        {
            const double h0 = heapInUseMiB();
            std::vector<AbstractElementRef> copy;
            for (const AbstractElementRef& e : trackList->getElements(true)) copy.push_back(e->clone());
            fullCopy = heapInUseMiB() - h0;
        }
        const double ringShare = heapAfter - heapCleared + fullCopy;
        const double residentCleared = residentMiB();
        const std::pair<double, size_t> fbosCleared = liveFbos(*trackList);
        std::printf("  ring cleared:       resident %7.1f MiB  heap in use %7.1f MiB  heap free %6.1f MiB  "
                    "shown elements' own frame buffers %zu, %.1f MiB\n",
                    residentCleared, heapCleared, heapFreeMiB(), fbosCleared.second, fbosCleared.first);
        malloc_trim(0);
        std::printf("  heap trimmed:       resident %7.1f MiB\n", residentMiB());
        const double growth = residentAfter - residentBefore;
        const double rest = growth - ringShare;
        // The previews of looks that only the ring's copies hold went with it; those the shown
        // elements hold stay, within the cache's budgets.
        const double cacheGrowth = (double(cacheCleared) - double(cacheBefore)) / kMiB;
        const double unbounded = rest - std::max(cacheGrowth, 0.0);
        std::printf("  growth %.1f MiB; the ring's own share %.1f MiB (reference; one full copy %.1f MiB); "
                    "the rest %.1f MiB; resident after the ring cleared %+.1f MiB\n",
                    growth, ringShare, fullCopy, rest, residentCleared - residentBefore);
        std::printf("  of the rest, the shown elements' previews' growth, within the cache's budgets, %.1f MiB; beyond it %.1f MiB "
                    "(goal <= %.0f MiB, %s)\n",
                    cacheGrowth, unbounded, kRestGoalMiB, unbounded <= kRestGoalMiB ? "met" : "missed");
        std::printf("  the longest trim after a quiet moment: %.1f ms\n", longestTrimMs);
        std::printf("  load %s\n", bench::loadAverage().c_str());
    }
    std::error_code ec;
    std::filesystem::remove_all(temp, ec);
    return 0;
}
