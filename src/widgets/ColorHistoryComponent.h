#pragma once
// The colour editor's row (or column) of the 12 most recent colours of the shared history: a
// click on a cell makes its colour the edited one and moves it to the front. Main thread only.
#include <memory>

#include <glm/vec2.hpp>

#include "core/Color.h"
#include "ui/UiComponent.h"

namespace gm {

class ColorHistory;

class ColorHistoryComponent : public UiComponent {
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

    static constexpr int cellCount = 12;

    // color is the edited colour, kept by pointer; it must outlive the row.
    ColorHistoryComponent(Rectf& parentRect, Rectf& clipRect, const glm::vec2& offset, Color* color,
                          const Format& format);
    ~ColorHistoryComponent() override;

    void draw() override;
    void resize() override;
    void mouseDown(MouseEvent& e) override;

    // Cell i in window coordinates.
    Rectf cellRect(int i) const;
    // The colour last recorded into the history by this row or its editor.
    Color lastColor{0.0f, 0.0f, 0.0f};

private:
    Color* color;
    std::shared_ptr<ColorHistory> history;
    glm::vec2 size;
    int vertical;
};

} // namespace gm
