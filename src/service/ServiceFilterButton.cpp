/*
 * Draws a filter tab in its active or inactive colours and turns a left click into a filter
 * change. Subclasses supply the filter, the test for being active and the face.
 */
#include "service/ServiceFilterButton.h"

#include "core/Draw.h"

namespace gm {

ServiceFilterButton::ServiceFilterButton(Rectf& parentRect, Rectf& clipRect, const glm::vec2& offset,
                                         std::shared_ptr<DeviceList> deviceList_, std::function<void()> refresh_)
    : UiComponent(parentRect, clipRect, offset, alignRight, alignLeft), deviceList(std::move(deviceList_)),
      refresh(std::move(refresh_))
{
    setSize({width, height});
    updatePosition();
}

ServiceFilterButton::~ServiceFilterButton() = default;

void ServiceFilterButton::draw()
{
    if (!isVisible())
        return;
    const bool active = isActive();
    currentBackground = active ? activeBackground : inactiveBackground;
    currentFace = active ? activeFace : inactiveFace;
    Draw::rect(rect, currentBackground);
    drawFace();
}

void ServiceFilterButton::mouseDown(MouseEvent& e)
{
    if (e.isHandled() || !isVisible() || !hits(e) || !e.isLeftDown())
        return;
    // The filter must be set before refresh() is called, so that the rebuild it asks for finds the
    // new one.
    applyFilter();
    requestRedraw();
    if (refresh)
        refresh();
}

} // namespace gm
