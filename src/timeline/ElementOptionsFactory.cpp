#include "timeline/ElementOptionsFactory.h"

#include <vector>

#include "core/EventCodes.h"
#include "model/TrackList.h"

namespace gm {

namespace {

// Only what the user sees: elements outside the visible time window end deselected.
void selectSame(TrackList* trackList) {
    const AbstractElementRef main = trackList->getMainElement();
    if (!main) return;
    const std::vector<AbstractElement*> visible = trackList->getVisibleElements();
    trackList->deselectAllElements();
    trackList->selectElement(main);
    for (AbstractElement* element : visible) element->setSelected(element->isSameAs(*main));
}

} // namespace

std::shared_ptr<Menu> ElementOptionsFactory::createMenu(TrackList* trackList) {
    auto menu = Menu::create();
    menu->addItem("Select same", [trackList] { selectSame(trackList); });
    // The list deletes the selection in its next update, as the Delete key does.
    menu->addGlobalActionItem("Delete", int(EventCode::deleteElements));
    return menu;
}

} // namespace gm
