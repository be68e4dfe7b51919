#pragma once
// The LED buffer split into its A and B parts by the AB type and split point, in the colours
// of the first two banks, labelled "A" and "B".
#include <vector>

#include "config/BufferIndicator.h"

namespace gm {

class BufferAbIndicator : public BufferIndicator {
public:
    // The three ints are the model's and must outlive the bar.
    BufferAbIndicator(Rectf& parentRect, Rectf& clipRect, const glm::vec2& offset, int* total, int* split, int* type,
                      const Format& format);

    void update() override;
    void draw() override;
    void resize() override;

    // The parts of the bar from left to right; none for an unknown AB type.
    const std::vector<Rectf>& getSegments() const { return segments; }

private:
    void layoutSegments();

    int* split;
    int* type;
    int cachedSplit;
    int cachedType;
    std::vector<Rectf> segments;
};

} // namespace gm
