#include "core/Cursor.h"

#include <chrono>

#include "core/Globals.h"

namespace gm {

namespace {

std::string tooltipText;
Rectf tooltipArea;
double tooltipRequestTime = 0.0;
bool tooltipPending = false;

double clockSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

void Cursor::setKind(int kind) { applicationCursorKind = kind; }
int Cursor::getKind() { return applicationCursorKind; }

void Cursor::setTooltip(const std::string& text, const Rectf& area) {
    setTooltip(text, area, clockSeconds());
}

void Cursor::setTooltip(const std::string& text, const Rectf& area, double nowSeconds) {
    if (tooltipPending && text == tooltipText && area == tooltipArea)
        return;
    tooltipText = text;
    tooltipArea = area;
    tooltipRequestTime = nowSeconds;
    tooltipPending = true;
}

bool Cursor::isTooltipDue(const glm::vec2& mouse) {
    return isTooltipDue(mouse, clockSeconds());
}

bool Cursor::isTooltipDue(const glm::vec2& mouse, double nowSeconds) {
    return tooltipPending && tooltipArea.contains(mouse) && nowSeconds - tooltipRequestTime >= tooltipDelay;
}

const std::string& Cursor::getTooltipText() { return tooltipText; }
const Rectf& Cursor::getTooltipArea() { return tooltipArea; }

} // namespace gm
