#pragma once
// The square picture of the preview panel's "Dynamic" mode: the prop of the active track
// group in motion, its elements' patterns swept along the prop's path. It follows the play
// cursor (cursor mode) or loops over the time range of the selected elements (selection loop
// mode); the pictures come from the prop passes and, for clubs, the club trail renderer.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "model/DeviceConfig.h"
#include "preview/FboLedClub.h"
#include "preview/PreviewTiming.h"
#include "ui/UiComponent.h"

namespace gm {

class PreviewSettings;
class TrackList;

class AnimatedMonitor : public UiComponent {
public:
    using Clock = std::function<double()>;

    AnimatedMonitor(Rectf& parentRect, Rectf& clipRect, const glm::vec2& offset, std::shared_ptr<TrackList> trackList,
                    std::shared_ptr<PreviewSettings> previewSettings);
    ~AnimatedMonitor() override;

    void update() override;
    void draw() override;
    void resize() override;
    bool newRender() override;

    void showCursor();
    void showSelection();
    void setRpm(float rpm);
    float getRpm() const;
    float timeToRotations(int64_t ms) const;
    std::vector<ElementSpan> collectSpans();
    bool hasSpans() { return !collectSpans().empty(); }
    size_t getSpanCount() { return collectSpans().size(); }

    // The application's running time in seconds by default; tests set their own.
    void setClock(Clock clock) { now = std::move(clock); }

    float getRotation() const { return rotation; }
    bool isFollowingCursor() const { return followCursor; }
    bool getBeginAndEnd() const { return beginAndEnd; }
    int getLoopTime() const { return loopTime; }
    int getLoopStart() const { return loopStart; }
    int getLoopEnd() const { return loopEnd; }
    bool isEditing() const { return *editing; }

    std::shared_ptr<FboLedClub> fboLedClub;

private:
    int periodMs() const;

    std::shared_ptr<TrackList> trackList;
    std::shared_ptr<PreviewSettings> previewSettings;
    float rotation = 0.0f;
    uint64_t spanCount = 0;
    int lastPreviewMode = -1;
    bool lastPlaying = false;
    // Marks of the changes of the elements under the cursor and of the main elements seen here.
    uint64_t seenCurrentElements = 0;
    uint64_t seenMainElements = 0;
    int lastGroupIndex = -1;
    int lastCursor = 0;
    DeviceConfig deviceConfig;
    bool lastPreviewPlay;
    double lastTime = 0.0;
    int loopTime = 0;
    int loopStart = 0;
    int loopEnd = 0;
    // Shared with the observer on elementEditedAction, which outlives the monitor.
    std::shared_ptr<bool> editing = std::make_shared<bool>(false);
    bool followCursor = true;
    bool beginAndEnd = true;
    Clock now;
};

} // namespace gm
