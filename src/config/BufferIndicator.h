#pragma once
// Base of the configurator's LED buffer bars: a 4-point strip across the component's width,
// and a hue offset shared by the bars of one page that advances while the mouse rests on one
// of them, so that their colour strips scroll together. The bars read the model's values
// through pointers and never write them. Main thread only.
#include <memory>

#include "ui/UiComponent.h"

namespace platform {
class GlslProg;
}

namespace gm {

class BufferIndicator : public UiComponent {
public:
    struct Format {
        int align = 0;
        int verticalAlign = 0;
        float width = 442.0f;
    };

    BufferIndicator(Rectf& parentRect, Rectf& clipRect, const glm::vec2& offset, int* total, float* hueOffset,
                    const Format& format);

    void mouseMove(MouseEvent& e) override;
    void mouseDrag(MouseEvent& e) override;

    void setup(Rectf& parentRect, Rectf& clipRect, const glm::vec2& offset, const Format& format);
    void animate();

    const Rectf& getBar() const { return bar; }
    bool isHovered() const { return hovered; }

protected:
    // The colour strip's program, built on first use for the current GL context; null (logged
    // once) when it cannot be built, and the bars then draw no strip.
    static std::shared_ptr<platform::GlslProg> stripProgram();
    // Draws rect through the strip program with the two uniforms.
    static void drawStrip(const Rectf& rect, float hueOffset, float scale);

    Rectf bar;
    float barHeight = 4.0f;
    float width;
    float hueScale = 1.2f;
    bool hovered = false;
    float* hueOffset;
    int* total;
    int cachedTotal;
};

} // namespace gm
