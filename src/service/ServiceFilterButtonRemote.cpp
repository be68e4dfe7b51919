/*
 * Filters the list by one remote through a flag on that remote, so the choice survives when the
 * tabs are recreated.
 */
#include "service/ServiceFilterButtonRemote.h"

#include "comm/DeviceList.h"
#include "comm/RemoteDevice.h"
#include "core/Draw.h"
#include "core/GlobalTextures.h"

namespace gm {

ServiceFilterButtonRemote::ServiceFilterButtonRemote(Rectf& parentRect, Rectf& clipRect, const glm::vec2& offset,
                                                     std::shared_ptr<DeviceList> deviceList,
                                                     std::function<void()> refresh,
                                                     std::shared_ptr<RemoteDevice> remote_)
    : ServiceFilterButton(parentRect, clipRect, offset, std::move(deviceList), std::move(refresh)),
      remote(std::move(remote_))
{
}

void ServiceFilterButtonRemote::applyFilter()
{
    // Clears the earlier choice first; the other way round, the flag set on the next line would be
    // wiped too.
    deviceList->clearRemoteFilter();
    remote->serviceFilter = true;
    requestRedraw();
}

bool ServiceFilterButtonRemote::isActive() const { return remote->serviceFilter && !deviceList->isUsbFilter(); }

void ServiceFilterButtonRemote::drawFace()
{
    // Without the icon texture the tab shows just its background.
    if (filterRemoteIcon)
        Draw::textureTinted(filterRemoteIcon, rect, currentFace);
}

} // namespace gm
