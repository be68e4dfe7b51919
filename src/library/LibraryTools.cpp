/*
 * Builds the two library tabs and turns their event codes into tab numbers. Each number appears
 * twice, in the tab's construction and in update(), and the two must agree: 0 for the images, 1
 * for the colours.
 */
#include "library/LibraryTools.h"

#include "core/Actions.h"
#include "core/EventCodes.h"
#include "core/EventQueue.h"
#include "core/Globals.h"
#include "core/Palette.h"
#include "widgets/WindowSwitch.h"

namespace gm {

namespace {

// Shared by both tabs so that they differ only in label and tooltip. The width of 60 belongs with
// the offsets 10 and 80 in the constructor: the first tab ends at 70, which leaves 10 between
// them.
Button::Format tabFormat(const std::string& label, const std::string& tooltip) {
    Button::Format format;
    format.setLabel(label)
        .setTooltip(tooltip)
        .setAlign(UiComponent::alignLeft)
        .setVerticalAlign(UiComponent::alignLeft)
        .setTextAlign(UiComponent::alignCentre)
        .setFontSize(13.0f)
        .setSize({60.0f, 20.0f})
        .setColorBackground(ColorA(colGrey16, 1.0f))
        .setColorPressedBackground(ColorA(colBlue, 1.0f))
        .setColorHoverBackground(ColorA(colGreyBlue, 1.0f))
        .setColorText(ColorA(colWhite, 1.0f));
    return format;
}

} // namespace

LibraryTools::LibraryTools(Rectf& parentRect, Rectf& clipRect) : Content(parentRect, clipRect) {
    background = ColorA(colGrey16, 1.0f);
    imagesTab = std::make_shared<WindowSwitch>(parentRect, clipRect, EventCode::showImageLibrary, 0,
                                               currentLibraryTab, glm::vec2(10.0f, 0.0f),
                                               tabFormat("Images", "Image library"));
    colorsTab = std::make_shared<WindowSwitch>(parentRect, clipRect, EventCode::showEffectLibrary, 1,
                                               currentLibraryTab, glm::vec2(80.0f, 0.0f),
                                               tabFormat("Colors", "Solid color effects"));
    addChild(imagesTab);
    addChild(colorsTab);
}

void LibraryTools::update() {
    // The codes are checked one after the other, not as alternatives, so neither is left waiting
    // for the next frame. If both are there, the action for tab 1 runs last.
    if (consumeEvent(EventCode::showImageLibrary)) libraryTabAction.invoke(0);
    if (consumeEvent(EventCode::showEffectLibrary)) libraryTabAction.invoke(1);
}

} // namespace gm
