/*
 * Backs one row with its device: the texts are read from it, and select and deselect write the
 * flag that isSelected reads, so two rows made for one device agree.
 */
#include "firmware/SelectKpoiItem.h"

#include "comm/KpoiDevice.h"

namespace gm {

SelectKpoiItem::SelectKpoiItem(std::shared_ptr<KpoiDevice> device) : device(std::move(device)) {}

std::vector<std::string> SelectKpoiItem::getTexts() { return {device->getName(), device->getFirmwareVersionText()}; }

void SelectKpoiItem::select()
{
    device->selected = true;
    device->identify();
}

void SelectKpoiItem::deselect() { device->selected = false; }

bool SelectKpoiItem::isSelected() { return device->selected.load(); }

} // namespace gm
