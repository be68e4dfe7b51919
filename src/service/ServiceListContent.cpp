/*
 * Turns the service handles into rows and lays them out as a scrollable column. createLines builds
 * the rows and records their count, and layoutLines derives the content size, the bank columns and
 * the row positions from that count. A resize repeats only the layout, so existing rows survive
 * it.
 */
#include "service/ServiceListContent.h"

#include "comm/DeviceList.h"
#include "core/Draw.h"
#include "service/ServiceListLine.h"

namespace gm {

ServiceListContent::ServiceListContent(Rectf& parentRect, Rectf& clipRect, std::shared_ptr<DeviceList> deviceList_,
                                       std::function<void()> refresh_, std::function<void()> slavePaneRedraw_)
    : Content(parentRect, clipRect), deviceList(std::move(deviceList_)), refresh(std::move(refresh_)),
      slavePaneRedraw(std::move(slavePaneRedraw_))
{
    background = ColorA(0.2421f, 0.2421f, 0.2578f, 1.0f);
}

ServiceListContent::~ServiceListContent() = default;

void ServiceListContent::createLines()
{
    children.clear();
    const std::vector<DeviceHandleRef> handles = deviceList->getServiceHandles();
    for (size_t k = 0; k < handles.size(); ++k)
        addChild(std::make_shared<ServiceListLine>(*layoutRect, *parentRect, glm::vec2(0.0f, rowHeight * float(k)),
                                                   deviceList, handles[k], refresh, slavePaneRedraw));
    // layoutLines sizes the content from rowCount, so the count has to be set first.
    rowCount = int(handles.size());
    layoutLines();
}

void ServiceListContent::layoutLines()
{
    const Rectf& view = *parentRect;
    // The window scrolls this size; with fewer rows than fit, it sits at the view's corner.
    setSize(view.getWidth(), rowHeight * float(rowCount));
    // Three rows need 90 px; in a 300 px view the scroll offset goes back to zero, because there
    // is nothing to scroll to.
    if (rowHeight * float(rowCount) < view.getHeight()) {
        scrollOffset = {0.0f, 0.0f};
        *layoutRect = Rectf(view.x1, view.y1, view.x1 + width, view.y1 + height);
    }
    // The columns are measured from the right edge: with view.x2 at 800 they start at 240, 380,
    // 520 and 660, and the last one ends at 800.
    for (int i = 0; i < 4; ++i) {
        const float left = view.x2 - columnWidth * float(4 - i);
        bankColumns[size_t(i)] = Rectf(left, view.y1, left + columnWidth, view.y2);
    }
    for (const auto& child : children)
        child->resize();
    requestRedraw();
}

void ServiceListContent::resize()
{
    Content::resize();
    layoutLines();
}

void ServiceListContent::draw()
{
    if (!visible)
        return;
    Draw::rect(*parentRect, background);
    const ColorA light(0.21f, 0.21f, 0.222f, 1.0f), dark(0.187f, 0.187f, 0.199f, 1.0f);
    for (size_t i = 0; i < 4; ++i)
        Draw::rect(bankColumns[i], i % 2 == 0 ? light : dark);
    for (const auto& child : children)
        child->draw();
}

std::shared_ptr<ServiceListLine> ServiceListContent::getLine(size_t index) const
{
    // The unchecked cast holds because createLines puts only ServiceListLine objects here; an
    // index past the end gives null.
    return index < children.size() ? std::static_pointer_cast<ServiceListLine>(children[index]) : nullptr;
}

} // namespace gm
