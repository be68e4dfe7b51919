#include "widgets/ImgSwitch.h"

#include <stdexcept>

#include "core/Draw.h"

namespace gm {

namespace {

const std::shared_ptr<DrawableBase>& firstFace(const std::vector<std::shared_ptr<DrawableBase>>& faces) {
    if (faces.empty()) throw std::invalid_argument("An image switch needs at least one face.");
    return faces.front();
}

} // namespace

ImgSwitch::ImgSwitch(Rectf& parentRect, Rectf& clipRect, int& index, std::vector<std::shared_ptr<DrawableBase>> faces,
                     glm::vec2 offset, const Format& format)
    : ImgButton(parentRect, clipRect,
                [&index, count = int(faces.size())] { index = (index + 1) % count; }, offset, firstFace(faces),
                format),
      index(&index), faces(std::move(faces)) {}

void ImgSwitch::draw() {
    if (!isVisible()) return;
    Draw::rect(rect, currentBackground);
    if (!label.getText().empty()) Draw::textLine(label, {0.0f, 0.0f});
    // An index out of range (set by the caller) draws no face rather than reading past the list.
    if (*index >= 0 && *index < int(faces.size())) drawFace(faces[size_t(*index)].get());
}

} // namespace gm
