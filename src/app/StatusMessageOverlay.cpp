/*
 * Drains the messages and progress that other threads have posted, picks what to show this frame
 * and draws it at the anchor rectangle. update runs first: it empties the shared list under the
 * mutex, queues the texts through addMessage, hands a new percentage to applyProgress and lets
 * advance step the frame counter. draw then only reads that state, and progress takes precedence
 * over a message. A counter of 0 means no message is shown, even though current still holds the
 * last text.
 */
#include "app/StatusMessageOverlay.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "core/Draw.h"
#include "core/Palette.h"
#include "core/StatusMessages.h"
#include "core/TextUtils.h"
#include "core/TimeUtils.h"
#include "platform/FrameRequest.h"

namespace gm {

namespace {

// A full bar is 100 * 2.7 = 270 units, the width given to boxSize in the constructor, so the two
// must change together.
constexpr float pixelsPerPercent = 2.7f;
const glm::vec2 textOffset {13.0f, 16.0f};

} // namespace

StatusMessageOverlay::StatusMessageOverlay()
    : progressColour(colBlue), boxSize(270.0f, 10.0f), boxOffset(120.0f, 8.0f) {}

void StatusMessageOverlay::setAnchor(Rectf& anchorRect) {
    // The pointer lets draw read the rectangle as it is now, whereas the progress rectangles are
    // copies that stay put until layout runs again.
    anchor = &anchorRect;
    layout();
}

void StatusMessageOverlay::layout() {
    const glm::vec2 origin = anchor ? anchor->getUpperLeft() : glm::vec2(0.0f);
    const glm::vec2 boxCorner = origin + boxOffset;
    progressBox = Rectf(boxCorner, boxCorner + boxSize);
    // At 50 percent the bar is 135 units wide; the hidden state, -1, gives an empty bar instead of
    // a negative width.
    const float barWidth = progressPercent >= 0 ? float(progressPercent) * pixelsPerPercent : 0.0f;
    progressBar = Rectf(progressBox.x1, progressBox.y1, progressBox.x1 + barWidth, progressBox.y2);
}

void StatusMessageOverlay::update() {
    std::vector<StatusMessage> posted;
    std::string label;
    int percent = -1;
    {
        // Held only to move the entries out: worker threads post under the same lock.
        std::lock_guard<std::mutex> lock(statusMessagesMutex);
        posted.swap(statusMessages);
        label.swap(statusProgressText);
        // The exchange leaves -1 behind, so a later frame can tell that no new percentage came in
        // and keeps the bar as it is.
        std::swap(percent, statusProgressPercent);
    }
    const bool shownBefore = counter > 0;
    const std::string textBefore = current, labelBefore = progressLabel;
    const int percentBefore = progressPercent;
    for (const StatusMessage& message : posted)
        addMessage(message.text, message.replacePending ? 1 : 0);
    if (!label.empty())
        progressLabel = std::move(label);
    // Progress is handled after the messages and the label, so a finishing 101 uses the newest
    // label and its flagged message replaces texts queued just above.
    if (percent != -1)
        applyProgress(percent);

    advance();
    // What the overlay draws: a message or none, its text, the progress bar.
    if ((counter > 0) != shownBefore || current != textBefore || progressPercent != percentBefore ||
        progressLabel != labelBefore)
        platform::requestFrame();
}

void StatusMessageOverlay::advance() {
    if (counter > 0) {
        // The step from 179 wraps to 0, which hides the message for one frame before the next is
        // taken.
        counter = (counter + 1) % cycleFrames;
        return;
    }
    if (!waiting.empty()) {
        current = waiting.front();
        // The size is tested before the entry is removed: with three waiting, the first two start
        // at 120 and the last at 1, so the end of a burst stays longest.
        counter = waiting.size() == 1 ? 1 : burstStart;
        waiting.erase(waiting.begin());
    }
}

void StatusMessageOverlay::applyProgress(int percent) {
    // 101 signals completion: the bar goes and a closing message takes its place. Other values
    // outside 0 to 100 just hide the bar.
    if (percent == 101) {
        addMessage(progressLabel + " DONE ", 1);
        progressPercent = -1;
    } else if (percent >= 0 && percent <= 100) {
        progressPercent = percent;
        const float t = float(percent) / 100.0f;
        progressColour = Color(t, colBlue.g * (1.0f - t), colBlue.b + 0.0032f * t);
    } else {
        progressPercent = -1;
    }
    layout();
}

void StatusMessageOverlay::addMessage(const std::string& text, int flag) {
    if (flag != 0) {
        waiting.clear();
        // With the counter at 0, the next advance takes the new text at once instead of finishing
        // the old one.
        counter = 0;
    }
    // Makes room before adding: with six waiting, 6 - 6 + 1 = 1 oldest entry goes, and the queue
    // is back at six after the push.
    if (waiting.size() >= maxWaiting)
        waiting.erase(waiting.begin(), waiting.begin() + (waiting.size() - maxWaiting + 1));
    waiting.push_back(text);
}

void StatusMessageOverlay::draw() {
    const glm::vec2 origin = anchor ? anchor->getUpperLeft() : glm::vec2(0.0f);
    const ColorA white(1.0f, 1.0f, 1.0f, 1.0f);
    if (progressPercent >= 0 && progressPercent <= 100) {
        Draw::rect(progressBar, ColorA(progressColour, 1.0f));
        Draw::text(progressLabel + " " + std::to_string(progressPercent) + " %", origin + textOffset, white, fontSize);
        Draw::strokedRect(progressBox, ColorA(colGreyBlue, 1.0f), 1.0f);
        return;
    }
    if (counter <= 0)
        return;
    const std::string text = utils::replaceNonAscii(current, '?');
    if (Draw::measureText(text, fontSize).x <= maxTextWidth) {
        Draw::text(text, origin + textOffset, white, fontSize);
        return;
    }
    const float barWidth = anchor ? anchor->getWidth() : 0.0f;
    // Leaves a text margin on both sides: a bar 300 wide gives 300 - 26 = 274. Without an anchor
    // the result is negative and maxTextWidth applies.
    const float width = std::max(maxTextWidth, std::min(wrapWidth, barWidth - 2.0f * textOffset.x));
    // Wrapped once per message and width, not every frame it shows.
    if (wrappedText != text || wrappedWidth != width) {
        wrappedText = text;
        wrappedWidth = width;
        wrapped = wrapLines(text, width);
        wrappedWidest = 0.0f;
        for (const std::string& line : wrapped)
            wrappedWidest = std::max(wrappedWidest, Draw::measureText(line, fontSize).x);
    }
    const std::vector<std::string>& lines = wrapped;
    const float widest = wrappedWidest;
    // The last line sits where a short message would; the others rise above the bar.
    const float rise = float(lines.size() - 1) * lineHeight;
    const float barHeight = anchor ? anchor->getHeight() : textOffset.y + 6.0f;
    Draw::rect(Rectf(origin.x, origin.y - rise - 4.0f, origin.x + widest + 2.0f * textOffset.x, origin.y + barHeight),
               ColorA(colGrey16, 1.0f));
    // With three lines the rise is 32, so they are drawn 32, 16 and 0 units above the normal text
    // position.
    for (size_t i = 0; i < lines.size(); ++i)
        Draw::text(lines[i], origin + textOffset - glm::vec2(0.0f, rise - float(i) * lineHeight), white, fontSize);
}

std::vector<std::string> StatusMessageOverlay::wrapLines(const std::string& text, float width) {
    return utils::wrapText(text, width, fontSize);
}

} // namespace gm
