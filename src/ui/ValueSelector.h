#pragma once
// Base of the widgets that pick a value with a row of clickable cells under an optional label
// (option rows, mode rows, favourite colours). It owns the cells, draws the label and passes
// every per-frame call, drawing call and mouse event on to them; each subclass makes its cells
// in its constructor with addCell. Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "ui/SelectorRect.h"
#include "ui/UiComponent.h"

namespace gm {

class ValueSelector : public UiComponent {
public:
    struct Format {
        std::string label;
        glm::vec2 cellSize{20.0f, 20.0f};
        float cellSpacing = 0.0f;
        int align = 0;
        int verticalAlign = 0;
        // One per cell, for subclasses that make one cell per option.
        std::vector<std::string> optionLabels;
        // The grid of subclasses that lay their cells out in rows.
        int rows = 1;
        int columns = 1;
    };

    ValueSelector(Rectf& parentRect, Rectf& clipRect, const glm::vec2& offset, const Format& format);
    ~ValueSelector() override;

    void update() override;
    void draw() override;
    void resize() override { updatePosition(); }
    void mouseMove(MouseEvent& e) override;
    void mouseDrag(MouseEvent& e) override;
    void mouseDown(MouseEvent& e) override;
    void mouseUp(MouseEvent& e) override;
    void mouseDoubleClick(MouseEvent& e) override;
    bool newRender() override;

    // (0, 30) below a label, (0, 0) without: where the cells start.
    glm::vec2 getLabelHeight() const;
    // Where the next cell goes: after the last one by cell width + spacing.
    glm::vec2 nextCellPosition() const;
    const std::vector<std::shared_ptr<SelectorRect>>& getCells() const { return cells; }
    bool isPressed() const { return pressed; }
    // The selector's screen position, which its cells follow.
    const glm::vec2* getScreenPosition() const { return &position; }

protected:
    // Appends a cell and grows the component to cover it.
    void addCell(std::shared_ptr<SelectorRect> cell);

    std::string label;
    glm::vec2 cellSize;
    float cellSpacing;
    bool pressed = false;
    std::vector<std::shared_ptr<SelectorRect>> cells;
};

} // namespace gm
