#pragma once
// The application cursor's kind and the pending tooltip request. The drawing layer draws both;
// the core keeps the state so that any part can set it. Main thread only.
#include <string>

#include <glm/vec2.hpp>

#include "core/Rect.h"

namespace gm {

class Cursor {
public:
    // -1 system arrow, 0 horizontal, 1 vertical, 2 diagonal resize.
    static void setKind(int kind);
    static int getKind();

    // Requests a tooltip for a screen area, shown once the mouse has stayed in it for
    // tooltipDelay seconds. Repeating the pending request does not restart the delay.
    static void setTooltip(const std::string& text, const Rectf& area);
    static void setTooltip(const std::string& text, const Rectf& area, double nowSeconds);
    static bool isTooltipDue(const glm::vec2& mouse);
    static bool isTooltipDue(const glm::vec2& mouse, double nowSeconds);
    static const std::string& getTooltipText();
    static const Rectf& getTooltipArea();

    static constexpr double tooltipDelay = 0.3;
};

} // namespace gm
