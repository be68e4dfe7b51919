#pragma once
// The line of short messages over the left part of the status bar. Any thread posts with
// postStatusMessage (core/StatusMessages.h); the overlay drains that list once per frame on the
// main thread and shows the messages one after another, each for a fixed number of frames, a
// burst faster than a single one. A flagged message cuts the one shown and the queue at once.
// A message too long for its place on the bar is wrapped onto lines that rise above the bar over
// a background of their own, so no reason is cut off.
// It also shows a progress bar while the process-wide progress percentage is 0-100.
#include <string>
#include <vector>

#include <glm/vec2.hpp>

#include "core/Color.h"
#include "core/Rect.h"

namespace gm {

class StatusMessageOverlay {
public:
    // The counter wraps here: a message runs until it reaches this value.
    static constexpr int cycleFrames = 180;
    // Where a message taken while others wait starts counting, so it shows for 60 frames.
    static constexpr int burstStart = 120;
    static constexpr std::size_t maxWaiting = 6;
    static constexpr float maxTextWidth = 225.0f;
    // A longer message wraps at this width, or at the bar's width when that is narrower.
    static constexpr float wrapWidth = 600.0f;
    static constexpr float lineHeight = 16.0f;
    static constexpr float fontSize = 13.0f;

    // text broken at blanks (within a word where one word is too long) into lines no wider
    // than width at fontSize.
    static std::vector<std::string> wrapLines(const std::string& text, float width);

    StatusMessageOverlay();

    // Positions are relative to the rectangle's upper-left corner; the owner keeps it alive.
    void setAnchor(Rectf& anchorRect);
    // Call after every change of the anchor rectangle.
    void layout();
    // Once per frame: takes the posted messages and the progress, advances the message shown.
    void update();
    // flag != 0 drops the message shown and everything waiting.
    void addMessage(const std::string& text, int flag);
    // Once per frame, above the dialogs.
    void draw();

    int getCounter() const { return counter; }
    const std::string& getCurrent() const { return current; }
    const std::vector<std::string>& getWaiting() const { return waiting; }
    int getProgressPercent() const { return progressPercent; }
    const std::string& getProgressLabel() const { return progressLabel; }
    const Rectf& getProgressBar() const { return progressBar; }
    const Color& getProgressColour() const { return progressColour; }

private:
    void applyProgress(int percent);
    // One frame of the message shown, or the next waiting one.
    void advance();

    Rectf* anchor = nullptr;
    int counter = 0; // frames of the message shown; 0 nothing shown
    std::string current;
    std::vector<std::string> waiting; // oldest first
    std::string progressLabel;
    int progressPercent = -1; // -1 no progress shown
    Rectf progressBox;
    Rectf progressBar;
    Color progressColour;
    glm::vec2 boxSize;
    glm::vec2 boxOffset;
    std::string wrappedText;
    float wrappedWidth = 0.0f;
    std::vector<std::string> wrapped;
    float wrappedWidest = 0.0f;
};

} // namespace gm
