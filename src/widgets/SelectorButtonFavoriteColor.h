#pragma once
// A favourite colour cell of the live-control colour picker.
#include "core/Color.h"
#include "widgets/SelectorFavoriteRect.h"

namespace gm {

class SelectorButtonFavoriteColor : public SelectorFavoriteRect<Color> {
public:
    using SelectorFavoriteRect<Color>::SelectorFavoriteRect;

    void draw() override;
    void showRightClickMenu(platform::MouseEvent& e) override;
};

} // namespace gm
