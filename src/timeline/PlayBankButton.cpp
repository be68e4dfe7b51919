/*
 * Draws a round play button whose ring has the colour of the bound bank. The bank is held by
 * reference and read again on each draw, so a changed bank needs no call here. The painting runs
 * back to front: a full disc, a smaller disc for the mouse state, then the play face.
 */
#include "timeline/PlayBankButton.h"

#include <algorithm>

#include "core/Draw.h"
#include "core/EventCodes.h"
#include "core/Palette.h"
#include "widgets/TextureIcon.h"

namespace gm {

namespace {

std::shared_ptr<DrawableBase> playFace() {
    auto face = std::make_shared<TextureIcon>("bPlay.png", colWhite);
    face->setDisabledColor(colGreyLight);
    return face;
}

} // namespace

const std::array<Color, 4> PlayBankButton::bankColors{colNeonPink, colNeonBlue, colNeonGreen, colNeonOrange};

PlayBankButton::PlayBankButton(Rectf& parentRect, Rectf& clipRect, const glm::vec2& offset, int& bank,
                               const Format& format)
    : ImgButton(parentRect, clipRect, EventCode::realtimeDevices, offset, playFace(), format), bank(bank) {}

Color PlayBankButton::getBankColor() const {
    // The bank comes from project and settings files: a stray value must not index past the list.
    return bankColors[size_t(std::clamp(bank, 0, int(bankColors.size()) - 1))];
}

void PlayBankButton::draw() {
    if (!isVisible()) return;
    const glm::vec2 centre((rect.x1 + rect.x2) * 0.5f, (rect.y1 + rect.y2) * 0.5f);
    const float radius = rect.getWidth() * 0.5f;
    Draw::circle(centre, ColorA(enabled ? getBankColor() : colGreyLight, 1.0f), radius);
    Color inner = colBlack;
    if (pressed) inner = colGreyBlue;
    else if (hovered) inner = colGrey16;
    // Two less in radius leaves the first disc visible as the ring.
    Draw::circle(centre, ColorA(inner, 1.0f), radius - 2.0f);
    if (face)
        face->draw(enabled, hovered, Rectf(rect.x1 + 5.5f, rect.y1 + 5.0f, rect.x2 - 4.5f, rect.y2 - 5.0f));
}

} // namespace gm
