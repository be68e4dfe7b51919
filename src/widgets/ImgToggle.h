#pragma once
// A two-state icon button bound to the caller's bool: a click flips it; the on face shows while
// it is true, the off face while false. The faces keep their own colours.
#include <memory>
#include <string>

#include "widgets/ImgButton.h"

namespace gm {

class ImgToggle : public ImgButton {
public:
    // value is the caller's and must outlive the toggle. Pictures are asset names.
    ImgToggle(Rectf& parentRect, Rectf& clipRect, bool& value, const glm::vec2& offset, const std::string& onPicture,
              const std::string& offPicture, const Format& format);
    ImgToggle(Rectf& parentRect, Rectf& clipRect, bool& value, const glm::vec2& offset,
              const std::shared_ptr<DrawableBase>& onFace, const std::shared_ptr<DrawableBase>& offFace,
              const Format& format);
    ~ImgToggle() override = default;

    void draw() override;

    const std::shared_ptr<DrawableBase>& getOffFace() const { return offFace; }

private:
    std::shared_ptr<DrawableBase> offFace;
};

} // namespace gm
