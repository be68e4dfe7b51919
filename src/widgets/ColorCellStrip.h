#pragma once
// A row (or column) of equal colour cells of the colour editor, editing one colour kept by
// pointer: the common part of the history and favourites rows. Main thread only.
#include <glm/vec2.hpp>

#include "core/Color.h"
#include "ui/UiComponent.h"

namespace gm {

class ColorCellStrip : public UiComponent {
public:
    struct Format {
        // 0: cells side by side; otherwise stacked top to bottom.
        int vertical = 0;
        glm::vec2 size{200.0f, 15.0f};
        int align = 0;
        int verticalAlign = 0;

        Format() = default;
        Format& setVertical(int v) { vertical = v; return *this; }
        Format& setSize(const glm::vec2& v) { size = v; return *this; }
        Format& setAlign(int horizontal, int vertical) { align = horizontal; verticalAlign = vertical; return *this; }
    };

    void resize() override { updatePosition(); }
    // Cell i in window coordinates.
    Rectf cellRect(int i) const;

protected:
    // color is the edited colour; it must outlive the strip.
    ColorCellStrip(Rectf& parentRect, Rectf& clipRect, const glm::vec2& offset, Color* color, const Format& format,
                   int cellCount);

    bool inCell(const MouseEvent& e, int i) const;

    Color* color;
    glm::vec2 size;
    int vertical;
    int cellCount;
};

} // namespace gm
