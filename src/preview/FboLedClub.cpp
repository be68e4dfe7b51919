/*
 * Keeps the light trail of a club in a pair of buffers, where a pass fades the previous picture
 * and, if a span is lit, adds new light. update goes first in a frame and records the rotation so
 * far; draw then plans one step to the current rotation, or a row of steps when the trail must be
 * rebuilt. drawSteps joins neighbouring steps with the same span into one pass, which reads one
 * buffer and writes the other. lastRotation links the steps: a step's trail length is measured
 * from it.
 */
#include "preview/FboLedClub.h"

#include <algorithm>
#include <cmath>

#include "core/Draw.h"
#include "core/DrawStack.h"
#include "core/Globals.h"
#include "core/ScopedFboDraw.h"
#include "model/PreviewSettings.h"
#include "model/TrackList.h"
#include "platform/GlTexture.h"
#include "preview/PropPass.h"
#include "preview/Visualization.h"

namespace gm {

namespace {

// Each step keeps blendOpacity of the picture less half an 8-bit level and rounds to 8 bits, as
// the fade in the club and fade shaders does.
platform::Texture2dRef makeFadeTable(float blendOpacity) {
    platform::Surface8u table(256, FboLedClub::rebuildSteps + 1, true);
    for (int level = 0; level < 256; ++level) {
        float c = float(level) / 255.0f;
        // The column is the starting level and row n the level after n fades. The write comes
        // before the fade, so row 0 holds the level unchanged and the table needs rebuildSteps + 1
        // rows.
        for (int n = 0; n <= FboLedClub::rebuildSteps; ++n) {
            const auto v = uint8_t(std::lround(c * 255.0f));
            // Surfaces go up with their top row last: row n of the texture is the surface's
            // row from the bottom.
            table.setPixel(level, FboLedClub::rebuildSteps - n, v, v, v, 255);
            // Taking off half a level makes the rounding go down. With an opacity of 0.9, level 5
            // becomes 4.5, then 4, and is stored as 4; plain rounding would give 5 again and leave
            // a glow that does not fade.
            c = std::floor(std::max(c * blendOpacity - 0.5f / 255.0f, 0.0f) * 255.0f + 0.5f) / 255.0f;
        }
    }
    return platform::Texture2d::create(table, platform::TextureFormat().filter(GL_NEAREST));
}

// Whether the steps lie evenly spaced within less than a rotation, as in a rebuild; the club
// pass then finds the few steps that reach a pixel without testing them all.
bool evenlySpaced(const std::vector<float>& offsets, float& width) {
    const size_t n = offsets.size();
    width = n > 1 ? (offsets.back() - offsets.front()) / float(n - 1) : 1.0f;
    // The negated test also rejects NaN. With offsets 1/60 apart, 60 of them span 59/60 of a
    // rotation and pass, while 70 span more than one and fail. A single offset has width 1 and
    // passes.
    if (!(width > 0.0f) || !std::isfinite(width) || width * float(n - 1) >= 1.0f) return false;
    for (size_t k = 0; k < n; ++k)
        if (std::fabs(offsets[k] - (offsets.front() + float(k) * width)) > 0.01f * width) return false;
    return true;
}

} // namespace

FboLedClub::FboLedClub(const Rectf& rect, float* rotation_, std::shared_ptr<TrackList> trackList_,
                       std::shared_ptr<PreviewSettings> settings)
    : monitorRect(rect), lastRect(rect), previewSettings(std::move(settings)), trackList(std::move(trackList_)),
      rotation(rotation_) {
    mask = propPass::picture("clubAnimatedMask.png");
    clubProgram = propPass::program("clubAnimated.frag");
    fadeProgram = propPass::program("fadeOut.frag");
    fadeTable = makeFadeTable(blendOpacity);
    buffers.create(monitorRect.getSize());
}

void FboLedClub::checkSize() {
    if (monitorRect.getWidth() != lastRect.getWidth() || monitorRect.getHeight() != lastRect.getHeight()) {
        buffers.create(monitorRect.getSize());
        lastRect = monitorRect;
    }
}

void FboLedClub::update() {
    checkSize();
    // Scrubbing with the transport stopped rebuilds the trail.
    if (!playing && timeCursor != lastCursor) refresh = true;
    lastCursor = timeCursor;
    lastRotation = *rotation;
}

float FboLedClub::timeToRotations(int ms) const {
    return previewTiming::toRotations(ms, previewTiming::activeRpm(*trackList, *previewSettings));
}

const ElementSpan* FboLedClub::findSpanAt(const std::vector<ElementSpan>& spans, float r) const {
    // The start belongs to a span and the end does not, so adjoining spans do not compete; where
    // spans overlap, the first in the list wins. Null means that the trail just fades.
    for (const ElementSpan& span : spans)
        if (timeToRotations(span.start) <= r && r < timeToRotations(span.end)) return &span;
    return nullptr;
}

void FboLedClub::draw(const std::vector<ElementSpan>& spans, const DeviceConfig& config,
                      const DeviceSegment& segment, bool animating) {
    stepTrails.clear();
    passCount = 0;
    std::vector<Step> plan;
    if (!refresh && animating) {
        planStep(*rotation, spans, plan);
    } else {
        buffers.clear();
        refresh = false;
        // The replay starts one rotation back, or one and a half for a still picture. Giving
        // lastRotation the same value makes the first step's trail 0; the following ones get about
        // 2/60.
        float r = *rotation - (animating ? 1.0f : 1.5f);
        lastRotation = r;
        plan.reserve(rebuildSteps);
        for (int i = 0; i < rebuildSteps; ++i) {
            planStep(r, spans, plan);
            r += 1.0f / 60.0f;
        }
    }
    drawSteps(plan, config, segment);
    // If no step was planned, this shows the earlier picture again.
    if (!buffers.isInvalid() && buffers.getCurrent()) {
        Draw::texture(buffers.getCurrent()->getColorTexture(), monitorRect);
        Draw::flush();
    }
}

void FboLedClub::planStep(float r, const std::vector<ElementSpan>& spans, std::vector<Step>& plan) {
    const ElementSpan* span = findSpanAt(spans, r);
    if (buffers.isInvalid()) buffers.create(monitorRect.getSize());
    // Without movement no step is planned, so the picture stands instead of fading away.
    const bool differs = *rotation != lastRotation || std::isnan(*rotation) || std::isnan(lastRotation);
    // The trail is twice the distance moved, at most 0.5: a move of 0.1 gives 0.2, one of 0.4
    // gives 0.5.
    if (!buffers.isInvalid() && differs) plan.push_back({r, std::min(0.5f, std::fabs(2.0f * (r - lastRotation))), span});
    lastRotation = r;
}

void FboLedClub::drawSteps(const std::vector<Step>& plan, const DeviceConfig& config, const DeviceSegment& segment) {
    for (size_t begin = 0; begin < plan.size();) {
        size_t end = begin + 1;
        // Steps are joined while they point to the same span, so two steps without a span and then
        // three on one span make two passes. The bound keeps a pass within the rows of the fade
        // table.
        if (!singleStepRebuild)
            while (end < plan.size() && plan[end].span == plan[begin].span && end - begin < size_t(rebuildSteps))
                ++end;
        const int count = int(end - begin);
        // After the swap the former picture is in the other buffer, which the passes read; a
        // texture must not be read while it is being drawn to.
        buffers.swap();
        ++passCount;
        DrawStack::push(buffers.getSize(), {0, 0});
        {
            utils::ScopedFboDraw bound(buffers.getCurrent());
            Draw::clear(Color(0, 0, 0));
            if (plan[begin].span)
                drawClubPass(&plan[begin], count, config, segment);
            else
                drawFadePass(count);
            Draw::flush();
            DrawStack::pop();
        }
        begin = end;
    }
}

void FboLedClub::drawClubPass(const Step* steps, int count, const DeviceConfig& config,
                              const DeviceSegment& segment) {
    std::vector<float> offsets(static_cast<size_t>(count));
    std::vector<float> trails(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        offsets[static_cast<size_t>(i)] = steps[i].r;
        trails[static_cast<size_t>(i)] = steps[i].trail;
        stepTrails.push_back(steps[i].trail);
    }
    const ElementSpan& span = *steps[0].span;
    if (!clubProgram || !span.element) return;
    const TextureRef texture = span.element->getTexture();
    if (!texture) return;
    // The steps share one span, so its timing is worked out once, from the first step; the
    // rotations of the others go in through the offset array.
    auto u = visualization::animatedUniforms(
        previewSettings->previewClubRpm, float(span.element->getScaleMicroS(segment)),
        float(span.element->getEffectiveSpacing(segment)), float(span.element->getEffectivePatternWidth(segment)),
        steps[0].r, timeToRotations(span.start), timeToRotations(span.end), true);
    if (!u) {
        // A pattern that cannot be timed shows as no club: the trail fades as without a span.
        drawFadePass(count);
        return;
    }
    const float side = buffers.getWidth();
    propPass::ClampedTexture clamped(texture);
    propPass::PassState state(clubProgram);
    platform::ScopedTextureBind pattern(texture, 0);
    // Held by a pointer because the mask may be missing, while its binding must last beyond the if
    // until the quad is drawn.
    std::unique_ptr<platform::ScopedTextureBind> shape;
    if (mask) shape = std::make_unique<platform::ScopedTextureBind>(mask, 1);
    platform::ScopedTextureBind previous(buffers.getOther()->getColorTexture(), 2);
    platform::ScopedTextureBind faded(fadeTable, 3);
    float stepWidth = 0.0f;
    const bool even = evenlySpaced(offsets, stepWidth);
    const platform::GlslProg& p = *clubProgram;
    // The numbers match the texture units bound above: pattern, mask, former picture, fade table.
    p.uniform("tex0", 0);
    p.uniform("tex1", 1);
    p.uniform("tex2", 2);
    p.uniform("tex3", 3);
    p.uniform("texPixWidth", u->texPixWidth);
    p.uniform("columnWidth", u->columnWidth);
    p.uniform("spacingWidth", u->spacingWidth);
    p.uniform("textureWidth", u->textureWidth);
    p.uniform("pixels", float(config.getResolution()));
    p.uniform("throwR", 0.4f);
    p.uniform("offset", offsets.data(), count);
    p.uniform("trailLength", trails.data(), count);
    p.uniform("stepCount", count);
    p.uniform("startOffset", u->startOffset);
    p.uniform("endOffset", u->endOffset);
    p.uniform("beginAndEnd", 1);
    p.uniform("squareSize", side);
    p.uniform("blendOpacity", blendOpacity);
    p.uniform("skipUntouched", singleStepRebuild ? 0 : 1);
    p.uniform("evenSteps", even ? 1 : 0);
    p.uniform("stepWidth", stepWidth);
    p.uniform("maxTrail", *std::max_element(trails.begin(), trails.end()));
    propPass::drawQuad(p, Rectf(0, 0, side, side));
}

void FboLedClub::drawFadePass(int count) {
    if (!fadeProgram) return;
    const float side = buffers.getWidth();
    propPass::PassState state(fadeProgram);
    platform::ScopedTextureBind previous(buffers.getOther()->getColorTexture(), 0);
    fadeProgram->uniform("tex0", 0);
    fadeProgram->uniform("blendOpacity", blendOpacity);
    // One pass stands for count steps without light, so the shader is told how many fades to
    // apply.
    fadeProgram->uniform("steps", count);
    propPass::drawQuad(*fadeProgram, Rectf(0, 0, side, side));
}

} // namespace gm
