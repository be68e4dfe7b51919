#pragma once
// An abstract list widget: a title row with column headings, a scrolled list of a fixed number of
// visible rows and an empty footer row. A click selects one row; the wheel and a thin scroll bar
// of its own at the list's right edge scroll it, eased over a few frames. Subclasses say which
// rows exist; the selector keeps none and asks for them whenever it draws or takes a click.
// Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "core/Color.h"
#include "ui/SelectorItem.h"
#include "ui/UiComponent.h"

namespace gm {

class ScrollableSelector : public UiComponent {
public:
    struct Format {
        Color textColor{1.0f, 1.0f, 1.0f};
        Color titleTextColor{1.0f, 1.0f, 1.0f};
        Color backgroundColor{0.159f, 0.159f, 0.159f};
        Color titleBackgroundColor{0.159f, 0.159f, 0.159f};
        Color thumbColor{1.0f, 1.0f, 1.0f};
        ColorA selectedColor{0.44f, 0.44f, 0.44f, 1.0f};
        ColorA hoverColor{0.22f, 0.22f, 0.22f, 1.0f};
        int align = 0;
        int verticalAlign = 0;
        float width = 300.0f;
        int visibleRows = 6;
        std::vector<std::string> columnTitles;
        float rowHeight = 20.0f;
        // From one column's anchor to the next; the last entry repeats.
        std::vector<float> columnWidths{160.0f};
        // 1: the text ends at the anchor; anything else: it starts there.
        std::vector<int> columnAligns{0};
    };

    ScrollableSelector(Rectf& parentRect, Rectf& clipRect, const glm::vec2& offset, Format format);
    ~ScrollableSelector() override;

    void update() override;
    void draw() override;
    void resize() override { layout(); }
    void mouseMove(MouseEvent& e) override;
    void mouseDrag(MouseEvent& e) override;
    void mouseDown(MouseEvent& e) override;
    void mouseUp(MouseEvent& e) override;
    void mouseWheel(MouseEvent& e) override;

    virtual std::vector<std::shared_ptr<SelectorItem>> getItems() = 0;
    virtual size_t getItemCount() = 0;

    void layout();
    int getMaxTopRow();
    bool hasSelection();
    Rectf getRowRect(int i) const;
    bool isRightAligned(size_t column) const;
    float getColumnOffset(size_t column) const;
    Rectf getThumbRect();
    void scrollToMouse(const MouseEvent& e);
    void updateHover(const MouseEvent& e);

    int getTopRow() const { return topRow; }
    float getScrollCurrent() const { return scrollCurrent; }
    float getScrollTarget() const { return scrollTarget; }
    int getHoveredRow() const { return hoveredRow; }
    bool isDragging() const { return dragging; }
    const Rectf& getTitleRect() const { return titleRect; }
    const Rectf& getListRect() const { return listRect; }
    const Rectf& getFooterRect() const { return footerRect; }
    const Rectf& getScrollBarRect() const { return scrollBarRect; }

protected:
    void setColumnTitles(std::vector<std::string> titles) {
        columnTitles = std::move(titles);
        redraw = true;
    }
    void setTopRow(int row);
    void drawColumns(const std::vector<std::string>& texts, float left, float top, const Color& colour) const;

    int topRow = 0;
    float scrollCurrent = 0.0f;
    float scrollTarget = 0.0f;
    size_t knownItemCount = 0;
    int hoveredRow = -1;
    MouseEvent lastMouseEvent;
    bool dragging = false;
    Color textColor, titleTextColor, backgroundColor, titleBackgroundColor, thumbColor;
    ColorA selectedColor, hoverColor;
    std::vector<std::string> columnTitles;
    float rowHeight;
    std::vector<float> columnWidths;
    std::vector<int> columnAligns;
    int visibleRows;
    Rectf titleRect, listRect, footerRect, scrollBarRect;
};

} // namespace gm
