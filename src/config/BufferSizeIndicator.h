#pragma once
// The whole LED buffer as one scrolling colour strip, titled with the LED count, with the
// first and last LED numbers under it.
#include <string>

#include "config/BufferIndicator.h"

namespace gm {

class BufferSizeIndicator : public BufferIndicator {
public:
    // total and hueOffset are the owner's and must outlive the bar.
    BufferSizeIndicator(Rectf& parentRect, Rectf& clipRect, const glm::vec2& offset, int* total, float* hueOffset,
                        const Format& format);

    void update() override;
    void draw() override;
    void resize() override;

    void updateLabel();
    const std::string& getLabel() const { return label; }

private:
    std::string label;
};

} // namespace gm
