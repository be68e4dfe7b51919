#pragma once
// The audio file manager's panel for one remote Pro: the Upload, Erase and Format buttons, the
// list of stored files, "Audio only:", the upload's progress bar and status, and the links of
// the four show banks. It shows the store and calls its operations; the store's replies
// arrive on the remote's serial thread, and the panel reads them once a frame, asking for a
// redraw only when the links, the percentage or the status changed. Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "ui/Content.h"

namespace gm {

class Button;
class CheckBox;
class MusicSelector;
class RemoteDevice;

class MusicContent : public Content {
public:
    static constexpr float panelWidth = 700.0f;

    MusicContent(Rectf& parentRect, Rectf& clipRect, std::shared_ptr<RemoteDevice> remote);

    void update() override;
    void draw() override;

    const std::shared_ptr<RemoteDevice>& getRemote() const { return remote; }
    const std::shared_ptr<MusicSelector>& getSelector() const { return selector; }
    const std::shared_ptr<Button>& getUnlinkButton(int bank) const { return unlinkButtons[size_t(bank - 1)]; }

    // The confirmation's answer: the remote is held weakly, so that a box left open after the
    // remote was unplugged formats nothing.
    static void formatConfirmed(const std::weak_ptr<RemoteDevice>& remote);

private:
    std::vector<std::shared_ptr<Button>> unlinkButtons;
    glm::vec2 buttonOffset{0.0f, 15.0f};
    glm::vec2 margin{100.0f, 0.0f};
    glm::vec2 rowStep{0.0f, 30.0f};
    glm::vec2 linksOrigin{0.0f, 274.0f};
    glm::vec2 statusOrigin{0.0f, 199.0f};
    std::shared_ptr<RemoteDevice> remote;
    std::vector<std::string> lastBankFiles;
    std::string lastStatus;
    int lastPercent = 0;
    std::shared_ptr<MusicSelector> selector;
    std::shared_ptr<CheckBox> audioOnlyBox;
};

} // namespace gm
