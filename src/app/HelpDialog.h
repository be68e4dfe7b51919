#pragma once
// The help dialog: the plain text of the "helpMac.txt" asset in a scrolling window, read once
// when the dialog is built. Main thread only.
#include <string>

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

    const std::string& getHelpText() const { return helpText; }
    float getLineHeight() const { return lineHeight; }

private:
    Rectf& outerRect;
    Rectf& innerRect;
    glm::vec2 textMargin{25.0f, 20.0f};
    float lineHeight = 0.0f;
    std::string helpText;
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
