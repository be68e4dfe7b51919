#pragma once
// The colour editor's row (or column) of the 12 most recent colours of the shared history: a
// click on a cell makes its colour the edited one and moves it to the front. Main thread only.
#include <memory>

#include <glm/vec2.hpp>

#include "core/Color.h"
#include "widgets/ColorCellStrip.h"

namespace gm {

class ColorHistory;

class ColorHistoryComponent : public ColorCellStrip {
public:
    static constexpr int cells = 12;

    // color is the edited colour, kept by pointer; it must outlive the row.
    ColorHistoryComponent(Rectf& parentRect, Rectf& clipRect, const glm::vec2& offset, Color* color,
                          const Format& format);
    ~ColorHistoryComponent() override;

    void draw() override;
    void mouseDown(MouseEvent& e) override;

    // The colour last recorded into the history by this row or its editor.
    Color lastColor{0.0f, 0.0f, 0.0f};

private:
    std::shared_ptr<ColorHistory> history;
};

} // namespace gm
