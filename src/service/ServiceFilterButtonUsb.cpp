/*
 * Switches the list to the USB filter, clearing the remote filter first so that no remote's tab
 * stays chosen beside it.
 */
#include "service/ServiceFilterButtonUsb.h"

#include "comm/DeviceList.h"
#include "core/Draw.h"
#include "core/GlobalTextures.h"

namespace gm {

void ServiceFilterButtonUsb::applyFilter()
{
    deviceList->clearRemoteFilter();
    deviceList->setUsbFilter();
    requestRedraw();
}

bool ServiceFilterButtonUsb::isActive() const { return deviceList->isUsbFilter(); }

void ServiceFilterButtonUsb::drawFace()
{
    if (filterUsbIcon)
        Draw::textureTinted(filterUsbIcon, rect, currentFace);
}

} // namespace gm
