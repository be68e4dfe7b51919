/*
 * Returns the list to its unfiltered state and counts as active only while neither the USB filter
 * nor a remote's filter is set.
 */
#include "service/ServiceFilterButtonAll.h"

#include "comm/DeviceList.h"
#include "core/Draw.h"

namespace gm {

void ServiceFilterButtonAll::applyFilter()
{
    deviceList->clearRemoteFilter();
    requestRedraw();
}

bool ServiceFilterButtonAll::isActive() const
{
    return !deviceList->isUsbFilter() && !deviceList->isAnyRemoteFiltered();
}

void ServiceFilterButtonAll::drawFace()
{
    Draw::text("All", {rect.x1 + 5.0f, rect.y1 + 20.0f}, currentFace, 13.0f);
}

} // namespace gm
