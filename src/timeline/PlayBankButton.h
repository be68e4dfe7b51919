#pragma once
// The tool bar's "Run show on devices" button: a play icon inside a disc ringed in the colour of
// the show bank the devices will start, grey while no device can play. Main thread only.
#include <array>

#include "widgets/ImgButton.h"

namespace gm {

class PlayBankButton : public ImgButton {
public:
    // The colours of banks 1 to 4, shared with the bank drop-down's rows.
    static const std::array<Color, 4> bankColors;

    // bank is the caller's (the process-wide current bank) and must outlive the button.
    PlayBankButton(Rectf& parentRect, Rectf& clipRect, const glm::vec2& offset, int& bank, const Format& format);
    ~PlayBankButton() override = default;

    void draw() override;

    // The ring colour for the bound bank; a bank outside 0-3 takes the nearest one.
    Color getBankColor() const;

private:
    int& bank;
};

} // namespace gm
