/*
 * Fills the tab row with one button that carries index 0, the dialog's tab callback and a
 * reference to the dialog's currentTab.
 */
#include "live/LiveControlHeader.h"

#include <memory>

#include "widgets/PlayerButton.h"

namespace gm {

LiveControlHeader::LiveControlHeader(Rectf& layoutRect, Rectf& parentRect, std::function<void(int)> tabCallback,
                                     int& currentTab)
    : Content(layoutRect, parentRect) {
    background = ColorA(0.12f, 0.12f, 0.12f, 1.0f);
    // The index must match the page's position in the dialog's content window. A second tab would
    // need index 1, its own copy of the callback, which is moved away here, and an x offset of at
    // least 150 to clear this button.
    addChild(std::make_shared<PlayerButton>(layoutRect, parentRect, std::move(tabCallback), 0, currentTab,
                                            glm::vec2(0.0f, 0.0f),
                                            Button::Format()
                                                .setLabel("Live Control")
                                                .setSize({150.0f, 40.0f})
                                                .setColorBackground(ColorA(0.11f, 0.11f, 0.11f, 1.0f))
                                                .setColorPressedBackground(ColorA(0.159f, 0.159f, 0.159f, 1.0f))
                                                .setColorHoverBackground(ColorA(0.22f, 0.22f, 0.22f, 1.0f))
                                                .setVerticalAlign(1)
                                                .setFontSize(16.0f)));
}

LiveControlHeader::~LiveControlHeader() = default;

} // namespace gm
