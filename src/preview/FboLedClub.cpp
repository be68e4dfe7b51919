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

FboLedClub::FboLedClub(const Rectf& rect, float* rotation_, std::shared_ptr<TrackList> trackList_,
                       std::shared_ptr<PreviewSettings> settings)
    : monitorRect(rect), lastRect(rect), previewSettings(std::move(settings)), trackList(std::move(trackList_)),
      rotation(rotation_) {
    mask = propPass::picture("clubAnimatedMask.png");
    clubProgram = propPass::program("clubAnimated.frag");
    fadeProgram = propPass::program("fadeOut.frag");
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
    for (const ElementSpan& span : spans)
        if (timeToRotations(span.start) <= r && r < timeToRotations(span.end)) return &span;
    return nullptr;
}

void FboLedClub::draw(const std::vector<ElementSpan>& spans, const DeviceConfig& config,
                      const DeviceSegment& segment, bool animating) {
    stepTrails.clear();
    if (!refresh && animating) {
        drawStep(*rotation, spans, config, segment);
    } else {
        buffers.clear();
        refresh = false;
        float r = *rotation - (animating ? 1.0f : 1.5f);
        lastRotation = r;
        for (int i = 0; i < rebuildSteps; ++i) {
            drawStep(r, spans, config, segment);
            r += 1.0f / 60.0f;
        }
    }
    if (!buffers.isInvalid() && buffers.getCurrent()) {
        Draw::texture(buffers.getCurrent()->getColorTexture(), monitorRect);
        Draw::flush();
    }
}

void FboLedClub::drawStep(float r, const std::vector<ElementSpan>& spans, const DeviceConfig& config,
                          const DeviceSegment& segment) {
    const ElementSpan* span = findSpanAt(spans, r);
    if (buffers.isInvalid()) buffers.create(monitorRect.getSize());
    const bool differs = *rotation != lastRotation || std::isnan(*rotation) || std::isnan(lastRotation);
    if (!buffers.isInvalid() && differs) {
        buffers.swap();
        DrawStack::push(buffers.getSize(), {0, 0});
        {
            utils::ScopedFboDraw bound(buffers.getCurrent());
            Draw::clear(Color(0, 0, 0));
            if (span)
                drawClubPass(r, *span, config, segment);
            else
                drawFadePass();
            Draw::flush();
            DrawStack::pop();
        }
    }
    lastRotation = r;
}

void FboLedClub::drawClubPass(float r, const ElementSpan& span, const DeviceConfig& config,
                              const DeviceSegment& segment) {
    const float trail = std::min(0.5f, std::fabs(2.0f * (r - lastRotation)));
    stepTrails.push_back(trail);
    if (!clubProgram || !span.element) return;
    const TextureRef texture = span.element->getTexture();
    if (!texture) return;
    auto u = visualization::animatedUniforms(
        previewSettings->previewClubRpm, float(span.element->getScaleMicroS(segment)),
        float(span.element->getEffectiveSpacing(segment)), float(span.element->getEffectivePatternWidth(segment)),
        r, timeToRotations(span.start), timeToRotations(span.end), true);
    if (!u) {
        // A pattern that cannot be timed shows as no club: the trail fades as without a span.
        drawFadePass();
        return;
    }
    const float side = buffers.getWidth();
    propPass::ClampedTexture clamped(texture);
    propPass::PassState state(clubProgram);
    platform::ScopedTextureBind pattern(texture, 0);
    std::unique_ptr<platform::ScopedTextureBind> shape;
    if (mask) shape = std::make_unique<platform::ScopedTextureBind>(mask, 1);
    platform::ScopedTextureBind previous(buffers.getOther()->getColorTexture(), 2);
    const platform::GlslProg& p = *clubProgram;
    p.uniform("tex0", 0);
    p.uniform("tex1", 1);
    p.uniform("tex2", 2);
    p.uniform("texPixWidth", u->texPixWidth);
    p.uniform("columnWidth", u->columnWidth);
    p.uniform("spacingWidth", u->spacingWidth);
    p.uniform("textureWidth", u->textureWidth);
    p.uniform("pixels", float(config.getResolution()));
    p.uniform("throwR", 0.4f);
    p.uniform("offset", r);
    p.uniform("startOffset", u->startOffset);
    p.uniform("endOffset", u->endOffset);
    p.uniform("beginAndEnd", 1);
    p.uniform("trailLength", trail);
    p.uniform("squareSize", side);
    p.uniform("blendOpacity", blendOpacity);
    propPass::drawQuad(p, Rectf(0, 0, side, side));
}

void FboLedClub::drawFadePass() {
    if (!fadeProgram) return;
    const float side = buffers.getWidth();
    propPass::PassState state(fadeProgram);
    platform::ScopedTextureBind previous(buffers.getOther()->getColorTexture(), 0);
    fadeProgram->uniform("tex0", 0);
    fadeProgram->uniform("blendOpacity", blendOpacity);
    propPass::drawQuad(*fadeProgram, Rectf(0, 0, side, side));
}

} // namespace gm
