#pragma once
// A percentage shown as a ring painted by a fragment program, with "N%" in its middle. Bound to
// an int its owner keeps; redraws when the int changes, and a negative value hides it. The
// program is shared by every circle of the GL context. Main thread only.
#include <memory>

#include "core/Color.h"
#include "core/Palette.h"
#include "ui/UiComponent.h"

namespace platform {
class GlslProg;
}

namespace gm {

class ProgressCircle : public UiComponent {
public:
    struct Format {
        Color textColour{1.0f, 1.0f, 1.0f};
        Color fullColour{colNeonBlue};
        Color emptyColour{colGrey08};
        int align = 0;
        int verticalAlign = 0;
        float size = 155.0f;
        float fontSize = 20.0f;

        Format() = default;
        Format& text(const Color& c) { textColour = c; return *this; }
        Format& full(const Color& c) { fullColour = c; return *this; }
        Format& empty(const Color& c) { emptyColour = c; return *this; }
        Format& aligned(int horizontal, int vertical) { align = horizontal; verticalAlign = vertical; return *this; }
        Format& side(float s) { size = s; return *this; }
        Format& font(float s) { fontSize = s; return *this; }
    };

    // The percentage must outlive the circle. Throws platform::GlslProgException when the
    // ring's program cannot be built.
    ProgressCircle(Rectf& parentRect, Rectf& clipRect, const glm::vec2& offset, const int& percent,
                   const Format& format);
    ~ProgressCircle() override;

    void update() override;
    void draw() override;

    // The text drawn in the middle: the percentage followed by "%".
    std::string getText() const;
    // The ring program's "iBorder": one UI point in the square's 0-to-1 coordinates.
    float getBorder() const;

    static constexpr float thickness = 0.07f;

private:
    const int* percent;
    int lastPercent = -1;
    float fontSize;
    Color textColour, fullColour, emptyColour;
    std::shared_ptr<platform::GlslProg> prog;
};

} // namespace gm
