#pragma once
// The colour editor: a colour wheel, red, green and blue fields (0 to 255) and, when asked for,
// a column of recent colours and a row of favourites over the shared lists. Every part edits
// the caller's colour in place through a pointer; the caller polls it. A changed colour enters
// the history when the pointer leaves the editor. Main thread only.
#include <memory>
#include <vector>

#include <glm/vec2.hpp>

#include "core/Color.h"
#include "ui/UiComponent.h"

namespace gm {

class ColorWheel;
class TextArrayColor;
class ColorHistoryComponent;
class FavoriteColorsComponent;

class ColorEdit : public UiComponent {
public:
    struct Format {
        float width = 200.0f;
        int align = 0;
        int verticalAlign = 0;
        bool showPreview = false;
        bool showHistory = true;
        bool showFavorites = true;
        float fieldWidth = 30.0f;
        float fieldSpacing = 4.0f;
        int fieldTextAlign = 0;

        Format() = default;
        Format& setWidth(float v) { width = v; return *this; }
        Format& setAlign(int horizontal, int vertical) { align = horizontal; verticalAlign = vertical; return *this; }
        Format& setShowPreview(bool v) { showPreview = v; return *this; }
        Format& setShowHistory(bool v) { showHistory = v; return *this; }
        Format& setShowFavorites(bool v) { showFavorites = v; return *this; }
        Format& setFields(float width, float spacing, int textAlign) {
            fieldWidth = width;
            fieldSpacing = spacing;
            fieldTextAlign = textAlign;
            return *this;
        }
    };

    // color must outlive the editor (or be re-bound). Throws the framework's GLSL error when
    // the wheel's program cannot be built.
    ColorEdit(Rectf& parentRect, Rectf& clipRect, const glm::vec2& offset, Color* color, const Format& format);
    ~ColorEdit() override;

    // Points the wheel and the three fields at another colour; they show it from the next
    // update. The history and favourites rows keep the colour given at construction.
    void bindColor(Color* c);

    void update() override;
    void draw() override;
    void resize() override;
    void mouseMove(MouseEvent& e) override;
    void mouseDrag(MouseEvent& e) override;
    void mouseDown(MouseEvent& e) override;
    void mouseUp(MouseEvent& e) override;
    void mouseWheel(MouseEvent& e) override;
    void mouseDoubleClick(MouseEvent& e) override;
    void keyDown(KeyEvent& e) override;
    void keyUp(KeyEvent& e) override;
    bool newRender() override;

    ColorWheel& getWheel() { return *colorWheel; }
    TextArrayColor& getRedField() { return *redField; }
    TextArrayColor& getGreenField() { return *greenField; }
    TextArrayColor& getBlueField() { return *blueField; }
    ColorHistoryComponent* getHistoryRow() { return historyRow.get(); }
    FavoriteColorsComponent* getFavoritesRow() { return favoritesRow.get(); }
    bool isMouseInside() const { return mouseInside; }

private:
    void makeFields(Color* color);
    void collectComponents();

    Format format;
    float width = 200.0f, height = 0.0f;
    bool mouseInside = false, mouseWasInside = false;
    Color* color;
    std::shared_ptr<ColorWheel> colorWheel;
    std::shared_ptr<TextArrayColor> redField, greenField, blueField;
    std::shared_ptr<ColorHistoryComponent> historyRow;
    std::shared_ptr<FavoriteColorsComponent> favoritesRow;
    // Rows, wheel, then blue, green, red: the order of every forwarding.
    std::vector<std::shared_ptr<UiComponent>> components;
};

} // namespace gm
