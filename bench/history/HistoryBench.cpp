// The undo history on a show of 16 groups x 2 lanes x 2,000 mixed effect elements: times one
// recorded step, one undo and one redo, and the memory the ring holds after 200 steps. The
// references measured in the same run are one walk over every element and one clone of every
// element (what a step that shares nothing costs).
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "MixedShow.h"
#include "core/Actions.h"
#include "core/Globals.h"
#include "model/History.h"
#include "model/TrackList.h"
#include "platform/Log.h"

namespace {

constexpr int kSteps = 200;
using bench::kGroups;

using bench::seconds;

// Resident and peak resident memory of this process in MiB, from /proc/self/status.
double statusMiB(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(in, line))
        if (line.compare(0, prefix.size(), prefix) == 0) return std::stod(line.substr(prefix.size())) / 1024.0;
    return -1.0;
}

} // namespace

int main() {
    platform::Log::setMinimumLevel(platform::LogLevel::Warning);

    gm::Rectf tracksArea{0.0f, 0.0f, 1200.0f, 0.0f};
    gm::Rectf timelineView{0.0f, 0.0f, 1200.0f, 800.0f};
    auto list = std::make_shared<gm::TrackList>();
    list->setup(&tracksArea, &timelineView);
    gm::History history;
    history.setup(list);

    bench::buildMixedShow(*list);
    list->checkChanges(); // commits the new show, as the first mouse-up would
    const size_t elements = list->getElementCount();
    std::printf("show: %d groups, %zu lanes, %zu elements\n", kGroups, list->getTrackCount(), elements);

    long long sink = 0;
    const double walkSeconds = seconds([&] {
        for (const gm::TrackRef& track : list->getTracks(true))
            for (const gm::AbstractElementRef& element : track->getElements())
                sink += element->getEndTime() - element->getStartTime();
    });
    // The best of three: the first pass also pays for the heap growing.
    double cloneSeconds = 1e9;
    for (int pass = 0; pass < 3; ++pass) {
        std::vector<gm::AbstractElementRef> clones;
        clones.reserve(elements);
        cloneSeconds = std::min(cloneSeconds, seconds([&] {
            for (const gm::TrackRef& track : list->getTracks(true))
                for (const gm::AbstractElementRef& element : track->getElements())
                    clones.push_back(element->clone());
        }));
    }
    std::printf("reference walk over every element:  %.6f s\n", walkSeconds);
    std::printf("reference clone of every element:   %.6f s\n", cloneSeconds);

    // The first step after a reset shares nothing: a full copy of the show.
    const double rssBefore = statusMiB("VmRSS");
    const double fullSeconds = seconds([] { gm::historySnapshotAction.invoke(); });
    const double fullMiB = statusMiB("VmRSS") - rssBefore;
    std::printf("full snapshot (nothing shared):     %.6f s  ratio to clone pass %.2f, %.1f MiB\n", fullSeconds,
                fullSeconds / cloneSeconds, fullMiB);

    // Steps of one edit each, as the shell records them: the edit, the mouse-up, the next frame.
    std::vector<gm::AbstractElementRef> all = list->getElements(true);
    double stepSeconds = 0.0;
    double checkSeconds = 0.0;
    for (int step = 0; step < kSteps; ++step) {
        const gm::AbstractElementRef& element = all[size_t(step) * 311 % all.size()];
        element->setTimes(element->getStartTime(), element->getEndTime() - 1);
        checkSeconds += seconds([&] { history.noteChanges(); });
        stepSeconds += seconds([&] { history.update(); });
    }
    std::printf("one recorded step (mean of %d):    %.6f s  ratio to clone pass %.2f, to walk %.1f\n", kSteps,
                stepSeconds / kSteps, stepSeconds / kSteps / cloneSeconds, stepSeconds / kSteps / walkSeconds);
    std::printf("its change check (noteChanges):     %.6f s\n", checkSeconds / kSteps);
    std::printf("steps back: %d, forward: %d\n", history.getUndoCount(), history.getRedoCount());

    // Alternating, so that each rebuild replaces a show of the same size.
    constexpr int kRounds = 10;
    double undoSeconds = 0.0;
    double redoSeconds = 0.0;
    for (int round = 0; round < kRounds; ++round) {
        undoSeconds += seconds([&] {
            history.requestUndo();
            history.update();
        }) / kRounds;
        redoSeconds += seconds([&] {
            history.requestRedo();
            history.update();
        }) / kRounds;
    }
    std::printf("one undo (mean of 10, rebuilds all): %.6f s  ratio to clone pass %.2f\n", undoSeconds,
                undoSeconds / cloneSeconds);
    std::printf("one redo (mean of 10, rebuilds all): %.6f s  ratio to clone pass %.2f\n", redoSeconds,
                redoSeconds / cloneSeconds);

    const double rss = statusMiB("VmRSS");
    const double peak = statusMiB("VmHWM");
    std::printf("memory after %d steps: resident %.1f MiB, peak %.1f MiB\n", kSteps, rss, peak);
    std::printf("ring of %d full copies would hold about %.1f MiB (%.1f MiB each); held now %.1f MiB, ratio %.3f\n",
                gm::History::ringCapacity, fullMiB * gm::History::ringCapacity, fullMiB, rss - rssBefore,
                (rss - rssBefore) / (fullMiB * gm::History::ringCapacity));
    std::printf("(checksum %lld)\n", sink);
    return 0;
}
