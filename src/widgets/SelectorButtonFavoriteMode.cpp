/*
 * Shows a stored set of one or two segments as labelled colour areas and keeps that set
 * independent of the segments being edited. Storing makes new segment objects, so finding out
 * whether the cell matches the current target has to compare contents, not pointers. Drawing goes
 * from the stored list to colour, state marks and label, in that order.
 */
#include "widgets/SelectorButtonFavoriteMode.h"

#include "widgets/Menu.h"

namespace gm {

bool SelectorButtonFavoriteMode::sameSegments(const LiveSegmentList& a, const LiveSegmentList& b) {
    if (a.size() != b.size()) return false;
    // The lists hold shared pointers, so both sides are dereferenced; comparing the pointers would
    // call two equal copies different.
    for (size_t i = 0; i < a.size(); ++i)
        if (*a[i] != *b[i]) return false;
    return true;
}

std::string SelectorButtonFavoriteMode::modeLabel(int mode) {
    static const char* const prefixes[5] = {"DO", "ST", "PU", "FA", "FL"};
    if (mode == LiveControlSegment::colorMode) return "CO";
    // Eight numbered modes per prefix: mode 13 gives 13 / 8 = 1 and 13 % 8 + 1 = 6, so "ST6". Mode
    // 42 takes the next branch and becomes "PU0".
    if (mode >= 0 && mode < 40) return std::string(prefixes[mode / 8]) + std::to_string(mode % 8 + 1);
    if (mode >= 40 && mode < 45) return std::string(prefixes[mode - 40]) + "0";
    return "CO0";
}

ColorA SelectorButtonFavoriteMode::contrastColor(const Color& c) {
    const float s = c.r + c.g + c.b;
    if (s > 1.5f) {
        // The average channel darkened by 0.2: pure white sums to 3.0 and gets a grey of 0.8.
        const float grey = s / 3.0f - 0.2f;
        return {grey, grey, grey, 1.0f};
    }
    return {1.0f, 1.0f, 1.0f, 1.0f};
}

void SelectorButtonFavoriteMode::select(const LiveSegmentList& v) {
    *setFlag = true;
    // Copies, so that later edits of the dialog's segments leave the favourite alone.
    value->clear();
    // v must not be the stored list itself, since the clear above would leave nothing to copy.
    for (const auto& segment : v)
        value->push_back(std::make_shared<LiveControlSegment>(*segment));
}

// The inherited == would compare the addresses in the shared pointers, which the copies made by
// select do not share with the target.
bool SelectorButtonFavoriteMode::isSelected() { return sameSegments(*target, *value); }

void SelectorButtonFavoriteMode::drawLabel(const LiveControlSegment& segment, const Rectf& area) {
    const std::string text = modeLabel(segment.mode);
    const glm::vec2 size = Draw::measureText(text, 13.0f);
    const glm::vec2 at = glm::vec2(area.x1, area.y1) + (glm::vec2(area.getWidth(), area.getHeight()) - size) * 0.5f +
                         glm::vec2(0.0f, 12.0f);
    Draw::text(text, at, contrastColor(segment.color), 13.0f);
}

void SelectorButtonFavoriteMode::draw() {
    if (!*setFlag) {
        drawEmpty();
        return;
    }
    const LiveSegmentList& segments = *value;
    const Rectf r = getScreenRect();
    if (segments.size() == 1) {
        Draw::rect(r, ColorA(segments[0]->color, 1.0f));
        drawStateMarks();
        drawLabel(*segments[0], r);
    } else if (segments.size() == 2) {
        const float h = r.getHeight() * 0.5f;
        const Rectf top(r.x1, r.y1, r.x2, r.y1 + h), bottom(r.x1, r.y1 + h, r.x2, r.y1 + 2.0f * h);
        Draw::rect(top, ColorA(segments[0]->color, 1.0f));
        Draw::rect(bottom, ColorA(segments[1]->color, 1.0f));
        // Marks go on before the labels, so the hover veil does not fade the text.
        drawStateMarks();
        drawLabel(*segments[0], top);
        drawLabel(*segments[1], bottom);
    }
}

void SelectorButtonFavoriteMode::showRightClickMenu(platform::MouseEvent& e) {
    auto menu = Menu::create();
    menu->addItem("Update", [this] { storeCurrent(); });
    menu->addItem("Erase", [this] { *setFlag = false; });
    menu->addSeparator();
    menu->addItem("Reset", [this] { reset(); });
    menu->show(glm::vec2(e.getPos()));
    e.setHandled();
}

} // namespace gm
