#pragma once
// The labelled on/off control: a 16 x 16 image box (an ImgToggle) bound to the caller's bool, a
// label beside it, a tooltip over the whole, and callbacks told of every click with the new
// value. A box click goes through the toggle's press handling; a click on the label flips the
// value directly. Like every handler, both ignore an event another component already took.
#include <functional>
#include <string>
#include <vector>

#include <glm/vec2.hpp>

#include "core/Color.h"
#include "core/Palette.h"
#include "ui/UiComponent.h"
#include "widgets/ImgToggle.h"

namespace gm {

class CheckBox : public UiComponent {
public:
    struct Format {
        std::string label;
        std::string tooltip;
        int gap = 8;
        int align = 0;
        int verticalAlign = 0;
        // 1: box at the right edge, label at the left; 0: box at the left, label flush right.
        int boxSide = 1;
        ColorA boxBackground{colGrey16, 1.0f};
        ColorA boxPressedBackground{colGreyLight, 1.0f};
        ColorA boxHoverBackground{colGreyBlue, 1.0f};
        ColorA labelColor{colWhite, 1.0f};

        Format& setLabel(const std::string& v) { label = v; return *this; }
        Format& setTooltip(const std::string& v) { tooltip = v; return *this; }
        Format& setGap(int v) { gap = v; return *this; }
        Format& setAlign(int v) { align = v; return *this; }
        Format& setVerticalAlign(int v) { verticalAlign = v; return *this; }
        Format& setBoxSide(int v) { boxSide = v; return *this; }
        Format& setBoxBackground(const ColorA& v) { boxBackground = v; return *this; }
        Format& setBoxPressedBackground(const ColorA& v) { boxPressedBackground = v; return *this; }
        Format& setBoxHoverBackground(const ColorA& v) { boxHoverBackground = v; return *this; }
        Format& setLabelColor(const ColorA& v) { labelColor = v; return *this; }
    };

    // The rects and the value are the caller's and must outlive the check box.
    CheckBox(Rectf& parentRect, Rectf& clipRect, const glm::vec2& offset, bool& value, const Format& format);
    ~CheckBox() override = default;

    // Called after every click the check box takes, with the event and the value after it.
    void addCallback(std::function<void(MouseEvent, bool)> callback) { callbacks.push_back(std::move(callback)); }

    void update() override;
    void draw() override;
    void resize() override;
    void mouseMove(MouseEvent& e) override;
    void mouseDrag(MouseEvent&) override {}
    void mouseDown(MouseEvent& e) override;
    void mouseUp(MouseEvent& e) override;
    void mouseDoubleClick(MouseEvent&) override {}
    void keyDown(KeyEvent&) override {}
    void keyUp(KeyEvent&) override {}
    bool newRender() override;

    const ImgToggle& getBox() const { return box; }

private:
    static Button::Format boxFormat(const Format& format);

    Format format;
    float width = 0.0f;
    float height = 16.0f;
    // Placed inside this check box's own screen rect, which it takes as its parent.
    ImgToggle box;
    bool* value;
    bool lastValue;
    std::vector<std::function<void(MouseEvent, bool)>> callbacks;
};

} // namespace gm
