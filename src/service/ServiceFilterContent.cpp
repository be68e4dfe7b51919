/*
 * Fills the filter column with one tab for all devices, one for USB and one for each remote.
 * createButtons() replaces the whole set, and ServiceDialog calls it on each rebuild, so tabs hold
 * no state of their own.
 */
#include "service/ServiceFilterContent.h"

#include "comm/DeviceList.h"
#include "service/ServiceFilterButtonAll.h"
#include "service/ServiceFilterButtonRemote.h"
#include "service/ServiceFilterButtonUsb.h"

namespace gm {

ServiceFilterContent::ServiceFilterContent(Rectf& parentRect, Rectf& clipRect, std::shared_ptr<DeviceList> deviceList_,
                                           std::function<void()> refresh_)
    : Content(parentRect, clipRect), deviceList(std::move(deviceList_)), refresh(std::move(refresh_))
{
    background = ColorA(0.159f, 0.159f, 0.159f, 1.0f);
    createButtons();
}

ServiceFilterContent::~ServiceFilterContent() = default;

void ServiceFilterContent::createButtons()
{
    // Drops the old tabs, so this must not run from inside a tab's click; the tabs call refresh
    // instead.
    children.clear();
    addChild(std::make_shared<ServiceFilterButtonAll>(*layoutRect, *parentRect, glm::vec2(0.0f, 0.0f), deviceList,
                                                      refresh));
    addChild(std::make_shared<ServiceFilterButtonUsb>(*layoutRect, *parentRect, glm::vec2(0.0f, 30.0f), deviceList,
                                                      refresh));
    const auto remotes = deviceList->getRemotes();
    // Remote tabs follow the two fixed ones in steps of 30: the first sits at 60, the third at
    // 120.
    for (size_t k = 0; k < remotes.size(); ++k)
        addChild(std::make_shared<ServiceFilterButtonRemote>(
            *layoutRect, *parentRect, glm::vec2(0.0f, 60.0f + 30.0f * float(k)), deviceList, refresh, remotes[k]));
    for (const auto& child : children)
        child->resize();
    requestRedraw();
}

void ServiceFilterContent::update()
{
    if (!visible)
        return;
    for (const auto& child : children)
        child->update();
}

std::vector<std::shared_ptr<ServiceFilterButton>> ServiceFilterContent::getButtons() const
{
    std::vector<std::shared_ptr<ServiceFilterButton>> out;
    // The unchecked cast holds because createButtons() adds nothing but filter buttons.
    for (const auto& child : children)
        out.push_back(std::static_pointer_cast<ServiceFilterButton>(child));
    return out;
}

} // namespace gm
