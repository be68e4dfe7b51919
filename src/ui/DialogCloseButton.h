#pragma once
// The small close button in a dialog's top-right corner: "bClose.png" on a 20 x 20 square with
// a hover colour. The dialog hit-tests it and closes itself; the button never acts on a press.
#include "core/Color.h"
#include "ui/UiComponent.h"

namespace gm {

class DialogCloseButton : public UiComponent {
public:
    // Laid out in the dialog's rect, offset inward from its right and top edges.
    DialogCloseButton(Rectf& dialogRect, const glm::vec2& offset);

    void draw() override;
    void mouseMove(MouseEvent& e) override;
    void mouseUp(MouseEvent& e) override;
    void resize() override { updatePosition(); }

    bool contains(const MouseEvent& e) const { return hits(e); }
    void resetColor() { current = normal; }
    const ColorA& getCurrentColor() const { return current; }

    const ColorA normal{0.22f, 0.22f, 0.22f, 1.0f};
    const ColorA hover{0.44f, 0.44f, 0.44f, 1.0f};

private:
    ColorA current = normal;
};

} // namespace gm
