#pragma once
// The still preview of the active group's prop in the preview panel's "Static" mode: the
// element of the group's merged lane at one moment, through the static pass of the prop's
// kind. It follows the play cursor, or, after a selection change with the show stopped, runs
// its own clock in a loop over the selected elements' time span.
#include <functional>
#include <cstdint>
#include <memory>

#include "model/DeviceConfig.h"
#include "ui/UiComponent.h"

namespace gm {

class PreviewSettings;
class TrackList;

class StaticMonitor : public UiComponent {
public:
    using Clock = std::function<double()>;

    StaticMonitor(Rectf& parentRect, Rectf& clipRect, const glm::vec2& offset, std::shared_ptr<TrackList> trackList,
                  std::shared_ptr<PreviewSettings> previewSettings);
    ~StaticMonitor() override;

    void requestRender();
    void updateKeyTimes();
    void fitSize();
    bool hasElementAtCursor() const;

    void update() override;
    void draw() override;
    void resize() override;
    bool newRender() override;

    // The application's running time in seconds by default; tests set their own.
    void setClock(Clock clock) { now = std::move(clock); }
    bool isFollowingCursor() const { return followCursor; }
    int getOwnTime() const { return ownTime; }
    int getLoopStart() const { return loopStart; }
    int getLoopEnd() const { return loopEnd; }

private:
    std::shared_ptr<TrackList> trackList;
    std::shared_ptr<PreviewSettings> previewSettings;
    int lastPreviewMode = -1;
    int lastCursor = 0;
    bool lastPlaying = false;
    // Marks of the changes of the elements under the cursor and of the main elements seen here.
    uint64_t seenCurrentElements = 0;
    uint64_t seenMainElements = 0;
    int lastSelectedTrack = -1;
    DeviceConfig lastConfig;
    Rectf lastSizeRect;
    double lastClock = 0.0;
    int ownTime = 0;
    int loopStart = 0;
    int loopEnd = 0;
    bool followCursor = true;
    Clock now;
};

} // namespace gm
