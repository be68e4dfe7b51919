#pragma once
// Tells the user that a newer version is available: title, version, release date, the change
// log in a scrolling window, the early-test-releases check box and the "Download" and
// "Not now" buttons. It shows what UpdateChecker::processResult stored and never starts a
// check itself. Built once by the interface root, opened on EventCode::showUpdateDialog.
// Main thread only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/Content.h"
#include "ui/Dialog.h"

namespace gm {

class UpdateChecker;
class ScrollableWindow;

class UpdateCheckerChangelogContent : public Content {
public:
    UpdateCheckerChangelogContent(Rectf& contentRect, Rectf& visibleRect, std::shared_ptr<UpdateChecker> checker);
    ~UpdateCheckerChangelogContent() override;

    void update() override;
    void draw() override;

    // Wraps the text into lines at the visible width less the scroll bar and sizes the panel.
    void layoutText();

    const std::vector<std::string>& getLines() const { return lines; }

private:
    std::string text;
    std::shared_ptr<UpdateChecker> checker;
    std::vector<std::string> lines;
    float lineHeight = 18.0f;
};

class UpdateCheckerFooterContent : public Content {
public:
    UpdateCheckerFooterContent(Rectf& contentRect, Rectf& visibleRect, std::shared_ptr<UpdateChecker> checker,
                               std::function<void()> closeCallback);
    ~UpdateCheckerFooterContent() override;

    // Opens the download address in the browser when it is an https address, then closes.
    void download();
    // Keeps the update check quiet for the next seven days, then closes.
    void notNow();

private:
    std::shared_ptr<UpdateChecker> checker;
    std::function<void()> closeCallback;
};

class UpdateCheckerDialog : public Dialog {
public:
    UpdateCheckerDialog(std::shared_ptr<UpdateChecker> checker, Dialog::Format format);

    void resize() override;
    void draw() override;

    const Rectf& getHeaderRect() const { return headerRect; }
    const Rectf& getChangelogRect() const { return changelogRect; }
    const Rectf& getFooterRect() const { return footerRect; }
    ScrollableWindow& getChangelogWindow() const;
    const std::shared_ptr<UpdateCheckerChangelogContent>& getChangelogContent() const { return changelogContent; }
    const std::shared_ptr<UpdateCheckerFooterContent>& getFooterContent() const { return footerContent; }

private:
    std::shared_ptr<UpdateChecker> checker;
    Rectf headerRect;
    Rectf changelogRect;
    Rectf footerRect;
    std::shared_ptr<UpdateCheckerChangelogContent> changelogContent;
    std::shared_ptr<UpdateCheckerFooterContent> footerContent;
};

} // namespace gm
