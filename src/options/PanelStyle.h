#pragma once
// The colours and formats the option panels share, so that every panel reads alike.
#include <string>

#include "core/Color.h"
#include "core/Palette.h"
#include "widgets/Button.h"
#include "widgets/ColorEdit.h"
#include "widgets/Fader.h"
#include "widgets/SimpleText.h"
#include "widgets/TextArray.h"
#include "widgets/ToolbarMenu.h"

namespace gm {
namespace panelStyle {

inline const ColorA background{colGrey16, 1.0f};
inline const Color highlight{colBlue};
inline const ColorA text{colGreyLight, 1.0f};
inline const ColorA buttonBackground{colGrey22, 1.0f};
inline const ColorA buttonHover{colGrey44, 1.0f};
inline const ColorA fieldBackground{colGrey08, 1.0f};
inline const ColorA fieldFocus{colGrey12, 1.0f};
inline const ColorA fieldDisabledBackground{colGrey16, 1.0f};
inline const ColorA fieldDisabledBorder{colGrey22, 1.0f};
inline const Color faderHandle{colBlue};
inline const Color faderDisabledHandle{colGrey44};
inline const Color stripBackground{colGrey22};

inline SimpleText::Format textFormat() { return SimpleText::Format(text, 0, 0, 0, -1, false, false, 13.0f); }

inline Button::Format buttonFormat(const std::string& label, const std::string& tooltip, glm::vec2 size) {
    Button::Format format;
    format.setLabel(label).setTooltip(tooltip).setSize(size).setColorBackground(buttonBackground).setColorHoverBackground(
        buttonHover);
    return format;
}

// Drop-downs of the panels: as wide as their longest row, 20 high, opening below unless told.
inline ToolbarMenu::Format dropdownFormat(int placement = 1) {
    ToolbarMenu::Format format;
    format.width = -1.0f;
    format.height = 20.0f;
    format.iconWidth = 10.0f;
    format.submenuPlacement = placement;
    format.setColor(Color(buttonBackground)).setHoverColor(Color(buttonHover));
    return format;
}

// Colour editors of the effect panels: 200 wide with the history and favourites rows.
inline ColorEdit::Format colorEditFormat(int align) {
    return ColorEdit::Format().setWidth(200.0f).setAlign(align, 0).setShowHistory(true).setShowFavorites(true);
}

// The numeric fields of the track panels.
inline TextArray::Format numericFieldFormat() {
    TextArray::Format format;
    format.setUnitLabel("px")
        .setSize({50.0f, 20.0f})
        .setAlign(1)
        .setVerticalAlign(0)
        .setTextAlign(2)
        .setMaxLength(4)
        .setRoundingPrecision(0)
        .setColorBackground(fieldBackground)
        .setColorFocusBackground(fieldFocus)
        .setColorDisabledBackground(fieldDisabledBackground)
        .setColorDisabledBorder(fieldDisabledBorder);
    return format;
}

} // namespace panelStyle
} // namespace gm
