/*
 * Handles the geometry, press state, highlight and name label that library tiles have in common.
 * The rectangles are stored relative to the tile and moved by position at each use, so placing a
 * tile needs no new layout. A press sets pressed and dragPosition, drags move dragPosition while
 * pressed is set, and a release clears pressed; update reads the same flag to raise or reset the
 * highlight.
 */
#include "effects/Thumbnail.h"

#include "core/Actions.h"
#include "core/Cursor.h"
#include "core/Draw.h"
#include "core/EventCodes.h"
#include "core/EventQueue.h"
#include "core/GeometryUtils.h"
#include "core/Globals.h"
#include "core/TextUtils.h"
#include "core/TimeUtils.h"
#include "platform/MouseEvent.h"

namespace gm {

namespace {

constexpr double highlightStep = 0.05;
constexpr double highlightMax = 0.7;
// The label's baseline below the tile's top.
constexpr float nameBaseline = 95.0f;

Rectf moved(const Rectf& rect, const glm::vec2& offset) {
    return Rectf(rect.x1 + offset.x, rect.y1 + offset.y, rect.x2 + offset.x, rect.y2 + offset.y);
}

// Touching edges count as meeting, as the hit tests include edges.
bool meets(const Rectf& a, const Rectf& b) {
    return a.x1 <= b.x2 && b.x1 <= a.x2 && a.y1 <= b.y2 && b.y1 <= a.y2;
}

} // namespace

Thumbnail::Thumbnail(Rectf* windowRect) : windowRect(windowRect) {}

Thumbnail::~Thumbnail() = default;

void Thumbnail::refresh() {}

bool Thumbnail::isVisible() const {
    if (!windowRect) return false;
    return meets(moved(tileRect, position), *windowRect) || meets(moved(nameRect, position), *windowRect);
}

bool Thumbnail::isOnTile(const glm::vec2& point) const {
    // Both tests are needed: a tile partly scrolled out of the window reacts only on the part that
    // shows.
    return windowRect && moved(tileRect, position).contains(point) && windowRect->contains(point);
}

Rectf Thumbnail::placedTileRect() const { return moved(tileRect, position); }

Rectf Thumbnail::ghostRect() const {
    const float x = timelineOffsetX + utils::msToPixels(timeUnderMouse);
    return moved(tileRect, glm::vec2(x, dragPosition.y));
}

bool Thumbnail::isMouseOver(const platform::MouseEvent& event) const {
    return isVisible() && isOnTile(glm::vec2(event.getPos()));
}

void Thumbnail::mouseDown(platform::MouseEvent& event) {
    if (event.isHandled() || !event.isLeft()) return;
    const glm::vec2 mouse(event.getPos());
    if (isVisible() && isOnTile(mouse)) {
        // Set at the press already, so the ghost has a valid place before the first drag event
        // arrives.
        dragPosition = mouse;
        pressed = true;
    }
}

void Thumbnail::mouseDrag(platform::MouseEvent& event) {
    if (event.isHandled()) return;
    if (pressed) dragPosition = glm::vec2(event.getPos());
}

void Thumbnail::mouseUp(platform::MouseEvent& event) {
    if (event.isHandled()) return;
    // Cleared before the hit test, so a release away from the tile ends the press too.
    pressed = false;
    if (isVisible() && isOnTile(glm::vec2(event.getPos()))) {
        postEvent(EventCode::clearSelection);
        showOptionsAction.invoke(elementType);
    }
}

void Thumbnail::mouseMove(platform::MouseEvent& event) {
    if (event.isHandled() || !windowRect) return;
    const Rectf label = utils::intersectRect(moved(nameRect, position), *windowRect);
    if (label.getWidth() < 0.0f || label.getHeight() < 0.0f) return;
    // The label also differs from the name when layoutName replaced non-ASCII characters, so such
    // a name gets a tooltip even if it fits.
    if (label.contains(glm::vec2(event.getPos())) && nameLabel.getText() != name) Cursor::setTooltip(name, label);
}

void Thumbnail::update() {
    if (pressed) {
        // The limit is tested before the step is added, so the alpha can end slightly above it.
        if (double(highlightAlpha) < highlightMax) highlightAlpha = float(double(highlightAlpha) + highlightStep);
    } else {
        highlightAlpha = 0.0f;
    }
    refresh();
}

void Thumbnail::layoutName() {
    const std::string text =
        utils::truncateText(utils::replaceNonAscii(name, '?'), true, tileRect.getWidth(), nameFontSize);
    nameLabel.setSize(nameFontSize);
    nameLabel.setText(text);
    // Relative to the tile's top left corner: a label 15 high gives a rectangle from y 80 to 100.
    nameRect = Rectf(0.0f, tileSize, nameLabel.getWidth(), nameLabel.getHeight() + tileSize + 5.0f);
}

void Thumbnail::drawName() {
    // Only an empty label triggers the layout here; a name changed later needs its own call of
    // layoutName.
    if (nameLabel.getText().empty()) layoutName();
    Draw::textLine(nameLabel, position + glm::vec2(0.0f, nameBaseline));
}

bool Thumbnail::consumeChanged() {
    // Reading clears the flag, so one change is reported to one caller only.
    const bool result = changed;
    changed = false;
    return result;
}

} // namespace gm
