/*
 * Draws a shared message log as rows stacked upwards from the bottom edge, with the label in one
 * extra row on top. update() trims the log to the rows available, newRender() tells whether a
 * redraw is due, and draw() paints from a copy of the messages. Without a queue only the
 * background and label remain.
 */
#include "config/ConfigStatusIndicator.h"

#include "core/ConfigMessageQueue.h"
#include "core/Draw.h"

namespace gm {

ConfigStatusIndicator::ConfigStatusIndicator(Rectf& parentRect, Rectf& clipRect, const glm::vec2& offset,
                                             std::shared_ptr<ConfigMessageQueue> queue, const Format& format)
    : UiComponent(parentRect, clipRect, offset, format.align, format.verticalAlign),
      drawBackground(format.drawBackground), background(format.background), label(format.label),
      messageQueue(std::move(queue)), lineHeight(format.lineHeight), lineCount(format.lineCount),
      width(format.width) {
    resize();
}

Color ConfigStatusIndicator::kindColor(int kind) {
    switch (kind) {
    case ConfigMessageQueue::success: return Color(0.0f, 1.0f, 0.0f);
    case ConfigMessageQueue::error: return Color(1.0f, 0.0f, 0.0f);
    default: return Color(1.0f, 1.0f, 1.0f);
    }
}

void ConfigStatusIndicator::resize() {
    // The extra row is the label's: 3 lines of 18 give a height of 72.
    setSize({width, float(lineCount + 1) * lineHeight});
    updatePosition();
}

void ConfigStatusIndicator::update() {
    // A negative lineCount counts as zero; cast straight to size_t it would become huge and stop
    // the trimming.
    if (!isVisible() || !messageQueue) return;
    while (messageQueue->size() > size_t(lineCount > 0 ? lineCount : 0)) messageQueue->removeOldest();
}

bool ConfigStatusIndicator::newRender() {
    if (redraw) {
        // Returns before asking the queue, so a change there is left for the next call.
        redraw = false;
        return true;
    }
    return messageQueue && messageQueue->takeChanged();
}

void ConfigStatusIndicator::draw() {
    if (!isVisible()) return;
    if (drawBackground) Draw::rect(rect, background);
    if (messageQueue && messageQueue->size() > 0) {
        const auto lines = messageQueue->copyMessages();
        for (int j = 0; j < lineCount; ++j) {
            const long at = long(lines.size()) - 1 - j;
            if (at < 0) break;
            // With three lines the alphas are 1.0, 0.73 and 0.47; they stay above 0.2.
            const float alpha = 1.0f - 0.8f * float(j) / float(lineCount);
            Draw::text(lines[size_t(at)].text, {rect.x1 + 2.0f, rect.y2 - 5.0f - float(j) * lineHeight},
                       ColorA(kindColor(lines[size_t(at)].kind), alpha), 13.0f);
        }
    }
    if (!label.empty())
        Draw::text(label, {rect.x1 + 2.0f, rect.y2 - 5.0f - float(lineCount) * lineHeight},
                   ColorA(1.0f, 1.0f, 1.0f, 1.0f), 13.0f);
}

} // namespace gm
