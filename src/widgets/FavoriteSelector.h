#pragma once
// Common base of the live-control favourite pickers: a value selector whose cells the pickers
// lay out in rows and columns of the format.
#include "ui/ValueSelector.h"

namespace gm {

class FavoriteSelector : public ValueSelector {
public:
    FavoriteSelector(Rectf& parentRect, Rectf& clipRect, const glm::vec2& offset, const Format& format);

protected:
    // Makes rows x columns cells with make(k, position) for the running number k, spaced by
    // the cell size and gap; the picker covers them.
    template <typename Make>
    void layOut(const Format& format, Make make) {
        glm::vec2 at = getLabelHeight();
        for (int r = 0; r < format.rows; ++r) {
            for (int c = 0; c < format.columns; ++c) {
                addCell(make(size_t(r * format.columns + c), at));
                at.x += format.cellSize.x + format.cellSpacing;
            }
            at.x = 0.0f;
            at.y += format.cellSize.y + format.cellSpacing;
        }
    }
};

} // namespace gm
