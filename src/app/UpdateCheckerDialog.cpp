/*
 * Builds and draws the dialog that offers a new version, and acts on its two buttons. The dialog
 * computes three stacked rectangles in one centred column, draws the header texts itself and
 * leaves the change log and the footer to two child windows. All three parts share one
 * UpdateChecker and read its strings when they need them, so the dialog can be built before a
 * result exists. The footer knows the dialog only through a close callback, which both buttons
 * call last.
 */
#include "app/UpdateCheckerDialog.h"

#include "app/UpdateChecker.h"
#include "core/Draw.h"
#include "core/DrawStack.h"
#include "core/Globals.h"
#include "core/StatusMessages.h"
#include "core/TextUtils.h"
#include "platform/Browser.h"
#include "platform/Log.h"
#include "platform/UrlLoader.h"
#include "ui/ScrollableWindow.h"
#include "ui/SimpleWindow.h"
#include "widgets/Button.h"
#include "widgets/CheckBox.h"

namespace gm {

namespace {

const ColorA panelColour(0.159f, 0.159f, 0.159f, 1.0f);
const ColorA white(1.0f, 1.0f, 1.0f, 1.0f);
constexpr float columnWidth = 420.0f;
// Used for the bar itself and for the wrap width in layoutText, which keeps the text clear of the
// bar.
constexpr float barThickness = 12.0f;

ScrollBar::Format changelogBarFormat() {
    ScrollBar::Format format;
    format.normalColor = Color(0.345f, 0.345f, 0.345f);
    format.trackColor = Color(0.159f, 0.159f, 0.159f);
    format.hoverColor = Color(0.44f, 0.44f, 0.44f);
    format.pressedColor = Color(0.442f, 0.442f, 0.458f);
    format.thickness = barThickness;
    return format;
}

} // namespace

// --- change log ---

UpdateCheckerChangelogContent::UpdateCheckerChangelogContent(Rectf& contentRect, Rectf& visibleRect,
                                                             std::shared_ptr<UpdateChecker> checker)
    : Content(contentRect, visibleRect), checker(std::move(checker)) {
    background = panelColour;
}

UpdateCheckerChangelogContent::~UpdateCheckerChangelogContent() = default;

void UpdateCheckerChangelogContent::update() {
    if (!visible) return;
    // The change log arrives after this panel is built, so it is compared on each visible update
    // and wrapped again only when it differs. The column has a constant width, so resizing the
    // dialog does not call for new line breaks.
    if (checker->changelog != text) {
        text = checker->changelog;
        layoutText();
    }
    Content::update();
}

void UpdateCheckerChangelogContent::layoutText() {
    lines.clear();
    const float wrapWidth = parentRect->getWidth() - barThickness;
    // Measures with the same replacement character and font size that draw uses; otherwise a line
    // that fits here could be too wide on screen.
    auto measure = [](const std::string& s) { return Draw::measureText(utils::replaceNonAscii(s, '_'), 13.0f).x; };
    // Paragraphs end after each "\n" and keep it; text after the last one is a paragraph too.
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // Stepping past the line break keeps it in the paragraph: "a\n\nb" gives "a\n", "\n" and
        // "b", so an empty line in the text stays visible as a blank one.
        end = end == std::string::npos ? text.size() : end + 1;
        const std::string paragraph = text.substr(start, end - start);
        start = end;
        std::string line;
        for (const std::string& word : utils::split(paragraph, " ")) {
            // The word is measured without its following blank, so a blank at the end of a line
            // cannot push a fitting word onto the next one.
            if (measure(line + word) > wrapWidth) {
                lines.push_back(line);
                line.clear();
            }
            line += word + " ";
        }
        // Closes the paragraph's last line, which the loop above has not stored yet.
        lines.push_back(line);
    }
    // Ten lines give 11 * 18 - 10 = 188; the last is drawn at 15 + 9 * 18 = 177, which leaves 11
    // units below it.
    setSize(parentRect->getWidth(), float(lines.size() + 1) * lineHeight - 10.0f);
    resize();
}

void UpdateCheckerChangelogContent::draw() {
    if (!visible) return;
    Draw::rect(*parentRect, background);
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string line = utils::replaceNonAscii(lines[i], '_');
        // The paragraph's line break stays in the word; it has nothing to draw.
        if (!line.empty() && line.find('\n') != std::string::npos) line.erase(line.find('\n'), 1);
        Draw::text(line, {layoutRect->x1, layoutRect->y1 + 15.0f + float(i) * lineHeight}, white, 13.0f);
    }
}

// --- footer ---

UpdateCheckerFooterContent::UpdateCheckerFooterContent(Rectf& contentRect, Rectf& visibleRect,
                                                       std::shared_ptr<UpdateChecker> checker,
                                                       std::function<void()> closeCallback)
    : Content(contentRect, visibleRect), checker(std::move(checker)), closeCallback(std::move(closeCallback)) {
    background = panelColour;
    CheckBox::Format boxFormat;
    boxFormat.setLabel("Let me know also about early test releases:")
        .setBoxBackground(ColorA(0.2421f, 0.2421f, 0.2578f, 1.0f));
    // checkDevVersion is the global that UpdateChecker::processResult consults when it decides
    // whether the dev channel may be offered.
    addChild(std::make_shared<CheckBox>(contentRect, visibleRect, glm::vec2(0.0f, 50.0f), checkDevVersion, boxFormat));

    // Holds what both buttons have in common. Each button sets its label and alignment on a copy,
    // so the first does not alter the second.
    Button::Format buttonFormat;
    buttonFormat.setSize({147.0f, 25.0f})
        .setColorBackground(ColorA(0.22f, 0.22f, 0.22f, 1.0f))
        .setColorHoverBackground(ColorA(0.44f, 0.44f, 0.44f, 1.0f))
        .setColorPressedBackground(ColorA(0.66f, 0.66f, 0.66f, 1.0f))
        .setColorText(white)
        .setFontSize(13.0f)
        .setTextAlign(2);
    // Both buttons have the same offset and size; the align value, 0 here and 1 below, is what
    // sets them apart.
    addChild(std::make_shared<Button>(contentRect, visibleRect, [this] { download(); }, glm::vec2(0.0f, 90.0f),
                                      Button::Format(buttonFormat).setLabel("Download").setAlign(0)));
    addChild(std::make_shared<Button>(contentRect, visibleRect, [this] { notNow(); }, glm::vec2(0.0f, 90.0f),
                                      Button::Format(buttonFormat).setLabel("Not now").setAlign(1)));
}

UpdateCheckerFooterContent::~UpdateCheckerFooterContent() = default;

void UpdateCheckerFooterContent::download() {
    // Escaped before the test, so the address that is checked is exactly the one handed to the
    // browser.
    const std::string url = platform::escapeUrl(checker->downloadUrl);
    // The address comes from a fetched file: only a secure web address reaches the browser.
    if (!platform::isHttpsUrl(url)) {
        // The address is logged as it was received, with control characters escaped so that a line
        // break in it cannot split the log entry.
        LW_LOG_W("Download address refused: " << utils::escapeControlChars(checker->downloadUrl));
        postStatusMessage("The download address is not a secure web address (https) and was not opened.", false);
    } else if (!platform::openUrl(url)) {
        postStatusMessage("The web browser could not be started.", false);
    }
    // The dialog closes after a refusal or a failed start too; the status message then tells the
    // user why nothing opened. checkVersionTimestamp is left alone, so this button starts no quiet
    // period.
    closeCallback();
}

void UpdateCheckerFooterContent::notNow() {
    const int today = UpdateChecker::today();
    LW_LOG_I("Days from 00:00, Jan 1 1970 UTC timestamp: " << today);
    // Must be a day number from UpdateChecker::today, because processResult subtracts it from such
    // a number.
    checkVersionTimestamp = today;
    closeCallback();
}

// --- dialog ---

UpdateCheckerDialog::UpdateCheckerDialog(std::shared_ptr<UpdateChecker> checker, Dialog::Format format)
    : Dialog(format) {
    // Comes first because the windows below are built from the rectangles computed here. The
    // qualified name states which version runs, as a virtual call in a constructor does not reach
    // a derived class.
    UpdateCheckerDialog::resize();
    // The parameter is empty after the move, so the code below has to use this->checker.
    this->checker = std::move(checker);

    auto changelogWindow = std::make_shared<ScrollableWindow>(changelogRect);
    changelogWindow->setWheelScrollsVertical();
    // Lines are wrapped to the visible width, so there is nothing to scroll sideways.
    changelogWindow->getHorizontalBar().disabled = true;
    // The vertical bar keeps its place even when the text fits, in line with layoutText, which
    // subtracts its thickness in either case.
    changelogWindow->getVerticalBar().reserved = true;
    changelogWindow->setScrollBarFormat(changelogBarFormat());
    changelogContent = std::make_shared<UpdateCheckerChangelogContent>(
        changelogWindow->getContentRect(), changelogWindow->getViewRect(), this->checker);
    changelogWindow->addContent(changelogContent);
    // Has to be the first window added, since getChangelogWindow takes the front entry.
    windows.push_back(changelogWindow);

    // Captures this, so the callback must not be run once the dialog is gone.
    std::function<void()> closeCallback = [this] { close(); };
    auto footerWindow = std::make_shared<SimpleWindow>(footerRect);
    footerContent = std::make_shared<UpdateCheckerFooterContent>(footerWindow->getContentRect(),
                                                                 footerWindow->getViewRect(), this->checker,
                                                                 std::move(closeCallback));
    footerWindow->addContent(footerContent);
    windows.push_back(footerWindow);
}

ScrollableWindow& UpdateCheckerDialog::getChangelogWindow() const {
    // The cast is unchecked and relies on the constructor's order: the front entry is the
    // scrolling window, while the footer is a SimpleWindow.
    return static_cast<ScrollableWindow&>(*windows.front());
}

void UpdateCheckerDialog::resize() {
    updateRect();
    // Centres the column: in a dialog 600 wide it starts (600 - 420) / 2 = 90 from the left edge.
    // Below it the header takes 210 units, the change log 235 and the footer 160, without gaps.
    const float x = rect.x1 + (rect.getWidth() - columnWidth) * 0.5f;
    headerRect = Rectf(x, rect.y1, x + columnWidth, rect.y1 + 210.0f);
    changelogRect = Rectf(x, rect.y1 + 210.0f, x + columnWidth, rect.y1 + 445.0f);
    footerRect = Rectf(x, rect.y1 + 445.0f, x + columnWidth, rect.y1 + 605.0f);
    // A hidden dialog refreshes just its rectangles; the windows and the close button are laid out
    // by a resize while it is visible.
    if (!visible) return;
    for (const auto& window : windows) window->resize();
    closeButton->resize();
}

void UpdateCheckerDialog::draw() {
    if (!visible) return;
    const glm::vec2 window(getWindowSize());
    // Sets up the whole window as the drawing area, so the dimming below also covers what lies
    // outside the dialog. It is paired with the pop at the end, so a return added in between would
    // leave the stack unbalanced.
    DrawStack::push(window, {0.0f, 0.0f});
    Draw::rect(Rectf(0.0f, 0.0f, window.x, window.y), ColorA(0.0f, 0.0f, 0.0f, 0.5f));
    Draw::rect(rect, panelColour);
    // y counts from the top of the dialog, and the width is measured at the size used for drawing,
    // or the text would sit off centre.
    auto centred = [&](const std::string& text, float size, float y) {
        const float x = rect.x1 + (rect.getWidth() - Draw::measureText(text, size).x) * 0.5f;
        Draw::text(text, {x, rect.y1 + y}, white, size);
    };
    centred("New version available", 18.0f, 55.0f);
    centred("A new version of Lumaweave is available for download!", 13.0f, 95.0f);
    centred("Version: " + checker->version, 13.0f, 130.0f);
    centred("Release date: " + checker->releaseDate, 13.0f, 150.0f);
    Draw::text("What's new:", {headerRect.x1, headerRect.y2 - 5.0f}, white, 13.0f);
    // Drawn after the panel, which would otherwise cover them, and before the bar is painted over
    // below.
    for (const auto& w : windows) w->draw();
    // A reserved bar draws its end buttons; while the text fits only its empty track shows.
    ScrollBar& bar = getChangelogWindow().getVerticalBar();
    if (!bar.shown) Draw::rect(bar.getBarRect(), panelColour);
    if (showCloseButton) closeButton->draw();
    DrawStack::pop();
}

} // namespace gm
