#pragma once
// The upper page of the OSC console: the local port field, the one button that switches OSC on
// or off (whichever applies, following oscEnabled whoever switched it), and the OSC message log
// below them. A port typed into the field is applied by the next update. Main thread only.
#include <memory>

#include "ui/Content.h"

namespace gm {

class Button;
class ConfigStatusIndicator;
class OscReceiver;
template <typename T>
class TextArrayNumeric;

class OscSettingContent : public Content {
public:
    OscSettingContent(Rectf& parentRect, Rectf& clipRect, std::shared_ptr<OscReceiver> receiver);
    ~OscSettingContent() override;

    void update() override;
    void draw() override;

    const std::shared_ptr<TextArrayNumeric<int>>& getPortField() const { return portField; }
    const std::shared_ptr<Button>& getEnableButton() const { return enableButton; }
    const std::shared_ptr<Button>& getDisableButton() const { return disableButton; }
    const std::shared_ptr<ConfigStatusIndicator>& getLogView() const { return logView; }

private:
    // Exactly one of the two buttons: the one that switches OSC the other way.
    void showSwitchButton();

    std::shared_ptr<OscReceiver> receiver;
    // The port last applied; a different localPort is a new one to apply.
    int port;
    std::shared_ptr<TextArrayNumeric<int>> portField;
    std::shared_ptr<Button> enableButton;
    std::shared_ptr<Button> disableButton;
    std::shared_ptr<ConfigStatusIndicator> logView;
};

} // namespace gm
