#pragma once
// The animated picture of a club. Unlike the other props, whose whole trail is one shader
// pass, the club's trail accumulates: each step draws the club at one rotation value over
// the previous picture faded by 0.9, in two frame buffers used in turn. A rebuild draws one
// rotation of history in 60 steps; consecutive steps of one element (or of none) are drawn in
// one pass, which gives the picture of the single passes at a fraction of their cost. Main
// thread, with a GL context current.
#include <memory>
#include <vector>

#include "core/Rect.h"
#include "core/TextureRef.h"
#include "model/DeviceConfig.h"
#include "platform/GlTexture.h"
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

    // Rebuilds with one pass per step, each sampling the club over the whole square: the plain
    // reference for the joined passes, which sample only where the club can reach.
    void setRebuildInSingleSteps(bool single) { singleStepRebuild = single; }

    const FlipFlopFbo& getBuffers() const { return buffers; }
    float getLastRotation() const { return lastRotation; }
    // Trail lengths of the club steps of the last draw, for tests and benchmarks.
    const std::vector<float>& getStepTrails() const { return stepTrails; }
    // Passes drawn into the buffers by the last draw.
    int getPassCount() const { return passCount; }

private:
    // A step that draws: its rotation value, its blur and the span holding it (or none).
    struct Step {
        float r;
        float trail;
        const ElementSpan* span;
    };

    const ElementSpan* findSpanAt(const std::vector<ElementSpan>& spans, float r) const;
    // Decides a step at r; a step that draws is added to the plan.
    void planStep(float r, const std::vector<ElementSpan>& spans, std::vector<Step>& plan);
    // Draws the planned steps, one pass per run of steps of the same span.
    void drawSteps(const std::vector<Step>& plan, const DeviceConfig& config, const DeviceSegment& segment);
    void drawClubPass(const Step* steps, int count, const DeviceConfig& config, const DeviceSegment& segment);
    void drawFadePass(int count);
    float timeToRotations(int ms) const;
    void checkSize();

    const Rectf& monitorRect;
    Rectf lastRect;
    std::shared_ptr<PreviewSettings> previewSettings;
    std::shared_ptr<TrackList> trackList;
    FlipFlopFbo buffers;
    TextureRef mask;
    // Level after n fading steps, for a level in x and n in y: lets one pass skip over steps
    // whose club does not reach a pixel.
    platform::Texture2dRef fadeTable;
    platform::GlslProgRef clubProgram;
    platform::GlslProgRef fadeProgram;
    float blendOpacity = 0.9f;
    bool refresh = false;
    float* rotation;
    float lastRotation = 0.0f;
    int lastCursor = 0;
    bool singleStepRebuild = false;
    std::vector<float> stepTrails;
    int passCount = 0;
};

} // namespace gm
