/*
 * Fills the band with a dark background and adds one check box, built on connectedDevicesOnly, as
 * a child of the content.
 */
#include "service/ServiceHeaderContent.h"

#include "core/Globals.h"
#include "widgets/CheckBox.h"

namespace gm {

ServiceHeaderContent::ServiceHeaderContent(Rectf& parentRect, Rectf& clipRect) : Content(parentRect, clipRect)
{
    background = ColorA(0.159f, 0.159f, 0.159f, 1.0f);
    CheckBox::Format format;
    // The hover shade equals the resting one, so of the three box colours only the pressed one
    // looks different.
    format.setLabel("Active:")
        .setTooltip("Display devices in range only")
        .setGap(8)
        .setAlign(UiComponent::alignRight)
        .setVerticalAlign(UiComponent::alignLeft) // top
        .setBoxBackground(ColorA(0.2421f, 0.2421f, 0.2578f, 1.0f))
        .setBoxPressedBackground(ColorA(0.442f, 0.442f, 0.458f, 1.0f))
        .setBoxHoverBackground(ColorA(0.2421f, 0.2421f, 0.2578f, 1.0f))
        .setLabelColor(ColorA(1.0f, 1.0f, 1.0f, 1.0f));
    checkBox = std::make_shared<CheckBox>(parentRect, clipRect, glm::vec2(777.0f, 35.0f), connectedDevicesOnly, format);
    addChild(checkBox);
}

ServiceHeaderContent::~ServiceHeaderContent() = default;

} // namespace gm
