#pragma once
// Shows a FormatedText inside its parent rect. It draws straight from the text it was given and
// keeps a private copy only to notice changes, so it asks for a redraw exactly when the text
// changed. Main thread only.
#include <string>

#include "core/FormatedText.h"
#include "ui/UiComponent.h"

namespace gm {

class FormatedPage : public UiComponent {
public:
    // The text belongs to the caller and must outlive the page.
    FormatedPage(Rectf& parentRect, Rectf& clipRect, const glm::vec2& margin, FormatedText* text);

    void draw() override;
    // True once after the text changed; the base redraw flag is not consulted.
    bool newRender() override;

    // The picture table; ids outside it draw nothing.
    static const char* pictureAsset(int id);
    static void drawImage(int id, const Rectf& rect);

private:
    FormatedText* source;
    FormatedText copy;
    glm::vec2 margin;
};

} // namespace gm
