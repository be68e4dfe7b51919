/*
 * Puts one fixed hint text on the panel background and overrides neither drawing nor input, so
 * both come from Content as inherited.
 */
#include "options/EmptyOptions.h"

#include "options/PanelStyle.h"
#include "widgets/SimpleText.h"

namespace gm {

EmptyOptions::EmptyOptions(Rectf& parentRect, Rectf& clipRect) : Content(parentRect, clipRect) {
    setBackgroundColor(panelStyle::background);
    text = std::make_shared<SimpleText>(parentRect, clipRect, glm::vec2(0.0f), std::string(hint),
                                        SimpleText::Format(panelStyle::text, 2, 2, 0, -1, false, false, 13.0f));
    addChild(text);
}

EmptyOptions::~EmptyOptions() = default;

} // namespace gm
