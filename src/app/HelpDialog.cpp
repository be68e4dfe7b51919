#include "app/HelpDialog.h"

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
    std::ifstream in(path, std::ios::binary);
    if (!in) throw platform::Exception("Cannot read the help text " + path.string());
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

Help::Help(Rectf& outer, Rectf& inner) : Content(outer, inner), outerRect(outer), innerRect(inner) {
    lineHeight = Draw::measureText("X", 13.0f).y;
    helpText = readHelpText();
    const glm::vec2 size = Draw::measureMultilineText(helpText, 13.0f) + 2.0f * textMargin + glm::vec2(0.0f, lineHeight);
    setSize(size.x, size.y);
    resize();
}

Help::~Help() = default;

void Help::draw() {
    if (!visible) return;
    Draw::rect(innerRect, ColorA(0.22f, 0.22f, 0.22f, 1.0f));
    Draw::text(helpText, {outerRect.x1 + textMargin.x, outerRect.y1 + textMargin.y + lineHeight},
               ColorA(1.0f, 1.0f, 1.0f, 1.0f), 13.0f);
}

HelpDialog::HelpDialog(Dialog::Format format) : Dialog(format) {
    auto window = std::make_shared<ScrollableWindow>(rect);
    window->setWheelScrollsVertical();
    help = std::make_shared<Help>(window->getContentRect(), window->getViewRect());
    window->addContent(help);
    windows.push_back(window);
}

Dialog::Format HelpDialog::defaultFormat() {
    return Dialog::Format().setMinSize({400.0f, 500.0f}).setSize({0.0f, 0.0f}).setCloseButtonOffset({25.0f, 15.0f});
}

} // namespace gm
