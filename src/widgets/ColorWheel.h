#pragma once
// The colour editor's graphical picker: a hue ring painted by a fragment program and, inside it,
// a triangle for saturation and value that turns so that its full-colour corner points at the
// chosen hue. Edits a colour it does not own: a mouse edit is written at the next update, and
// changes made elsewhere are taken over at the next update. Conversions use the smoothed HSV
// model. Main thread only.
#include <array>
#include <memory>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "core/Color.h"
#include "ui/UiComponent.h"

namespace platform {
class GlslProg;
}

namespace gm {

class ColorWheel : public UiComponent {
public:
    struct Format {
        float size = 175.0f;
        int align = 0;
        int verticalAlign = 0;
        bool showPreview = false;

        Format() = default;
        Format& setSize(float v) { size = v; return *this; }
        Format& setAlign(int horizontal, int vertical) { align = horizontal; verticalAlign = vertical; return *this; }
        Format& setShowPreview(bool v) { showPreview = v; return *this; }
    };

    // color must not be null and must outlive the wheel (or be re-bound). Throws the
    // framework's GLSL error when the ring's program cannot be built.
    ColorWheel(Rectf& parentRect, Rectf& clipRect, const glm::vec2& offset, Color* color, const Format& format);
    ~ColorWheel() override;

    // The next update takes the new colour over.
    void bindColor(Color* c) { color = c; }

    void update() override;
    void draw() override;
    void resize() override;
    void mouseDrag(MouseEvent& e) override;
    void mouseDown(MouseEvent& e) override;
    void mouseUp(MouseEvent& e) override;
    void keyDown(KeyEvent& e) override;
    void keyUp(KeyEvent& e) override;
    bool newRender() override;

    const glm::vec3& getHsv() const { return hsv; }
    float getHueAngle() const { return hueAngle; }
    const glm::vec2& getCenter() const { return center; }
    float getOuterRadius() const { return outerRadius; }
    float getInnerRadius() const { return innerRadius; }
    float getThickness() const { return thickness; }
    // Corners in window coordinates: hue, black, white.
    const std::array<glm::vec2, 3>& getCorners() const { return corners; }
    const glm::vec2& getTriangleMarker() const { return triangleMarker; }
    const glm::vec2& getRingMarker() const { return ringMarker; }
    const Color& getCurrentColor() const { return currentColor; }
    bool isDiscrete() const { return discrete; }
    bool isDraggingHue() const { return draggingHue; }
    bool isDraggingTriangle() const { return draggingTriangle; }

private:
    struct Vertex {
        glm::vec2 position;
        ColorA colour;
    };

    void takeColor();
    void rebuildTriangle();
    void placeMarkers();
    void setHue(const glm::vec2& d, bool snap);
    void setSaturationValue(const glm::vec2& d);
    // d turned back by the hue angle into the frame of the unrotated triangle.
    glm::vec2 unrotated(const glm::vec2& d) const;
    bool inTriangle(const glm::vec2& p) const;

    float size = 175.0f;
    bool showPreview = false;
    Color currentColor{0.0f, 0.0f, 0.0f};
    Color* color = nullptr;
    glm::vec2 mouseOffset{0.0f, 0.0f};
    bool changed = false;
    bool draggingHue = false;
    bool draggingTriangle = false;
    bool discrete = false;
    float outerRadius = 0.0f, innerRadius = 0.0f, thickness = 0.0f;
    glm::vec2 center{0.0f, 0.0f};
    std::array<glm::vec2, 3> triangle{};
    std::array<glm::vec2, 3> corners{};
    glm::vec2 triangleMarker{0.0f, 0.0f};
    glm::vec2 ringMarker{0.0f, 0.0f};
    float hueAngle = 0.0f;
    glm::vec3 hsv{1.0f, 1.0f, 1.0f};
    ColorA hueColor{1.0f, 0.0f, 0.0f, 1.0f};
    // Two triangles: the colours, then the darkening toward the black corner.
    std::array<Vertex, 6> mesh{};
    std::shared_ptr<platform::GlslProg> shader;
};

} // namespace gm
