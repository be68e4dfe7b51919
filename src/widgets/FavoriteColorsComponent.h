#pragma once
// The colour editor's row of the shared favourite colours and a "+" cell after the last one: a
// left click on a favourite makes it the edited colour, on "+" adds the edited colour; a right
// click on a favourite opens its menu (Update, Erase, Reset). Main thread only.
#include <cstddef>
#include <memory>

#include <glm/vec2.hpp>

#include "core/Color.h"
#include "ui/UiComponent.h"

namespace gm {

class FavoriteColors;

class FavoriteColorsComponent : public UiComponent {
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

    // Twelve favourites and the "+" cell; a longer list loaded from a file runs past the row.
    static constexpr int cellCount = 13;

    // color is the edited colour, kept by pointer; it must outlive the row.
    FavoriteColorsComponent(Rectf& parentRect, Rectf& clipRect, const glm::vec2& offset, Color* color,
                            const Format& format);
    ~FavoriteColorsComponent() override;

    void draw() override;
    void resize() override;
    void mouseMove(MouseEvent& e) override;
    void mouseDown(MouseEvent& e) override;
    void mouseUp(MouseEvent& e) override;

    void showRightClickMenu(MouseEvent& e);
    // Cell i in window coordinates; the "+" cell is the one after the last favourite.
    Rectf cellRect(size_t i) const;
    size_t getMenuIndex() const { return menuIndex; }

private:
    bool inCell(const MouseEvent& e, size_t i) const;

    size_t menuIndex = 0;
    Color* color;
    std::shared_ptr<FavoriteColors> favorites;
    glm::vec2 size;
    int vertical;
};

} // namespace gm
