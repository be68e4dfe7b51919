#pragma once
// A mouse event that carries a second position of its own. The timeline makes these while
// it scrolls during a drag: the event's position is the nearest point of the timeline
// area, its own position the true mouse position. Handlers read positions through
// utils::getEventPos so that both kinds of event work alike.
#include <glm/vec2.hpp>

#include "platform/MouseEvent.h"

namespace gm {
namespace utils {

class ExtendedMouseEvent : public platform::MouseEvent {
public:
    ExtendedMouseEvent() = default;

    // Sets the own position; the event's framework position stays as it is.
    void setPos(const glm::ivec2& pos)
    {
        mOwnPos = pos;
        mHasOwnPos = true;
    }
    // The own position when set, else the event's position.
    glm::vec2 getPos() const { return mHasOwnPos ? glm::vec2(mOwnPos) : glm::vec2(MouseEvent::getPos()); }

    bool hasOwnPos() const { return mHasOwnPos; }

private:
    bool mHasOwnPos = false;
    glm::ivec2 mOwnPos{0, 0};
};

// The own position of an ExtendedMouseEvent that has one, else the event's position.
inline glm::vec2 getEventPos(const platform::MouseEvent& e)
{
    if (const auto* extended = dynamic_cast<const ExtendedMouseEvent*>(&e))
        return extended->getPos();
    return glm::vec2(e.getPos());
}

// False for the events the timeline makes itself.
inline bool isPlainMouseEvent(const platform::MouseEvent& e)
{
    return dynamic_cast<const ExtendedMouseEvent*>(&e) == nullptr;
}

} // namespace utils
} // namespace gm
