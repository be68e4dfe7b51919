/*
 * Turns the KPOI devices of the device list into selector rows. No row is kept between calls:
 * getItems wraps every device in a new SelectKpoiItem, so comparing row pointers from two calls
 * tells nothing about the device or its selection.
 */
#include "firmware/KpoiSelector.h"

#include "comm/DeviceList.h"
#include "comm/KpoiDevice.h"
#include "firmware/SelectKpoiItem.h"

namespace gm {

KpoiSelector::KpoiSelector(Rectf& parentRect, Rectf& clipRect, const glm::vec2& offset,
                           std::shared_ptr<DeviceList> deviceList, Format format)
    : ScrollableSelector(parentRect, clipRect, offset, std::move(format)), deviceList(std::move(deviceList))
{
}

std::vector<std::shared_ptr<SelectorItem>> KpoiSelector::getItems()
{
    std::vector<std::shared_ptr<SelectorItem>> items;
    for (const auto& device : deviceList->getKpoiDevices())
        items.push_back(std::make_shared<SelectKpoiItem>(device));
    return items;
}

size_t KpoiSelector::getItemCount() { return deviceList->getKpoiDevices().size(); }

ScrollableSelector::Format KpoiSelector::pageFormat()
{
    Format format;
    // Two titles for the two texts that SelectKpoiItem::getTexts returns, in the same order.
    format.columnTitles = {"Device:", "Current firmware:"};
    format.align = alignCentre;
    format.verticalAlign = 0;
    return format;
}

} // namespace gm
