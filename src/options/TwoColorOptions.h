#pragma once
// What the gradient and flash panels share: the two-colour header, two colour editors lying on
// top of each other of which only the edited colour's is drawn and gets the mouse, key x
// (code 8) switching between them, and the header components that get the mouse after the
// header.
#include <memory>
#include <string>
#include <vector>

#include "core/Draw.h"
#include "options/ElementOptions.h"
#include "options/PanelStyle.h"
#include "options/TwoColorHeader.h"
#include "widgets/ColorEdit.h"

namespace gm {

template <class T>
class TwoColorOptions : public ElementOptions<T> {
public:
    using ElementOptions<T>::ElementOptions;
    ~TwoColorOptions() override = default;

    void toggleEditedColor() {
        header.editedColor = header.editedColor == 1 ? 0 : 1;
        currentColorEdit = colorEdits[header.editedColor];
        resize();
        this->redraw = true;
    }

    void resize() override {
        header.layout(this->getLayoutRect().getUpperLeft());
        for (const auto& child : this->children) child->resize();
        this->redraw = true;
    }

    void mouseMove(MouseEvent& e) override {
        if (!this->visible) return;
        if (header.hover(glm::vec2(e.getPos()))) this->redraw = true;
        forwardToHeader([&e](UiComponent& c) { c.mouseMove(e); });
    }
    void mouseDown(MouseEvent& e) override {
        if (!this->visible) return;
        const glm::vec2 p(e.getPos());
        const int picked = this->getLayoutRect().contains(p) ? header.pick(p) : -1;
        if (picked >= 0) {
            header.editedColor = picked;
            currentColorEdit = colorEdits[picked];
            resize();
            this->redraw = true;
        }
        forwardToHeader([&e](UiComponent& c) { c.mouseDown(e); });
    }
    void mouseDrag(MouseEvent& e) override {
        if (!this->visible) return;
        forwardToHeader([&e](UiComponent& c) { c.mouseDrag(e); });
    }
    void mouseUp(MouseEvent& e) override {
        if (!this->visible) return;
        forwardToHeader([&e](UiComponent& c) { c.mouseUp(e); });
        elementEditedAction.invoke(false);
    }

    int getEditedColor() const { return header.editedColor; }
    const TwoColorHeader& getHeader() const { return header; }
    const std::shared_ptr<ColorEdit>& getCurrentColorEdit() const { return currentColorEdit; }
    const std::string& getLabel() const { return label; }

protected:
    template <class F>
    void forwardToHeader(F forward) {
        for (const auto& component : headerComponents) forward(*component);
        if (currentColorEdit) forward(*currentColorEdit);
    }

    // The background, the current editor, the bar (fillBar), the circles, the label, the
    // header components.
    template <class F>
    void drawPanel(const Color& first, const Color& second, F fillBar) {
        if (!this->visible) return;
        Draw::rect(this->getParentRect(), this->background);
        currentColorEdit->draw();
        fillBar(header.bar);
        header.drawCircles(first, second, this->background, panelStyle::highlight);
        Draw::text(label, header.labelPosition, ColorA(1.0f), 13.0f);
        for (const auto& component : headerComponents) component->draw();
    }

    std::string label;
    TwoColorHeader header;
    std::shared_ptr<ColorEdit> colorEdits[2];
    std::shared_ptr<ColorEdit> currentColorEdit;
    std::vector<std::shared_ptr<UiComponent>> headerComponents;
};

} // namespace gm
