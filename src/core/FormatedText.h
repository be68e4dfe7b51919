#pragma once
// A small page model: styled text paragraphs drawn top to bottom and pictures from a fixed table
// of illustrations. A value type, passed around by copy (the firmware wizard hands a new one to
// its page at every step). Lines break only at "\n".
#include <string>
#include <vector>

#include <glm/vec2.hpp>

#include "core/Color.h"

namespace gm {

class FormatedText {
public:
    struct Paragraph {
        std::string text;
        int alignment = 0; // 0 left, 1 right, 2 centred
        float fontSize = 13.0f;
        float spacing = 20.0f; // advance after each line
        float offset = 0.0f;   // added to every line's x
        Color color{1.0f, 1.0f, 1.0f};
    };
    struct Image {
        int pictureId = 0; // index into FormatedPage's picture table
        int alignment = 0;
        glm::vec2 offset{0.0f, 0.0f};
        glm::vec2 size{0.0f, 0.0f};
    };

    FormatedText() = default;
    // One centred paragraph in the default style.
    explicit FormatedText(const std::string& text);

    // The builders append and return the text, so that calls chain.
    FormatedText& addText(const std::string& text, int alignment);
    // The same, moved right by offset pixels.
    FormatedText& addTextAt(const std::string& text, int alignment, float offset);
    FormatedText& addTitle(const std::string& text);
    // Vertical space of that height.
    FormatedText& addSpace(float height);
    FormatedText& addStyledText(const std::string& text, int alignment, float fontSize, float spacing, float offset);
    // Paragraphs after the paragraphs, pictures after the pictures.
    FormatedText& append(const FormatedText& other);

    // Compares everything but the colours.
    bool operator==(const FormatedText& other) const;
    bool operator!=(const FormatedText& other) const { return !(*this == other); }

    std::vector<Paragraph> paragraphs;
    std::vector<Image> images;
};

} // namespace gm
