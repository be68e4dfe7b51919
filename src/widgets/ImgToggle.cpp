/*
 * Flips the caller's bool on a click and picks the face to draw from it. The callback and draw
 * both go to that one bool, so a change made elsewhere shows at the next draw. The on face lives
 * in the base class, the off face here.
 */
#include "widgets/ImgToggle.h"

#include "core/Draw.h"

namespace gm {

ImgToggle::ImgToggle(Rectf& parentRect, Rectf& clipRect, bool& value, const glm::vec2& offset,
                     const std::string& onPicture, const std::string& offPicture, const Format& format)
    : ImgButton(parentRect, clipRect, [&value] { value = !value; }, offset, onPicture, format),
      offFace(pictureFace(offPicture)) {
    // An inherited member, so it cannot go into the initialiser list.
    flag = &value;
}

ImgToggle::ImgToggle(Rectf& parentRect, Rectf& clipRect, bool& value, const glm::vec2& offset,
                     const std::shared_ptr<DrawableBase>& onFace, const std::shared_ptr<DrawableBase>& offFace,
                     const Format& format)
    : ImgButton(parentRect, clipRect, [&value] { value = !value; }, offset, onFace, format), offFace(offFace) {
    flag = &value;
}

void ImgToggle::draw() {
    if (!isVisible()) return;
    Draw::rect(rect, currentBackground);
    if (!label.getText().empty()) Draw::textLine(label, {0.0f, 0.0f});
    drawFace(*flag ? face.get() : offFace.get());
}

} // namespace gm
