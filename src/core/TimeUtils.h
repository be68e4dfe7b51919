#pragma once
// Show times as texts and timeline pixels, and fitting labels into a width.
// Main thread only: the zoom is a plain global and text measuring belongs to the UI renderer.
#include <string>
#include <vector>

namespace gm {
namespace utils {

// "mm:ss" or "mm:ss.mmm"; minutes are not limited to two digits.
std::string formatTime(int timeMs, bool withMilliseconds);
// Minutes, seconds and milliseconds separated by any of ",.:;", capped at 97:15.159.
int parseTime(const std::string& text);

float msToPixels(int timeMs);
float msToPixels(const int& timeMs, const float& zoom);
// The nearest whole millisecond at the current zoom, halves upward.
int pixelsToMs(const float& pixels);

// Width in UI points of one line in the UI font (Draw::measureText), with "..." appended
// when addDots.
float textWidth(bool addDots, const float& fontSize, std::string text);
// The text when it fits maxWidth; else its longest shorter prefix, cut between UTF-8
// characters, that fits with "..." (when addDots) appended, followed by the dots.
std::string truncateText(std::string text, bool addDots, float maxWidth, float fontSize);
// The text broken into lines no wider than maxWidth: at line breaks, at blanks, and within a
// word (between UTF-8 characters) only where the word alone is too wide.
std::vector<std::string> wrapText(const std::string& text, float maxWidth, float fontSize);

} // namespace utils
} // namespace gm
