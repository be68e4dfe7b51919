#include "live/OscHelpContent.h"

#include "core/Draw.h"
#include "ui/FormatedPage.h"

namespace gm {

namespace {

// Title offset and spacing, line offset and spacing.
constexpr float titleOffset = 30.0f, titleSpacing = 30.0f, lineOffset = 30.0f, lineSpacing = 20.0f;

} // namespace

OscHelpContent::OscHelpContent(Rectf& parentRect, Rectf& clipRect) : Content(parentRect, clipRect) {
    setBackgroundColor(ColorA(0.159f, 0.159f, 0.159f, 1.0f));
    auto title = [this](const char* line) { text.addStyledText(line, 0, 16.0f, titleSpacing, titleOffset); };
    auto line = [this](const char* line) { text.addStyledText(line, 0, 13.0f, lineSpacing, lineOffset); };
    title("OSC Message examples - inline method:");
    line("/glimra/ping - sends PING to all ZO devices");
    line("/glimra/brightness/6 - sets brightness to the 6th level (maximum)");
    line("/glimra/start/1 - starts show #1 from time 0:00");
    line("/glimra/stop - stops the running show");
    line("/glimra/start/2/time/2000/delay/5000/brightness/1 - starts show #2 from time");
    line("2000 milliseconds with 5 second countdown timer and the lowest brightness.");
    text.addSpace(24.0f);
    title("OSC Message examples - parameter method:");
    line("/glimra/ping - sends PING to all ZO devices");
    line("/glimra/brightness <int32:6> - sets brightness to the 6th level (maximum)");
    line("/glimra/start <int32:1> - starts show #1 from time 0:00");
    line("/glimra/stop - stops the running show");
    line("/glimra/start <int32:2><int32:2000><int32:5000><int32:1> - starts show #2 from");
    line("time 2000 milliseconds with 5 second countdown timer and the lowest brightness.");

    // The page takes its size from the area it is made in: the whole text's, not the window's,
    // or it would count as out of sight once scrolled past the window's height.
    Rectf& area = getLayoutRect();
    area.y2 = area.y1 + pageHeight;
    page = std::make_shared<FormatedPage>(area, clipRect, glm::vec2(0.0f, 0.0f), &text);
    addChild(page);
    resize();
}

OscHelpContent::~OscHelpContent() = default;

void OscHelpContent::resize() {
    // As wide as the window shows, always the same height.
    setSize(getParentRect().getWidth(), pageHeight);
    Content::resize();
}

void OscHelpContent::draw() {
    if (!visible) return;
    Draw::rect(*parentRect, background);
    for (const auto& child : children) child->draw();
}

} // namespace gm
