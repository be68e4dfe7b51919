#pragma once
// A many-state icon button bound to the caller's index: a click steps the index to the next face,
// wrapping; the face at the index shows with its own colours.
#include <memory>
#include <vector>

#include "widgets/ImgButton.h"

namespace gm {

class ImgSwitch : public ImgButton {
public:
    // index is the caller's, must outlive the switch and stay in range; faces must not be empty
    // (std::invalid_argument).
    ImgSwitch(Rectf& parentRect, Rectf& clipRect, int& index, std::vector<std::shared_ptr<DrawableBase>> faces,
              glm::vec2 offset, const Format& format);
    ~ImgSwitch() override = default;

    void draw() override;

private:
    int* index;
    std::vector<std::shared_ptr<DrawableBase>> faces;
};

} // namespace gm
