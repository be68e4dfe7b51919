#pragma once
// The swap button of the two-colour panels: posts the swap code (Shift+x does the same).
#include <memory>

#include "core/EventCodes.h"
#include "options/PanelStyle.h"
#include "widgets/ImgButton.h"

namespace gm {

inline std::shared_ptr<ImgButton> makeSwapButton(Rectf& parentRect, Rectf& clipRect) {
    Button::Format format;
    format.setAlign(1)
        .setSize({20.0f, 20.0f})
        .setImagePadding({2.0f, 2.0f})
        .setTooltip("Swap colors")
        .setColorBackground(panelStyle::background)
        .setColorPressedBackground(ColorA(colBlue, 1.0f))
        .setColorHoverBackground(panelStyle::buttonHover)
        .setColorText(panelStyle::text);
    return std::make_shared<ImgButton>(parentRect, clipRect, EventCode::swapColors, glm::vec2(25.0f, 52.0f),
                                       "bSwapCols.png", format);
}

} // namespace gm
