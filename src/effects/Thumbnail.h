#pragma once
// A library tile: an 80 x 80 square showing what an element of its kind looks like, with the
// kind's name under it. A click shows the kind's option panel, a held button lets the tile's
// ghost follow the mouse over the timeline, and the timeline asks a dropped tile for a new
// element (createElement). The library panel owns the tiles, places them, forwards the mouse
// events and the per-frame update, and redraws when a tile reports a change. Main thread only.
#include <memory>
#include <string>

#include <glm/vec2.hpp>

#include "core/ElementType.h"
#include "core/Rect.h"
#include "core/TextLine.h"
#include "model/AbstractElement.h"

namespace platform {
class MouseEvent;
}

namespace gm {

class ImageBuffer;
class Thumbnail;
using ThumbnailRef = std::shared_ptr<Thumbnail>;

class Thumbnail {
public:
    static constexpr float tileSize = 80.0f;
    static constexpr float nameFontSize = 13.0f;

    // windowRect: the visible area of the library window, owned by it; null while the tile has
    // no window (it is then never visible).
    explicit Thumbnail(Rectf* windowRect = nullptr);
    virtual ~Thumbnail();
    Thumbnail(const Thumbnail&) = delete;
    Thumbnail& operator=(const Thumbnail&) = delete;

    // ---- virtual operations ----

    // The face and the name, where the tile is visible.
    virtual void draw() = 0;
    // The ghost at the timeline x of the time under the mouse, while pressed.
    virtual void drawDragged() = 0;
    // Presses the tile on a left press on its visible part.
    virtual void mouseDown(platform::MouseEvent& event);
    // A new element of the tile's kind. The effect tiles ignore the store.
    virtual AbstractElementRef createElement(ImageBuffer& images) = 0;
    // Brings the tile's own fields in line with its kind's default element.
    virtual void refresh();

    // ---- per frame and input ----

    // The highlight step, then refresh; once per frame while the library is shown.
    void update();
    // A tooltip with the full name over a label that had to be shortened.
    void mouseMove(platform::MouseEvent& event);
    void mouseDrag(platform::MouseEvent& event);
    // Ends the press; a release on the tile clears the element selection and shows the
    // option panel of the tile's kind.
    void mouseUp(platform::MouseEvent& event);
    // Visible, and the mouse on the tile inside the window rectangle (edges included).
    bool isMouseOver(const platform::MouseEvent& event) const;

    // ---- name ----

    void layoutName();
    void drawName();

    // ---- state ----

    void setPosition(const glm::vec2& p) { position = p; }
    const glm::vec2& getPosition() const { return position; }
    void setWindowRect(Rectf* rect) { windowRect = rect; }
    const Rectf& getTileRect() const { return tileRect; }
    const Rectf& getNameRect() const { return nameRect; }
    const TextLine& getNameLabel() const { return nameLabel; }
    const std::string& getName() const { return name; }
    ElementType getElementType() const { return elementType; }
    bool isPressed() const { return pressed; }
    const glm::vec2& getDragPosition() const { return dragPosition; }
    float getHighlightAlpha() const { return highlightAlpha; }
    // Whether the look changed since the last call; the library panel redraws then.
    bool consumeChanged();

protected:
    // tileRect or nameRect, moved to position, meets the window rectangle.
    bool isVisible() const;
    // Inside tileRect moved to position and inside the window rectangle, edges included.
    bool isOnTile(const glm::vec2& point) const;
    Rectf placedTileRect() const;
    // tileRect at the timeline x of the time under the mouse and the y of the drag.
    Rectf ghostRect() const;

    bool changed = false;
    Rectf tileRect{0.0f, 0.0f, tileSize, tileSize};
    Rectf nameRect;
    bool pressed = false;
    glm::vec2 dragPosition{0.0f, 0.0f};
    glm::vec2 position{0.0f, 0.0f};
    std::string name;
    TextLine nameLabel;
    float highlightAlpha = 0.0f;
    Rectf* windowRect = nullptr;
    ElementType elementType = groupedElement;
};

} // namespace gm
