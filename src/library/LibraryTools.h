#pragma once
// The tab bar above the library: "Images" and "Colors". A tab posts its event code on a click;
// the next update turns the code into libraryTabAction, whose observer switches the panel.
#include <memory>

#include "ui/Content.h"

namespace gm {

class WindowSwitch;

class LibraryTools : public Content {
public:
    LibraryTools(Rectf& parentRect, Rectf& clipRect);

    // Takes the tab codes; the tabs themselves need no per-frame work.
    void update() override;

    const std::shared_ptr<WindowSwitch>& getImagesTab() const { return imagesTab; }
    const std::shared_ptr<WindowSwitch>& getColorsTab() const { return colorsTab; }

private:
    std::shared_ptr<WindowSwitch> imagesTab;
    std::shared_ptr<WindowSwitch> colorsTab;
};

} // namespace gm
