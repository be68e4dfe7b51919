/*
 * Runs an editable text box, from key and mouse input to layout and painting. A press or a focus
 * call enters startEdit, which snapshots the text; keys then change the string, which is
 * remeasured and laid out again. finishEditing commits through applyText when the text differs
 * from the snapshot, while cancelEdit puts the snapshot back. Cursor and selection are byte
 * offsets into the text, which works for typed and pasted input because every accepted character
 * is stored as one byte.
 */
#include "widgets/TextArray.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/Cursor.h"
#include "core/Draw.h"
#include "core/Globals.h"
#include "core/TextUtils.h"
#include "platform/Clipboard.h"
#include "platform/KeyCodes.h"
#include "platform/Log.h"

namespace gm {

namespace {

namespace Key = platform::Key;
namespace Mod = platform::Mod;

// Shared by measuring and drawing; with two different sizes the cursor and the selection would
// drift away from the glyphs.
constexpr float fontSize = 13.0f;

// Stand-in rects of a field that is not set up yet.
Rectf unsetRect;

// 3 gives 1000, and zero or a negative n gives 1. n must stay at 9 or below for the result to fit
// a 32-bit int.
int powerOfTen(int n) {
    int p = 1;
    for (int i = 0; i < n; ++i)
        p *= 10;
    return p;
}

// Gives each space the width of a "!" when measuring, so a space at the end of a prefix still
// moves the cursor. The drawn text keeps its real spaces.
std::string spacesAsMarks(std::string s) {
    std::replace(s.begin(), s.end(), ' ', '!');
    return s;
}

// Size of "0", measured once per process: where an empty field's text would go.
const glm::vec2& zeroSize() {
    static const glm::vec2 size = Draw::measureText("0", fontSize);
    return size;
}

// What typing a character code inserts: "" for control and other refused characters.
std::string typedCharacter(uint32_t code) {
    // Codes from 129 up turn into "?", so whatever is accepted fits in a single char.
    const int c = code < 129 ? int(code) : '?';
    if (!utils::isAllowedChar(c)) return {};
    return std::string(1, char(c));
}

// Decodes one UTF-8 sequence at i; a malformed byte counts as one character above 128.
uint32_t nextCodePoint(const std::string& s, size_t& i) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    int extra = 0;
    uint32_t code = b;
    if (b < 0x80) {
        ++i;
        return code;
    }
    // The lead byte tells how many bytes follow and holds the top bits. For C3 A9, extra is 1 and
    // code starts at 3; the loop below makes it 3 * 64 + 41 = 233.
    if ((b & 0xE0) == 0xC0) { extra = 1; code = b & 0x1F; }
    else if ((b & 0xF0) == 0xE0) { extra = 2; code = b & 0x0F; }
    else if ((b & 0xF8) == 0xF0) { extra = 3; code = b & 0x07; }
    else {
        // Moving on by one byte guarantees progress, so a caller looping over the string ends even
        // on broken input.
        ++i;
        return 0xFFFD;
    }
    // The last byte of the sequence is at i + extra, so that index must lie inside the string
    // before the loop reads it.
    if (i + size_t(extra) >= s.size()) {
        ++i;
        return 0xFFFD;
    }
    for (int k = 1; k <= extra; ++k) {
        const unsigned char c = static_cast<unsigned char>(s[i + size_t(k)]);
        // Following bytes have the form 10xxxxxx. On any other byte only the lead is consumed, so
        // the byte that broke the sequence is decoded afresh.
        if ((c & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        code = (code << 6) | (c & 0x3F);
    }
    i += size_t(extra) + 1;
    return code;
}

} // namespace

TextArray::Format::Format() : focusGroup(FocusGroup::create()) {}

TextArray::Format& TextArray::Format::setRoundingPrecision(int n) {
    // Stored as a scale, not as a digit count: 2 becomes 100.
    roundingPrecision = powerOfTen(n);
    return *this;
}

TextArray::Format& TextArray::Format::setQuasiRoundingPrecision(int n) {
    // Zeroing the plain scale leaves the quasi one as the sole precision in force after this call.
    roundingPrecision = 0;
    quasiRoundingPrecision = powerOfTen(n);
    return *this;
}

TextArray::TextArray(Rectf& parentRect, Rectf& clipRect, const glm::vec2& offset, const Format& format)
    : UiComponent(parentRect, clipRect, offset) {
    // init goes first because setup ends in a layout pass, which measures the line that init
    // creates.
    init();
    setup(parentRect, clipRect, offset, format);
}

// Both rects are the shared placeholder until setup supplies real ones.
TextArray::TextArray() : UiComponent(unsetRect, unsetRect) {
    init();
}

void TextArray::init() {
    text = TextLine("", fontSize);
    rememberedText.clear();
    changed = false;
    cursor = selectionStart = selectionEnd = 0;
    hovering = editing = false;
    // The base already drew a fresh id from utils::nextId.
    blinkSeen = blinkOn;
}

void TextArray::setup(Rectf& parentRect, Rectf& clipRect, const glm::vec2& offset, const Format& format) {
    this->parentRect = &parentRect;
    this->clipRect = &clipRect;
    this->offset = offset;
    this->format = format;
    setFocusGroup(format.focusGroup);
    if (!format.label.empty()) labelWidth = measureText(format.label).x + format.labelSpacing;
    boxSize = format.size;
    align = format.align;
    verticalAlign = format.verticalAlign;
    textAlign = format.textAlign;
    boxRect = Rectf(0.0f, 0.0f, boxSize.x, boxSize.y);
    setSize({boxSize.x + labelWidth, boxSize.y});
    defaultText = format.defaultText;
    uniqueValues = format.uniqueValues;
    updateLayout();
}

glm::vec2 TextArray::measureText(const std::string& text) {
    return Draw::measureText(spacesAsMarks(text), fontSize);
}

std::string TextArray::filterTyped(const std::string& text) {
    std::string out;
    size_t i = 0;
    while (i < text.size())
        out += typedCharacter(nextCodePoint(text, i));
    return out;
}

// Replaces the text alone; layout, cursor and the changed flag are left to the caller.
void TextArray::setText(const std::string& value) {
    text.setText(value);
}

TextLine TextArray::getDisplayLine() const {
    if (!editing) {
        // With a pair such as "-1" and "none", an idle field holding -1 shows none, and the raw -1
        // returns once editing starts.
        for (const auto& unique : uniqueValues)
            if (unique.first == text.getText()) return TextLine(unique.second, fontSize);
    }
    return text;
}

void TextArray::updateLayout() {
    const float w = getDisplayLine().getWidth();
    float b = boxSize.x;
    // The box grows to fit its text: with a set width of 50, a text of 47 fits and one of 48
    // widens the box to 54. boxSize itself is not changed, so the box shrinks back when the text
    // gets shorter.
    if (b < w + 3.0f) b = w + 6.0f;
    boxRect = Rectf(0.0f, 0.0f, b, boxSize.y);
    setSize({b + labelWidth, boxSize.y});
    updatePosition();
    textOrigin = {position.x + labelWidth, position.y};
    setTextAlign();
}

void TextArray::updateTextOrigin() {
    updatePosition();
    textOrigin = {position.x + labelWidth, position.y};
}

void TextArray::resize() {
    updateLayout();
}

void TextArray::setTextAlign() {
    const glm::vec2& zero = zeroSize();
    const TextLine line = getDisplayLine();
    // An empty field is placed as if it held "0", which gives the cursor a sensible spot in
    // centred and right-aligned boxes.
    const float w = line.getText().empty() ? zero.x : line.getWidth();
    const float boxW = boxRect.getWidth(), boxH = boxRect.getHeight();
    if (textAlign == 2) textPos.x = (boxW - w) * 0.5f + textOrigin.x;
    else if (textAlign == 1) textPos.x = boxW + textOrigin.x - w - 3.0f;
    else if (textAlign == 0) textPos.x = textOrigin.x + 3.0f;
    // Uses the height of "0" so the line does not move up or down with its content. A box 20 high
    // and a "0" 16 high put the text 15 below the top of the box.
    textPos.y = (boxH - zero.y) * 0.5f + textOrigin.y + zero.y - 3.0f;
}

Rectf TextArray::getBoxScreenRect() const {
    return Rectf(boxRect.x1 + textOrigin.x, boxRect.y1 + textOrigin.y, boxRect.x2 + textOrigin.x,
                 boxRect.y2 + textOrigin.y);
}

bool TextArray::insideBox(const MouseEvent& e) const {
    const Rectf box = getBoxScreenRect();
    const float x = float(e.getX()), y = float(e.getY());
    return box.x1 <= x && x <= box.x2 && box.y1 <= y && y <= box.y2;
}

void TextArray::startEdit() {
    focusedId = focusId;
    editing = true;
    // Needs editing to be set already, since the raw text replaces any substitute and may differ
    // in width.
    updateLayout();
    // The snapshot that cancelEdit restores and finishEditing compares with.
    rememberedText = text.getText();
    redraw = true;
}

void TextArray::focus() {
    startEdit();
    if (!text.getText().empty()) {
        // With everything selected, the first character typed replaces the old text.
        selectionStart = 0;
        selectionEnd = length();
    }
    cursor = length();
}

void TextArray::focusWithoutSelection() {
    startEdit();
}

void TextArray::unfocus() {
    finishEditing();
}

void TextArray::finishEditing() {
    redraw = true;
    editing = false;
    // An unchanged text is not applied, but onEditEnd below runs either way. editing is already
    // false, so both see an idle field.
    if (text.getText() != rememberedText) applyText();
    if (onEditEnd) onEditEnd();
    // Comes last, as the hooks may have changed the text and a substitute may now be shown.
    updateLayout();
}

// Leaves without calling applyText or onEditEnd, so the owner is not told of an edit.
void TextArray::cancelEdit() {
    redraw = true;
    editing = false;
    text.setText(rememberedText);
    updateLayout();
}

void TextArray::selectAll() {
    if (text.getText().empty()) return;
    selectionStart = 0;
    selectionEnd = length();
}

void TextArray::setCursor(int i) {
    cursor = selectionStart = selectionEnd = i;
}

// Plain text has no value to step, so the Up and Down keys change nothing here.
void TextArray::increaseValue(bool) {}
void TextArray::decreaseValue(bool) {}

void TextArray::applyText() {
    changed = true;
}

void TextArray::syncValue() {}

void TextArray::deleteSelection() {
    if (!hasSelection()) return;
    // A selection may run right to left and may reach past a text that has since become shorter,
    // hence the ordering and clamping. In "hello", a selection from 4 to 1 removes "ell" and
    // leaves the cursor at 1.
    const int lo = std::max(std::min(selectionStart, selectionEnd), 0);
    const int hi = std::min(std::max(selectionStart, selectionEnd), length());
    if (hi > lo) text.text.erase(size_t(lo), size_t(hi - lo));
    // The string was edited directly, so the line's measured width has to be brought up to date.
    remeasure();
    cursor = selectionStart = selectionEnd = lo;
}

void TextArray::typeCharacter(uint32_t character) {
    const std::string typed = typedCharacter(character);
    if (typed.empty()) return;
    // Done before the length check, so a full field still accepts a character that replaces a
    // selection.
    if (!text.getText().empty() && hasSelection()) deleteSelection();
    if (uint64_t(length()) >= format.maxLength) return;
    cursor = std::min(std::max(cursor, 0), length());
    text.text.insert(size_t(cursor), typed);
    remeasure();
    cursor += 1;
    updateLayout();
}

void TextArray::deleteBackward() {
    if (hasSelection() && !text.getText().empty()) {
        deleteSelection();
        return;
    }
    if (text.getText().empty()) return;
    if (cursor > length()) cursor = length();
    if (cursor >= 1) {
        text.text.erase(size_t(cursor - 1), 1);
        remeasure();
        cursor -= 1;
        updateLayout();
    }
}

void TextArray::deleteForward() {
    if (hasSelection() && !text.getText().empty()) {
        deleteSelection();
        return;
    }
    if (text.getText().empty()) return;
    if (cursor < 0) cursor = 0;
    if (cursor < length()) {
        // The cursor stays put, as the following text moves up to it.
        text.text.erase(size_t(cursor), 1);
        remeasure();
        updateLayout();
    }
}

void TextArray::copySelection() const {
    if (!hasSelection()) return;
    // A subclass may have shortened the text under a selection: copy what exists.
    const int lo = std::max(std::min(selectionStart, selectionEnd), 0);
    const int hi = std::min(std::max(selectionStart, selectionEnd), length());
    if (hi <= lo) return;
    platform::Clipboard::setString(text.getText().substr(size_t(lo), size_t(hi - lo)));
}

void TextArray::cutSelection() {
    if (!hasSelection() || text.getText().empty()) return;
    // Copying comes first, because the deletion collapses the selection it reads.
    copySelection();
    deleteSelection();
    updateLayout();
}

void TextArray::pasteText() {
    LW_LOG_I("Pasting text from clipboard.");
    if (!platform::Clipboard::hasString()) return;
    // The content stays out of the log: it may be a password.
    const std::string pasted = filterTyped(platform::Clipboard::getString());
    LW_LOG_I("Clipboard not empty.");
    if (!text.getText().empty() && hasSelection()) deleteSelection();
    cursor = std::min(std::max(cursor, 0), length());
    text.text.insert(size_t(cursor), pasted);
    remeasure();
    cursor += int(pasted.size());
    if (uint64_t(length()) > format.maxLength) {
        // Excess is cut from the front, so the end of the text survives. With a limit of 5,
        // pasting "defg" after "abc" gives "abcdefg", then "cdefg" with the cursor at 5.
        text.text.erase(0, size_t(uint64_t(length()) - format.maxLength));
        remeasure();
    }
    cursor = std::min(cursor, length());
    updateLayout();
}

void TextArray::keyDown(KeyEvent& e) {
    if (!editing || e.isHandled() || !isVisible()) return;
    // While editing, every key is claimed, including those that change nothing, so components that
    // skip handled events do not react to typing.
    e.setHandled();
    const int code = e.getCode();
    const bool shift = e.isShiftDown();
    const bool cmd = e.isCmdDown();
    switch (code) {
    case Key::Backspace: deleteBackward(); break;
    case Key::Tab:
        if (focusGroup) {
            if (shift) focusGroup->focusPrevious();
            else focusGroup->focusNext();
        }
        finishEditing();
        break;
    case Key::Return:
    case Key::KpEnter:
        // Filled in before onEnter, so the callback and the commit both see the default. onEnter
        // runs ahead of applyText, so a change has not been applied when it is called.
        if (text.getText().empty()) text.setText(defaultText);
        if (onEnter) onEnter();
        finishEditing();
        break;
    case Key::Escape: cancelEdit(); break;
    case Key::Delete: deleteForward(); break;
    case Key::Up: increaseValue(shift); break;
    case Key::Down: decreaseValue(shift); break;
    case Key::Right:
        if (cmd) {
            cursor = selectionStart = selectionEnd = length();
        } else if (shift) {
            // selectionStart stays as the anchor and selectionEnd moves: from 2, two presses
            // select 2 to 4.
            selectionEnd = std::min(selectionEnd + 1, length());
            cursor = selectionEnd;
            blinkCounter = 1;
        } else if (hasSelection()) {
            // Without Shift, the first press collapses a selection to its right edge and does not
            // step any further; Left does the same at the left edge.
            cursor = selectionStart = selectionEnd = std::max(selectionStart, selectionEnd);
        } else {
            cursor = selectionStart = selectionEnd = std::min(cursor + 1, length());
        }
        blinkOn = true;
        break;
    case Key::Left:
        if (cmd) {
            cursor = selectionStart = selectionEnd = 0;
        } else if (shift) {
            selectionEnd = std::max(selectionEnd - 1, 0);
            cursor = selectionEnd;
            blinkCounter = 1;
        } else if (hasSelection()) {
            cursor = selectionStart = selectionEnd = std::min(selectionStart, selectionEnd);
        } else {
            cursor = selectionStart = selectionEnd = std::max(cursor - 1, 0);
        }
        blinkOn = true;
        break;
    case Key::Home: cursor = selectionStart = selectionEnd = 0; break;
    case Key::End: cursor = selectionStart = selectionEnd = length(); break;
    default:
        if (cmd) {
            // Other command combinations fall through without inserting their letter.
            if (code == 'a') selectAll();
            else if (code == 'c') copySelection();
            else if (code == 'x') cutSelection();
            else if (code == 'v') pasteText();
        } else {
            typeCharacter(e.getChar());
        }
        break;
    }
    redraw = true;
}

void TextArray::mouseMove(MouseEvent& e) {
    if (e.isHandled() || !enabled || !isVisible()) return;
    // The tooltip covers the whole component, label included, while the text cursor below is
    // limited to the box.
    if (hits(e)) Cursor::setTooltip(format.tooltip, rect);
    if (insideBox(e)) {
        Cursor::setKind(cursorText);
        hovering = true;
    } else if (Cursor::getKind() == cursorText && hovering) {
        // Put back only by a field that set the text cursor itself, and not over a kind chosen
        // elsewhere since.
        Cursor::setKind(cursorSystem);
        hovering = false;
    }
}

void TextArray::mouseDown(MouseEvent& e) {
    const bool inside = insideBox(e);
    // Precedes the handled check, so a press outside ends the edit even when another component has
    // already taken it.
    if (editing && !inside) finishEditing();
    if (e.isHandled() || !isVisible() || !enabled || !inside) return;
    startEdit();
    setCursor(charIndexAt(float(e.getX())));
    e.setHandled();
}

void TextArray::mouseDrag(MouseEvent& e) {
    if (e.isHandled() || !enabled || !isVisible()) return;
    if (!editing) return;
    // The press set selectionStart, so a drag extends from there. The pointer may leave the box,
    // as charIndexAt returns an index between 0 and the text length.
    selectionEnd = charIndexAt(float(e.getX()));
    redraw = true;
}

void TextArray::mouseDoubleClick(MouseEvent& e) {
    if (e.isHandled() || !enabled || !isVisible()) return;
    if (insideBox(e)) {
        if (!text.getText().empty()) {
            // Marks the text but does not begin an edit; mouseDown does that.
            selectionStart = 0;
            selectionEnd = length();
            redraw = true;
        }
    } else if (editing) {
        finishEditing();
    }
}

int TextArray::charIndexAt(float x) const {
    const float r = x - textPos.x;
    int best = 0;
    float bestDistance = std::fabs(r);
    const std::string& s = text.getText();
    for (int i = 1; i <= length(); ++i) {
        const float width = measureText(s.substr(0, size_t(i))).x;
        // Picks the nearest gap between characters. With prefix widths 7, 14 and 21, a press at 12
        // is 5 from the first and 2 from the second, so the result is 2. A tie keeps the lower
        // index.
        if (std::fabs(r - width) < bestDistance) {
            bestDistance = std::fabs(r - width);
            best = i;
        }
    }
    return best;
}

float TextArray::cursorXAt(int i) const {
    // Index 0 and indices outside the text give the left edge of the text.
    if (i <= 0 || i > length()) return textPos.x;
    return textPos.x + measureText(text.getText().substr(0, size_t(i))).x;
}

void TextArray::update() {
    if (!isVisible()) return;
    // Releases the focus id once editing is over, but only while it is still this field's, so
    // another field's focus is kept.
    if (!editing && focusedId == focusId) focusedId = -1;
    syncValue();
    // Redraws when the blink phase flips, not in every frame.
    if (editing && blinkOn != blinkSeen) {
        blinkSeen = blinkOn;
        redraw = true;
    }
}

void TextArray::draw() {
    if (!isVisible()) return;
    ColorA background = format.colorBackground, border = format.colorBorder, textColour = format.colorText;
    // Disabled colours win over editing ones.
    if (!enabled) {
        background = format.colorDisabledBackground;
        border = format.colorDisabledBorder;
        textColour = format.colorDisabledText;
    } else if (editing) {
        background = format.colorFocusBackground;
        border = format.colorFocusBorder;
        textColour = format.colorFocusText;
    }
    const Rectf box = getBoxScreenRect();
    Draw::rect(box, background);
    Draw::strokedRectInner(box, border, 1.0f);
    if (editing) {
        // Spans 13 above to 3 below the text position, cut to whole pixels: 20.5 gives 7 to 23. y
        // grows downwards, so top holds the larger value.
        const float top = float(int(textPos.y + 3.0f)), bottom = float(int(textPos.y - 13.0f));
        if (hasSelection())
        {
            // Drawn before the text, so the glyphs stay on top of the highlight.
            const float a = cursorXAt(selectionStart), b = cursorXAt(selectionEnd);
            Draw::rect(Rectf(std::min(a, b), bottom, std::max(a, b), top), format.colorSelection);
        }
        if (blinkOn) {
            const float x = cursorXAt(cursor);
            Draw::lineXY(x, top, x, bottom, ColorA(1, 1, 1, 1), 1.0f);
        }
    }
    if (!enabled && format.hasDisabledText) Draw::text(format.disabledText, textPos, textColour, fontSize);
    else if (!text.getText().empty()) Draw::text(getDisplayLine().getText(), textPos, textColour, fontSize);
    const ColorA labelColour = enabled ? format.colorLabel : format.colorDisabledLabel;
    if (!format.label.empty()) Draw::text(format.label, {rect.x1, textPos.y}, labelColour, fontSize);
    // Sits 5 beyond the box and is not counted in the size set by updateLayout, so the owner must
    // leave room for it.
    if (!format.unitLabel.empty()) Draw::text(format.unitLabel, {box.x2 + 5.0f, textPos.y}, labelColour, fontSize);
}

} // namespace gm
