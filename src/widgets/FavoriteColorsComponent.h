#pragma once
// The colour editor's row of the shared favourite colours and a "+" cell after the last one: a
// left click on a favourite makes it the edited colour, on "+" adds the edited colour; a right
// click on a favourite opens its menu (Update, Erase, Reset). Main thread only.
#include <cstddef>
#include <memory>

#include <glm/vec2.hpp>

#include "core/Color.h"
#include "widgets/ColorCellStrip.h"

namespace gm {

class FavoriteColors;

class FavoriteColorsComponent : public ColorCellStrip {
public:
    // Twelve favourites and the "+" cell; a longer list loaded from a file runs past the row.
    static constexpr int cells = 13;

    // color is the edited colour, kept by pointer; it must outlive the row.
    FavoriteColorsComponent(Rectf& parentRect, Rectf& clipRect, const glm::vec2& offset, Color* color,
                            const Format& format);
    ~FavoriteColorsComponent() override;

    void draw() override;
    void mouseMove(MouseEvent& e) override;
    void mouseDown(MouseEvent& e) override;
    void mouseUp(MouseEvent& e) override;

    void showRightClickMenu(MouseEvent& e);
    size_t getMenuIndex() const { return menuIndex; }

private:

    size_t menuIndex = 0;
    std::shared_ptr<FavoriteColors> favorites;
};

} // namespace gm
