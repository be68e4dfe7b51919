#include "core/TextLine.h"

#include "core/Draw.h"

namespace gm {

TextLine::TextLine(const std::string& text, float fontSize) : mFontSize(fontSize) {
    setText(text);
}

void TextLine::setText(const std::string& text) {
    mText = text;
    mSize = Draw::measureText(mText, mFontSize);
    mLayoutStale = true;
}

void TextLine::setFontSize(float fontSize) {
    mFontSize = fontSize;
    setText(mText);
}

} // namespace gm
