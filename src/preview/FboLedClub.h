#pragma once
// The animated picture of a club. Unlike the other props, whose whole trail is one shader
// pass, the club's trail accumulates: each step draws the club at one rotation value over
// the previous picture faded by 0.9, in two frame buffers used in turn. A rebuild draws one
// rotation of history in 60 steps. Main thread, with a GL context current.
#include <memory>
#include <vector>

#include "core/Rect.h"
#include "core/TextureRef.h"
#include "model/DeviceConfig.h"
#include "platform/GlslProg.h"
#include "preview/FlipFlopFbo.h"
#include "preview/PreviewTiming.h"

namespace gm {

class PreviewSettings;
class TrackList;

class FboLedClub {
public:
    static constexpr int rebuildSteps = 60;

    // The monitor's rectangle and rotation are read every frame and must outlive the renderer.
    FboLedClub(const Rectf& monitorRect, float* rotation, std::shared_ptr<TrackList> trackList,
               std::shared_ptr<PreviewSettings> previewSettings);
    FboLedClub(const FboLedClub&) = delete;
    FboLedClub& operator=(const FboLedClub&) = delete;

    // Once per frame, before the monitor computes this frame's rotation.
    void update();
    // The next draw rebuilds the trail.
    void setRefresh() { refresh = true; }
    bool isRefreshDue() const { return refresh; }
    void draw(const std::vector<ElementSpan>& spans, const DeviceConfig& config, const DeviceSegment& segment,
              bool animating);

    const FlipFlopFbo& getBuffers() const { return buffers; }
    float getLastRotation() const { return lastRotation; }
    // Trail lengths of the club passes of the last draw, for tests and benchmarks.
    const std::vector<float>& getStepTrails() const { return stepTrails; }

private:
    const ElementSpan* findSpanAt(const std::vector<ElementSpan>& spans, float r) const;
    void drawStep(float r, const std::vector<ElementSpan>& spans, const DeviceConfig& config,
                  const DeviceSegment& segment);
    void drawClubPass(float r, const ElementSpan& span, const DeviceConfig& config, const DeviceSegment& segment);
    void drawFadePass();
    float timeToRotations(int ms) const;
    void checkSize();

    const Rectf& monitorRect;
    Rectf lastRect;
    std::shared_ptr<PreviewSettings> previewSettings;
    std::shared_ptr<TrackList> trackList;
    FlipFlopFbo buffers;
    TextureRef mask;
    platform::GlslProgRef clubProgram;
    platform::GlslProgRef fadeProgram;
    float blendOpacity = 0.9f;
    bool refresh = false;
    float* rotation;
    float lastRotation = 0.0f;
    int lastCursor = 0;
    std::vector<float> stepTrails;
};

} // namespace gm
