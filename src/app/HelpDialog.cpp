/*
 * Lays out a text of keys and descriptions and paints it in a scrolling window. The constructor
 * loads the text, layout() turns its lines into positioned pieces, and draw() only paints those
 * pieces, so wrapping is settled before any drawing. A change of width has to go through resize(),
 * which decides whether the pieces are rebuilt. Both rectangles are held by reference and come
 * from the window HelpDialog builds, so that window has to outlive the content.
 */
#include "app/HelpDialog.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "core/Draw.h"
#include "platform/Exception.h"
#include "platform/Files.h"
#include "ui/ScrollableWindow.h"

namespace gm {

namespace {

std::string readHelpText() {
    const std::filesystem::path path = platform::assetDir() / "helpMac.txt";
    // Binary mode hands over line ends as stored; splitLines() removes the carriage returns later.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw platform::Exception("Cannot read the help text " + path.string());
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

constexpr float fontSize = 13.0f;
// Between the widest key and the descriptions.
constexpr float columnGap = 12.0f;

float widthOf(const std::string& text) { return Draw::measureText(text, fontSize).x; }

// The text broken at spaces into lines no wider than width; a word wider than that stands on
// a line of its own.
std::vector<std::string> wrapWords(const std::string& text, float width) {
    // With a width of 100, words measuring 60, 50 and 30 give two lines: the second word does not
    // fit beside the first, the third fits beside the second. Reading with >> also collapses runs
    // of spaces and drops leading ones.
    std::vector<std::string> result;
    std::istringstream words(text);
    std::string word, line;
    while (words >> word) {
        const std::string longer = line.empty() ? word : line + " " + word;
        if (!line.empty() && widthOf(longer) > width) {
            result.push_back(line);
            line = word;
        } else {
            line = longer;
        }
    }
    // Empty text still yields one empty line. layout() relies on getting at least one part, since
    // that is what moves it down the page.
    if (!line.empty() || result.empty()) result.push_back(line);
    return result;
}

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        result.push_back(line);
    }
    return result;
}

} // namespace

Help::Help(Rectf& outer, Rectf& inner) : Content(outer, inner), outerRect(outer), innerRect(inner) {
    // The line height and the text have to be in place before layout(), which uses both.
    lineHeight = Draw::measureText("X", fontSize).y;
    helpText = readHelpText();
    layout(innerRect.getWidth());
    resize();
}

Help::~Help() = default;

// Works in two passes, because no description can be placed before the widest key of the whole
// text is known.
void Help::layout(float width) {
    laidOutWidth = width;
    const std::vector<std::string> source = splitLines(helpText);
    float keyWidth = 0.0f;
    for (const std::string& line : source) {
        const size_t tab = line.find('\t');
        if (tab != std::string::npos) keyWidth = std::max(keyWidth, widthOf(line.substr(0, tab)));
    }
    // A widest key of 90.4 puts the descriptions at 103, the sum of 102.4 rounded up. Text without
    // any keys gets no second column.
    descriptionX = keyWidth > 0.0f ? std::ceil(keyWidth + columnGap) : 0.0f;
    // A dialog too narrow for both columns still shows some of each description.
    const float textWidth = std::max(width - 2.0f * textMargin.x, descriptionX + 60.0f);

    lines.clear();
    float y = lineHeight;
    for (const std::string& line : source) {
        const size_t tab = line.find('\t');
        if (tab == std::string::npos) {
            for (const std::string& part : wrapWords(line, textWidth)) {
                lines.push_back({part, {0.0f, y}, false});
                y += lineHeight;
            }
            continue;
        }
        // The key shares its y with the first part of its description. Only the loop below
        // advances y, so a row is as tall as its wrapped description; keys themselves are never
        // wrapped.
        lines.push_back({line.substr(0, tab), {0.0f, y}, false});
        for (const std::string& part : wrapWords(line.substr(tab + 1), textWidth - descriptionX)) {
            lines.push_back({part, {descriptionX, y}, true});
            y += lineHeight;
        }
    }
    // The last baseline plus a line, as the margins frame it.
    setSize(std::max(width, 0.0f), y + 2.0f * textMargin.y);
    requestRedraw();
}

// Only the width affects wrapping, so a change of height alone keeps the existing lines. The new
// layout comes first, so its size is set by the time the base class resizes.
void Help::resize() {
    if (innerRect.getWidth() != laidOutWidth) layout(innerRect.getWidth());
    Content::resize();
}

void Help::draw() {
    if (!visible) return;
    // The background fills the inner rectangle, while the text is placed from the outer one.
    Draw::rect(innerRect, ColorA(0.22f, 0.22f, 0.22f, 1.0f));
    const glm::vec2 origin(outerRect.x1 + textMargin.x, outerRect.y1 + textMargin.y);
    for (const Line& line : lines)
        if (!line.text.empty()) Draw::text(line.text, origin + line.position, ColorA(1.0f, 1.0f, 1.0f, 1.0f), fontSize);
}

HelpDialog::HelpDialog(Dialog::Format format) : Dialog(format) {
    // The window is made first because Help binds references to its content and view rectangles.
    auto window = std::make_shared<ScrollableWindow>(rect);
    window->setWheelScrollsVertical();
    help = std::make_shared<Help>(window->getContentRect(), window->getViewRect());
    window->addContent(help);
    windows.push_back(window);
}

Dialog::Format HelpDialog::defaultFormat() {
    // The zero size leaves the minimum of 400 by 500 to decide the actual size.
    return Dialog::Format().setMinSize({400.0f, 500.0f}).setSize({0.0f, 0.0f}).setCloseButtonOffset({25.0f, 15.0f});
}

} // namespace gm
