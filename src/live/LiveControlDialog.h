#pragma once
// The "Live Control" dialog: a tab row over the live page, which plays colours, dynamic modes,
// speeds and brightness live on every prop through the radio remotes. Built once at start-up
// over the application's one live-control state; opening and closing only show and hide it,
// so the page keeps its widgets' state. Main thread only.
#include <memory>

#include "ui/Dialog.h"

namespace gm {

class DeviceList;
class LiveControlVariables;
class LiveControlContent;
class SimpleWindow;

class LiveControlDialog : public Dialog {
public:
    static constexpr float headerHeight = 40.0f;

    LiveControlDialog(std::shared_ptr<DeviceList> deviceList, std::shared_ptr<LiveControlVariables> variables,
                      const Dialog::Format& format);
    ~LiveControlDialog() override;

    void resize() override;
    void draw() override;
    void onShow() override;

    const std::shared_ptr<LiveControlContent>& getContent() const { return content; }
    int getCurrentTab() const { return currentTab; }

private:
    std::shared_ptr<LiveControlContent> content;
    int currentTab = 0;
    std::shared_ptr<SimpleWindow> contentWindow;
    Rectf headerRect;
    Rectf contentRect;
};

} // namespace gm
