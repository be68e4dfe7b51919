#pragma once
// The popup menu of a right click on an element: select the elements like the main one, or
// delete the selection. Stateless. Main thread only.
#include <memory>

#include "widgets/Menu.h"

namespace gm {

class TrackList;

class ElementOptionsFactory {
public:
    ElementOptionsFactory() = delete;

    // The list must outlive the menu.
    static std::shared_ptr<Menu> createMenu(TrackList* trackList);
};

} // namespace gm
