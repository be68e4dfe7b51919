/*
 * Builds a page by appending to two separate lists, paragraphs and pictures, and compares pages
 * entry by entry. The builders differ only in the style values they fill in, and each returns the
 * object itself. Pictures have no builder here: they arrive through append or directly through the
 * public list.
 */
#include "core/FormatedText.h"

namespace gm {

FormatedText::FormatedText(const std::string& text) { addText(text, 2); }

FormatedText& FormatedText::addText(const std::string& text, int alignment) {
    return addTextAt(text, alignment, 0.0f);
}

FormatedText& FormatedText::addTextAt(const std::string& text, int alignment, float offset) {
    // The fields are filled by position, so these values must follow the order of Paragraph's
    // declaration. Swapping two float fields there would still compile and mix up font size and
    // spacing.
    paragraphs.push_back({text, alignment, 13.0f, 20.0f, offset, Color(1.0f)});
    return *this;
}

FormatedText& FormatedText::addTitle(const std::string& text) {
    paragraphs.push_back({text, 2, 18.0f, 22.0f, 0.0f, Color(1.0f)});
    return *this;
}

FormatedText& FormatedText::addSpace(float height) {
    // A line holding just a space, whose advance is the requested height: addSpace(8) moves what
    // follows down by 8.
    paragraphs.push_back({" ", 0, 13.0f, height, 0.0f, Color(1.0f)});
    return *this;
}

FormatedText& FormatedText::addStyledText(const std::string& text, int alignment, float fontSize, float spacing,
                                          float offset) {
    paragraphs.push_back({text, alignment, fontSize, spacing, offset, Color(1.0f)});
    return *this;
}

FormatedText& FormatedText::append(const FormatedText& other) {
    // A copy first: appending a text to itself must not read what it is appending.
    const FormatedText copy = other;
    paragraphs.insert(paragraphs.end(), copy.paragraphs.begin(), copy.paragraphs.end());
    images.insert(images.end(), copy.images.begin(), copy.images.end());
    return *this;
}

bool FormatedText::operator==(const FormatedText& other) const {
    // Sizes are settled first, so that one index is valid in both pages below. Order counts: the
    // same paragraphs in another sequence are unequal.
    if (paragraphs.size() != other.paragraphs.size() || images.size() != other.images.size()) return false;
    for (size_t i = 0; i < paragraphs.size(); ++i) {
        const Paragraph &a = paragraphs[i], &b = other.paragraphs[i];
        if (a.text != b.text || a.alignment != b.alignment || a.fontSize != b.fontSize || a.spacing != b.spacing ||
            a.offset != b.offset)
            return false;
    }
    for (size_t i = 0; i < images.size(); ++i) {
        const Image &a = images[i], &b = other.images[i];
        if (a.pictureId != b.pictureId || a.alignment != b.alignment || a.offset != b.offset || a.size != b.size)
            return false;
    }
    return true;
}

} // namespace gm
