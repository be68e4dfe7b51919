#pragma once
// One LED range of an output as its own part of the buffer's colour strip, lined up with the
// whole bar's colours above the same LEDs, with a chip marker at the LED where the range's
// data begins (on the output's first range only).
#include "config/BufferIndicator.h"

namespace gm {

class BufferSegmentIndicator : public BufferIndicator {
public:
    // The ints and the hue offset are the owner's and must outlive the bar; from and to are
    // 0-based buffer indices, to below from for a reversed range.
    BufferSegmentIndicator(Rectf& parentRect, Rectf& clipRect, const glm::vec2& offset, int* total, int* from, int* to,
                           int segmentIndex, float* hueOffset, const Format& format);

    void update() override;
    void draw() override;
    void resize() override;

    const Rectf& getChip() const { return chip; }
    const Rectf& getSegment() const { return segment; }
    float getSegmentWidth() const { return segmentWidth; }
    float getSegmentStart() const { return segmentStart; }

private:
    float height = 18.0f;
    Rectf chip;
    Rectf segment;
    float segmentWidth = 0.0f;
    float segmentStart = 0.0f;
    int* from;
    int* to;
    int cachedFrom;
    int cachedTo;
    int segmentIndex;
};

} // namespace gm
