#pragma once
// The help dialog: the text of the "helpMac.txt" asset in a scrolling window, read once when
// the dialog is built. A line with a tab is a row of the shortcut table (key, tab, description):
// the keys share one measured column and the descriptions start right of it; every line wraps
// at words to the window's width, so nothing scrolls sideways. Main thread only.
#include <string>
#include <vector>

#include <glm/vec2.hpp>

#include "ui/Content.h"
#include "ui/Dialog.h"

namespace gm {

class Help : public Content {
public:
    // Throws platform::Exception when the help text asset cannot be read.
    Help(Rectf& outerRect, Rectf& innerRect);
    ~Help() override;

    void draw() override;
    // Lays the text out again when the window's width changed.
    void resize() override;

    // One drawn line, its position relative to the text's top-left corner (the first baseline
    // is at lineHeight).
    struct Line {
        std::string text;
        glm::vec2 position;
        bool description = false; // a table row's description or its continuation
    };

    const std::string& getHelpText() const { return helpText; }
    float getLineHeight() const { return lineHeight; }
    const std::vector<Line>& getLines() const { return lines; }
    // Where the descriptions start, from the text's left edge.
    float getDescriptionX() const { return descriptionX; }
    const glm::vec2& getTextMargin() const { return textMargin; }

private:
    void layout(float width);

    Rectf& outerRect;
    Rectf& innerRect;
    glm::vec2 textMargin{25.0f, 20.0f};
    float lineHeight = 0.0f;
    std::string helpText;
    std::vector<Line> lines;
    float descriptionX = 0.0f;
    float laidOutWidth = -1.0f;
};

class HelpDialog : public Dialog {
public:
    explicit HelpDialog(Dialog::Format format);

    // The interface root's format: exactly 400 x 500 points.
    static Dialog::Format defaultFormat();

    const std::shared_ptr<Help>& getHelp() const { return help; }

private:
    std::shared_ptr<Help> help;
};

} // namespace gm
