#pragma once
// The OSC console: the port, the switch and the OSC message log above, the examples of the
// messages the program understands below, in a window of their own that scrolls. Made once by
// the interface root with the application's receiver; opening and closing only show and hide
// it. Main thread only.
#include <memory>

#include "ui/Dialog.h"

namespace gm {

class OscReceiver;
class OscSettingContent;
class OscHelpContent;
class ScrollableWindow;
class SimpleWindow;

class OscDialog : public Dialog {
public:
    OscDialog(std::shared_ptr<OscReceiver> receiver, const Dialog::Format& format);
    ~OscDialog() override;

    void resize() override;
    void draw() override;

    const Rectf& getSettingsRect() const { return settingsRect; }
    const Rectf& getHelpRect() const { return helpRect; }
    const std::shared_ptr<OscSettingContent>& getSettingContent() const { return settingContent; }
    const std::shared_ptr<OscHelpContent>& getHelpContent() const { return helpContent; }
    const std::shared_ptr<ScrollableWindow>& getHelpWindow() const { return helpWindow; }

private:
    Rectf settingsRect;
    Rectf helpRect;
    std::shared_ptr<SimpleWindow> settingsWindow;
    std::shared_ptr<ScrollableWindow> helpWindow;
    std::shared_ptr<OscSettingContent> settingContent;
    std::shared_ptr<OscHelpContent> helpContent;
};

} // namespace gm
