// The undo history, on three shows:
//  A: 16 groups x 2 lanes x 2,000 mixed effect elements: one recorded step, one undo and one
//     redo, and the memory the ring holds after 200 steps;
//  A2: the same with every kind in turn (effect, crossfade, image, effect, grouped, effect, so
//     one element in six a crossfade, one an image and one a grouped element): the same figures;
//  B: under a GL context, 4 groups x 2 lanes x 60 effect, crossfade, image and grouped elements:
//     one undo and one redo with the previews of every restored element rebuilt, as the next
//     frame of the timeline rebuilds them.
// The reference measured in the same run is one clone of every element of the show (what a
// step that shares nothing costs), for B with the clones' previews made too. Every figure is
// the median of rounds that alternate reference and subject. Run under a display (Xvfb) for B.
#include <malloc.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "MixedShow.h"
#include "core/Draw.h"
#include "core/DrawRealtime.h"
#include "core/Globals.h"
#include "draw/GlDrawBackend.h"
#include "effects/CrossfadeElement.h"
#include "effects/GroupedElement.h"
#include "effects/ImgElement.h"
#include "effects/LaneMerge.h"
#include "effects/ZoDotsElement.h"
#include "effects/ZoSolidElement.h"
#include "model/History.h"
#include "model/ImageFingerprint.h"
#include "model/TrackList.h"
#include "platform/Files.h"
#include "platform/Window.h"

namespace {

constexpr int kSteps = 200;
constexpr int kRounds = 9;

// Goals: a recorded step at most 0.2 of a full clone, the ring at most 0.1 of 200 full copies,
// an undo or redo with the previews rebuilt at most 50 ms on show B.
constexpr double kStepGoal = 0.2;
constexpr double kRingGoal = 0.1;
constexpr double kPreviewUndoGoalMs = 50.0;
using bench::kGroups;
using bench::seconds;

// A track list in a timeline 1200 points wide, with the undo history watching it.
struct EditedShow {
    gm::Rectf tracksArea{0.0f, 0.0f, 1200.0f, 0.0f};
    gm::Rectf timelineView{0.0f, 0.0f, 1200.0f, 800.0f};
    std::shared_ptr<gm::TrackList> list = std::make_shared<gm::TrackList>();
    gm::History history;

    EditedShow() {
        list->setup(&tracksArea, &timelineView);
        history.setup(list);
    }
};

// Bytes the heap has handed out and not got back, in MiB.
double heapMiB() { return double(mallinfo2().uordblks) / (1024.0 * 1024.0); }

std::vector<gm::AbstractElementRef> cloneAll(const gm::TrackList& list) {
    std::vector<gm::AbstractElementRef> clones;
    for (const gm::TrackRef& track : list.getTracks(true))
        for (const gm::AbstractElementRef& element : track->getElements())
            clones.push_back(element->clone());
    return clones;
}

double previewsOf(const std::vector<gm::AbstractElementRef>& elements) {
    return seconds([&] {
        for (const gm::AbstractElementRef& element : elements)
            element->getTexture();
    });
}

// The reference: a clone of every element of the show, held until the next run drops it and
// clones anew, as a restore drops the show it replaces and the ring the copies it replaces
// (freeing everything first would hand the memory back to the system and time page faults).
class CloneReference {
public:
    explicit CloneReference(const gm::TrackList& list, bool withPreviews = false)
        : list(list), withPreviews(withPreviews) {}
    double operator()() {
        double t = seconds([&] {
            held.clear();
            held = cloneAll(list);
        });
        if (withPreviews) t += previewsOf(held);
        return t;
    }

private:
    const gm::TrackList& list;
    bool withPreviews;
    std::vector<gm::AbstractElementRef> held;
};

// Undo (or redo) with the opposite move before it, untimed, so that every round restores a
// show of the same size; with previews the restored elements' previews are timed too.
struct Move {
    double restore = 0.0;
    double previews = 0.0;
};

Move move(gm::History& history, gm::TrackList& list, bool undo, bool withPreviews) {
    if (undo) history.requestRedo();
    else history.requestUndo();
    history.update();
    Move m;
    m.restore = seconds([&] {
        if (undo) history.requestUndo();
        else history.requestRedo();
        history.update();
    });
    if (withPreviews) m.previews = previewsOf(list.getElements(true));
    return m;
}

void printMoves(const char* what, const bench::Comparison& c, const std::vector<double>& previews) {
    std::printf("  %-44s %9.2f ms  reference %9.2f ms  ratio %.2f", what, c.subject * 1e3, c.reference * 1e3,
                c.ratio());
    if (!previews.empty())
        std::printf("  (previews %.2f ms of it; goal <= %.0f ms in all)", bench::median(previews) * 1e3,
                    kPreviewUndoGoalMs);
    std::printf("  median of %d\n", c.samples);
}

// Undo and redo against the clone reference, alternating.
void measureMoves(gm::History& history, gm::TrackList& list, bool withPreviews, int rounds) {
    CloneReference reference(list, withPreviews);
    for (bool undo : {true, false}) {
        std::vector<double> previews;
        const bench::Comparison c = bench::compareMeasured(rounds, reference, [&] {
            const Move m = move(history, list, undo, withPreviews);
            if (withPreviews) previews.push_back(m.previews);
            return m.restore + m.previews;
        });
        printMoves(undo ? (withPreviews ? "one undo + previews:" : "one undo (rebuilds all):")
                        : (withPreviews ? "one redo + previews:" : "one redo (rebuilds all):"),
                   c, previews);
    }
}

gm::AbstractElementRef placed(gm::AbstractElementRef element, int start, int end) {
    element->setTimes(start, end);
    return element;
}

// A grouped element of two layers (solid over dots) over [start, end).
gm::AbstractElementRef groupedElement(const std::vector<gm::DeviceSegment>& segments, int start, int end, int i) {
    std::vector<gm::GroupLayer> layers;
    layers.push_back({segments.front(), placed(std::make_shared<gm::ZoSolidElement>(
                                                   gm::Color(0.2f, 0.4f, float(i % 7) / 6.0f)),
                                               start, end)});
    layers.push_back({segments.back(), placed(std::make_shared<gm::ZoDotsElement>(gm::Color(1.0f, 0.5f, 0.0f),
                                                                                  double(i % 4)),
                                              start, end)});
    return std::make_shared<gm::GroupedElement>(layers, start, end, false);
}

// A picture of 400 x 100 in the list's image store; its id.
int addPicture(gm::TrackList& list) {
    auto picture = std::make_shared<platform::Surface8u>(400, 100, false);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 400; ++x)
            picture->setPixel(x, y, uint8_t(x), uint8_t(y * 2), uint8_t(x ^ y));
    return list.getImages().addImage("bench.png", picture, nullptr, gm::computeImageFingerprint(*picture));
}

// Show A2: as A, each lane's elements touching, the kinds in turn effect, crossfade, image,
// effect, grouped element, effect.
void buildAllKindsShow(gm::TrackList& list) {
    const int imageId = addPicture(list);
    for (int g = 0; g < kGroups; ++g) {
        gm::TrackGroupRef group = list.addGroup(gm::DeviceConfig(bench::kDeviceType), "group " + std::to_string(g));
        const std::vector<gm::DeviceSegment> segments = group->getDeviceConfig().getSegments();
        for (const gm::TrackRef& track : group->getTracks()) {
            std::vector<gm::AbstractElementRef>& elements = track->editElements();
            elements.reserve(bench::kElementsPerLane);
            for (int i = 0; i < bench::kElementsPerLane; ++i) {
                const int start = i * bench::kElementMs, end = start + bench::kElementMs;
                gm::AbstractElementRef e;
                switch (i % 6) {
                case 1: e = std::make_shared<gm::CrossfadeElement>(); break;
                case 2: e = std::make_shared<gm::ImgElement>(imageId, false, &list.getImages(), 1.0f, 0.0f); break;
                case 4: e = groupedElement(segments, start, end, i); break;
                default: e = bench::makeMixedElement(i + g); break;
                }
                elements.push_back(placed(e, start, end));
            }
            track->checkNeighbors();
            track->setChanged();
        }
    }
}

// ---- shows A and A2 ----

void stepsOf(const char* name, const char* what, void (*build)(gm::TrackList&)) {
    EditedShow show;
    const std::shared_ptr<gm::TrackList>& list = show.list;
    gm::History& history = show.history;

    build(*list);
    list->checkChanges(); // commits the new show, as the first mouse-up would
    const size_t elements = list->getElementCount();
    std::printf("%s: %d groups, %zu lanes, %zu %s\n", name, kGroups, list->getTrackCount(), elements, what);

    // The first step after a reset shares nothing: a full copy of the show.
    CloneReference clonePass(*list);
    const bench::Comparison full =
        bench::compareMeasured(kRounds, clonePass, [&] { return seconds([&] { history.reset(); }); });
    std::printf("  %-44s %9.2f ms  reference %9.2f ms  ratio %.2f\n", "full snapshot (nothing shared):",
                full.subject * 1e3, full.reference * 1e3, full.ratio());
    // Memory in the heap's own count (the resident size would hide reused free memory): one
    // full copy, and the heap with the ring holding one step.
    history.reset();
    const double heapBefore = heapMiB();
    double fullMiB = 0.0;
    {
        const std::vector<gm::AbstractElementRef> copy = cloneAll(*list);
        fullMiB = heapMiB() - heapBefore;
    }

    // Steps of one edit each, as the shell records them: the edit, the mouse-up, the next frame.
    std::vector<gm::AbstractElementRef> all = list->getElements(true);
    std::vector<double> steps, checks, references;
    for (int step = 0; step < kSteps; ++step) {
        size_t index = size_t(step) * 311 % all.size();
        // Grouped elements commit no times of their own, so the change check would find no step.
        if (all[index]->isType(gm::groupedElement)) index = (index + 1) % all.size();
        const gm::AbstractElementRef& element = all[index];
        element->setTimes(element->getStartTime(), element->getEndTime() - 1);
        checks.push_back(seconds([&] { history.noteChanges(); }));
        steps.push_back(seconds([&] { history.update(); }));
        if (step % 20 == 0) references.push_back(clonePass());
    }
    const double step = bench::median(steps), reference = bench::median(references);
    std::printf("  %-44s %9.3f ms  reference %9.2f ms  ratio %.4f (goal <= %.1f)\n",
                "one recorded step (median of 200):", step * 1e3, reference * 1e3, step / reference, kStepGoal);
    std::printf("  %-44s %9.3f ms\n", "its change check (noteChanges):", bench::median(checks) * 1e3);
    std::printf("  steps back: %d, forward: %d\n", history.getUndoCount(), history.getRedoCount());

    measureMoves(history, *list, false, kRounds);

    const double held = heapMiB() - heapBefore + fullMiB;
    std::printf("  memory after %d steps: resident %.1f MiB, peak %.1f MiB\n", kSteps, bench::statusMiB("VmRSS"),
                bench::statusMiB("VmHWM"));
    std::printf("  ring of %d full copies would hold about %.1f MiB (%.1f MiB each); it holds %.1f MiB, ratio %.3f "
                "(goal <= %.1f)\n",
                gm::History::ringCapacity, fullMiB * gm::History::ringCapacity, fullMiB, held,
                held / (fullMiB * gm::History::ringCapacity), kRingGoal);
}

// ---- show B ----

constexpr int kShowBGroups = 4;
constexpr int kShowBElementsPerLane = 60;
constexpr int kShowBElementMs = 400;

// Per lane, in turn: an effect, a crossfade into an image, the image, a crossfade into a
// grouped element (two layers: solid over dots), the grouped element. Neighbours touch, so
// every crossfade links to both of its neighbours.
void buildRichShow(gm::TrackList& list, int imageId) {
    for (int g = 0; g < kShowBGroups; ++g) {
        gm::TrackGroupRef group = list.addGroup(gm::DeviceConfig(bench::kDeviceType), "rich " + std::to_string(g));
        const std::vector<gm::DeviceSegment> segments = group->getDeviceConfig().getSegments();
        for (const gm::TrackRef& track : group->getTracks()) {
            for (int i = 0; i < kShowBElementsPerLane; ++i) {
                const int start = i * kShowBElementMs, end = start + kShowBElementMs;
                gm::AbstractElementRef e;
                switch (i % 5) {
                case 0: e = bench::makeMixedElement(i + g); break;
                case 2:
                    e = std::make_shared<gm::ImgElement>(imageId, false, &list.getImages(), 1.0f, 0.0f);
                    break;
                case 4: e = groupedElement(segments, start, end, i); break;
                default: e = std::make_shared<gm::CrossfadeElement>(); break;
                }
                track->addElement(placed(e, start, end), false);
            }
        }
    }
}

void richShow() {
    // Image elements keep their pictures' files in the temporary folder.
    const std::filesystem::path temp = platform::makeTempDir("lw-bench-history-");
    gm::tempDir = temp;
    struct RemoveTemp {
        std::filesystem::path path;
        ~RemoveTemp() {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    } removeTemp{temp};
    platform::Window window(bench::hiddenWindow("Lumaweave history benchmark"));
    gm::GlDrawBackend::install();
    gm::Draw::init();
    gm::DrawRealtime::init();
    {
        EditedShow show;
        const std::shared_ptr<gm::TrackList>& list = show.list;
        gm::History& history = show.history;

        buildRichShow(*list, addPicture(*list));
        list->checkChanges();
        history.reset();
        previewsOf(list->getElements(true));

        int crossfades = 0, images = 0, grouped = 0, linked = 0;
        for (const gm::AbstractElementRef& e : list->getElements(true)) {
            if (auto x = std::dynamic_pointer_cast<gm::CrossfadeElement>(e)) {
                ++crossfades;
                linked += x->getPrevElement() && x->getNextElement() ? 1 : 0;
            }
            images += std::dynamic_pointer_cast<gm::ImgElement>(e) ? 1 : 0;
            grouped += std::dynamic_pointer_cast<gm::GroupedElement>(e) ? 1 : 0;
        }
        std::printf("B: %d groups, %zu lanes, %zu elements (%d crossfades, %d linked both ways; %d images; %d grouped)\n",
                    kShowBGroups, list->getTrackCount(), list->getElementCount(), crossfades, linked, images, grouped);

        // Ten steps of one edit each, to move between.
        const std::vector<gm::AbstractElementRef> all = list->getElements(true);
        for (int step = 0; step < 10; ++step) {
            const gm::AbstractElementRef& element = all[size_t(step) * 97 % all.size()];
            element->setTimes(element->getStartTime(), element->getEndTime() - 1);
            history.noteChanges();
            history.update();
        }
        measureMoves(history, *list, true, 5);
    }
    gm::GlDrawBackend::uninstall();
}

} // namespace

int main() {
    // The heap keeps what is freed instead of handing it back to the system: the ring, the
    // restores and the reference free and reallocate the show's size over and over, and
    // without this each figure swings with page faults of memory given back and taken anew.
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 32 << 20); // the largest it takes
    const bench::QuietLog quiet;
    gm::installLaneMerge();
    stepsOf("A", "mixed effect elements", bench::buildMixedShow);
    {
        // Image elements keep their pictures' files in the temporary folder.
        const std::filesystem::path temp = platform::makeTempDir("lw-bench-history-");
        gm::tempDir = temp;
        stepsOf("A2", "elements of every kind", buildAllKindsShow);
        std::error_code ec;
        std::filesystem::remove_all(temp, ec);
    }
    try {
        richShow();
    } catch (const std::exception& e) {
        std::printf("B skipped (no GL context: %s)\n", e.what());
    }
    return 0;
}
