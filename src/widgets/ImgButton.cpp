/*
 * Builds a button from an event code or a callback, combined with a picture name or a ready face,
 * and draws background, label and face in that order. Each constructor ends by deriving the image
 * rect from the button's size, which the Button base has to set first. That rect stays relative to
 * the button and is moved by the current position at each draw.
 */
#include "widgets/ImgButton.h"

#include "core/Draw.h"
#include "widgets/TextureIcon.h"

namespace gm {

// Static, since the constructors call it in their initialiser lists. An empty name gives a null
// face, which draw and drawFace both accept.
std::shared_ptr<DrawableBase> ImgButton::pictureFace(const std::string& picture) {
    if (picture.empty()) return nullptr;
    return std::make_shared<TextureIcon>(picture, Color(1.0f, 1.0f, 1.0f));
}

ImgButton::ImgButton(Rectf& parentRect, Rectf& clipRect, const int& eventCode, const glm::vec2& offset,
                     const std::string& picture, const Format& format)
    : Button(parentRect, clipRect, eventCode, offset, format), face(pictureFace(picture)) {
    setImageRect(format);
}

ImgButton::ImgButton(Rectf& parentRect, Rectf& clipRect, const int& eventCode, const glm::vec2& offset,
                     const std::shared_ptr<DrawableBase>& face, const Format& format)
    : Button(parentRect, clipRect, eventCode, offset, format), face(face) {
    setImageRect(format);
}

ImgButton::ImgButton(Rectf& parentRect, Rectf& clipRect, std::function<void()> callback, const glm::vec2& offset,
                     const std::string& picture, const Format& format)
    : Button(parentRect, clipRect, std::move(callback), offset, format), face(pictureFace(picture)) {
    setImageRect(format);
}

ImgButton::ImgButton(Rectf& parentRect, Rectf& clipRect, std::function<void()> callback, const glm::vec2& offset,
                     const std::shared_ptr<DrawableBase>& face, const Format& format)
    : Button(parentRect, clipRect, std::move(callback), offset, format), face(face) {
    setImageRect(format);
}

void ImgButton::setImageRect(const Format& format) {
    const glm::vec2 pad = format.imagePadding;
    // A button 40 by 30 with padding 5 by 4 gets the image rect (5, 4) to (35, 26).
    imageRect = Rectf(pad.x, pad.y, size.x - pad.x, size.y - pad.y);
}

Rectf ImgButton::getImageScreenRect() const {
    return Rectf(imageRect.x1 + position.x, imageRect.y1 + position.y, imageRect.x2 + position.x,
                 imageRect.y2 + position.y);
}

// The null check lets a derived class pass a face that may not exist.
void ImgButton::drawFace(DrawableBase* drawable) {
    if (drawable) drawable->draw(enabled, hovered, getImageScreenRect());
}

void ImgButton::draw() {
    if (!isVisible()) return;
    Draw::rect(rect, currentBackground);
    if (!label.getText().empty()) Draw::textLine(label, {0.0f, 0.0f});
    if (!face) return;
    // This changes the face object itself, so another holder of the same face sees the new colour
    // as well.
    face->setColor(Color(colorText));
    drawFace(face.get());
}

} // namespace gm
