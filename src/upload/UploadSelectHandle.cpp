/*
 * The common part of a row in the upload dialog: a status box on the left, an editable name, an
 * optional number on the right and a progress bar over all of it. Subclasses supply name, progress
 * and selection through virtual methods and must call setup() before the row is laid out or drawn,
 * as the text widgets are created there. At rest the name field holds a shortened name; editing
 * swaps in the full one, and applyName() takes the result back before updateName() shortens it
 * again.
 */
#include "upload/UploadSelectHandle.h"

#include "core/Cursor.h"
#include "core/Draw.h"
#include "core/ScopedClip.h"
#include "core/TimeUtils.h"
#include "platform/KeyCodes.h"

namespace gm {

namespace {

constexpr float numberWidth = 19.0f;

ColorA opaque(const Color& c) { return ColorA(c, 1.0f); }

} // namespace

UploadSelectHandle::UploadSelectHandle(Rectf& parentRect, Rectf& clipRect, const glm::vec2& offset)
    : UiComponent(parentRect, clipRect, offset)
{
    // Stays -1 until setup() has a name field whose id it can take over.
    focusId = -1;
    setSize(size);
}

void UploadSelectHandle::setup(const Format& format)
{
    statusText = format.firstStatusText;
    statusTextFormat = SimpleText::Format(ColorA(1.0f, 1.0f, 1.0f, 1.0f), alignCentre, alignCentre, alignCentre, -1,
                                          false, false, fontSize);
    // The widget gets the address of statusText, so a new status is shown by changing that member
    // and calling update() on the widget.
    statusTextWidget = std::make_unique<SimpleText>(statusBox, getClipRect(), glm::vec2(0.0f), &statusText,
                                                    statusTextFormat);
    numberTextWidget = std::make_unique<SimpleText>(
        numberBox, getClipRect(), glm::vec2(0.0f), &numberText,
        SimpleText::Format(ColorA(0.08f, 0.08f, 0.08f, 1.0f), alignCentre, alignCentre, alignCentre, -1, false,
                           false, fontSize));

    TextArray::Format fieldFormat;
    fieldFormat.setTooltip(format.tooltip)
        .setSize({size.x - statusWidth, 15.0f})
        .setAlign(alignLeft)
        .setVerticalAlign(alignCentre)
        .setTextAlign(alignLeft)
        .setMaxLength(format.maxLength)
        .setColorText(ColorA(1.0f, 1.0f, 1.0f, 1.0f))
        .setColorFocusText(ColorA(1.0f, 1.0f, 1.0f, 1.0f))
        .setColorBackground(ColorA(0.0f, 0.0f, 0.0f, 0.0f))
        .setColorBorder(ColorA(0.0f, 0.0f, 0.0f, 0.0f))
        .setColorFocusBackground(ColorA(0.159f, 0.159f, 0.159f, 1.0f))
        .setColorFocusBorder(ColorA(1.0f, 1.0f, 1.0f, 1.0f));
    nameField.setup(rect, getClipRect(), glm::vec2(statusWidth + 1.0f, 0.0f), fieldFormat);
    updateName();
    focusGroup = FocusGroup::create();
    focusId = nameField.getFocusId();
    // Comes last because it moves both text widgets and the field, which must exist by then.
    resize();
}

void UploadSelectHandle::updateName()
{
    // The text gets the row's width less the status box and 4 points, and 14 less again when a
    // number is shown on the right.
    float width = size.x - statusWidth - 4.0f;
    if (!numberText.empty())
        width -= 14.0f;
    nameField.setText(utils::truncateText(getName(), true, width, fontSize));
    nameField.updateLayout();
}

bool UploadSelectHandle::isMouseInside(const MouseEvent& e) const
{
    return !e.isHandled() && isVisible() && hits(e);
}

void UploadSelectHandle::update()
{
    const int progress = getProgress();
    if (progress != cachedProgress) {
        cachedProgress = progress;
        requestRedraw();
    }
    nameField.update();
}

void UploadSelectHandle::getColors(Color& background, Color& box, Color& text)
{
    // Current is tested before selected, so the active row keeps its own colour even when it is
    // selected too.
    if (isCurrent()) {
        background = box = currentBackground;
        text = darkText;
    } else if (isSelected()) {
        background = box = selectedBackground;
        text = darkText;
    } else {
        background = hovered ? hoveredBackground : normalBackground;
        box = normalStatusBox;
        text = normalText;
    }
    // With a bar running, the status box takes the row's background, so that the uncovered part of
    // the row looks like one surface.
    if (hasProgress())
        box = background;
}

void UploadSelectHandle::setStatusTextColour(const Color& colour)
{
    const ColorA wanted = opaque(colour);
    // Called from draw(), so equal colours must return early; otherwise each draw would set up the
    // widget again and request the next redraw.
    if (statusTextFormat.colour == wanted)
        return;
    statusTextFormat.colour = wanted;
    statusTextWidget->setup(statusBox, getClipRect(), glm::vec2(0.0f), &statusText, statusTextFormat);
    requestRedraw();
}

void UploadSelectHandle::drawStatus(const Color& textColour)
{
    setStatusTextColour(textColour);
    statusTextWidget->update();
    statusTextWidget->draw();
}

void UploadSelectHandle::draw()
{
    if (!isVisible())
        return;
    Color background, box, text;
    // Virtual, so a subclass can adjust the colours before anything is painted. The row is then
    // painted from back to front, with the bar last.
    getColors(background, box, text);
    Draw::rect(rect, opaque(background));
    Draw::rect(statusBox, opaque(box));
    if (!numberText.empty())
        numberTextWidget->draw();
    drawStatus(text);
    TextArray::Format fieldFormat = nameField.getFormat();
    // The field may still have the black text that drawProgressBar() left in its format, so the
    // wanted colour is put back before the name is drawn.
    if (fieldFormat.colorText != opaque(text)) {
        fieldFormat.setColorText(opaque(text));
        nameField.setup(rect, getClipRect(), nameField.getOffset(), fieldFormat);
    }
    nameField.draw();
    if (hasProgress())
        drawProgressBar();
}

Color UploadSelectHandle::bankColour(int bank)
{
    // Bank 0 and any value outside 1 to 3 share the default colour.
    switch (bank) {
    case 1: return {0.0f, 0.63f, 1.0f};
    case 2: return {0.1f, 0.9f, 0.11f};
    case 3: return {1.0f, 0.36f, 0.0f};
    default: return {1.0f, 0.0f, 0.71f};
    }
}

void UploadSelectHandle::drawProgressBar()
{
    // Progress is a percentage of the row: 45 on a row 200 wide gives a bar of 90.
    const float barWidth = float(getProgress()) * (rect.getWidth() / 100.0f);
    // The texts inside the bar are drawn again in black, so the bar's edge cuts them.
    const float tall = 100000.0f;
    // The clip reaches far above and below the row, so in effect only the bar's left and right
    // edges cut. It lasts until the end of the function and so covers the texts drawn below.
    utils::ScopedClip clip(Rectf(rect.x1, rect.y1 - tall, rect.x1 + barWidth, rect.y2 + tall));
    Draw::rect(Rectf(rect.x1, rect.y1, rect.x1 + barWidth, rect.y2), opaque(bankColour(getProgressBank())));
    if (!numberText.empty())
        numberTextWidget->draw();
    drawStatus(darkText);
    TextArray::Format fieldFormat = nameField.getFormat();
    fieldFormat.setColorText(ColorA(0.0f, 0.0f, 0.0f, 1.0f));
    nameField.setup(rect, getClipRect(), nameField.getOffset(), fieldFormat);
    nameField.draw();
}

void UploadSelectHandle::drawOverlay()
{
    if (nameField.isEditing())
        nameField.draw();
}

void UploadSelectHandle::resize()
{
    // The boxes are computed from position and rect, so the position is brought up to date first,
    // and each box is set before its widget is laid out.
    updatePosition();
    statusBox = Rectf(position.x, position.y, position.x + statusWidth, position.y + rowHeight);
    statusTextWidget->resize();
    numberBox = Rectf(rect.x2 - numberWidth, rect.y1, rect.x2, rect.y1 + numberWidth);
    numberTextWidget->resize();
    nameField.resize();
    requestRedraw();
}

void UploadSelectHandle::mouseMove(MouseEvent& e)
{
    if (e.isHandled())
        return;
    if (nameField.isEditing())
        nameField.mouseMove(e);
    if (!isVisible())
        return;
    const bool in = hits(e);
    if (in && !hovered) {
        hovered = true;
        requestRedraw();
    } else if (!in && hovered) {
        hovered = false;
        requestRedraw();
    }
}

void UploadSelectHandle::mouseDrag(MouseEvent& e)
{
    if (nameField.isEditing())
        nameField.mouseDrag(e);
}

void UploadSelectHandle::mouseDown(MouseEvent& e)
{
    if (e.isHandled())
        return;
    if (nameField.isEditing()) {
        nameField.mouseDown(e);
        // The field was editing before this press and is not any more, so the press ended the edit
        // and the typed name is applied. If the event is still unhandled, the same press can go on
        // to activate the row.
        if (!nameField.isEditing()) {
            applyName();
            resetTextCursor();
        }
    }
    if (!e.isHandled() && isVisible() && hits(e) && e.isLeftDown())
        activate();
}

void UploadSelectHandle::startNameEdit(MouseEvent& e)
{
    if (!hits(e))
        return;
    // The order matters: the press puts the field into editing, then the full name replaces the
    // shortened one, and selecting comes last so that it covers the whole new text.
    nameField.mouseDown(e);
    nameField.setText(getName());
    nameField.updateLayout();
    nameField.selectAll();
    requestRedraw();
}

void UploadSelectHandle::mouseDoubleClick(MouseEvent& e) { startNameEdit(e); }

void UploadSelectHandle::resetTextCursor()
{
    // Only the text cursor is reset, so a cursor set by something else is left alone.
    if (Cursor::getKind() == cursorText)
        Cursor::setKind(cursorSystem);
}

void UploadSelectHandle::keyDown(KeyEvent& e)
{
    if (!nameField.isEditing() || e.isHandled())
        return;
    // The field marks every key it takes as handled, so the list and the banks page leave
    // typed digits and arrows alone.
    nameField.keyDown(e);
    // Set whatever the field did with the key, so no key typed during an edit reaches other
    // handlers.
    e.setHandled();
    switch (e.getCode()) {
    case platform::Key::Tab:
        if (focusGroup) {
            if (e.isShiftDown())
                focusGroup->focusPrevious();
            else
                focusGroup->focusNext();
        }
        break;
    case platform::Key::Return:
    case platform::Key::KpEnter:
        nameField.unfocus();
        // applyName() reads the field, so it must come before updateName(), which overwrites the
        // typed text with the shortened current name.
        applyName();
        updateName();
        resetTextCursor();
        break;
    case platform::Key::Escape:
        // Puts the current name back over what was typed. The edit itself is not ended here and
        // nothing is applied.
        nameField.setText(getName());
        nameField.updateLayout();
        break;
    default: break;
    }
    requestRedraw();
}

bool UploadSelectHandle::newRender()
{
    // When the row itself needs drawing, the field is not asked, so a request of its own is
    // reported by the next call.
    if (redraw) {
        redraw = false;
        return true;
    }
    return nameField.newRender();
}

void UploadSelectHandle::focus()
{
    // The full name is loaded before the field takes the focus, so an edit never starts from the
    // shortened text.
    nameField.setText(getName());
    nameField.updateLayout();
    nameField.focus();
    requestRedraw();
}

void UploadSelectHandle::unfocus()
{
    nameField.unfocus();
    // As with Return, the typed text is taken over before updateName() replaces it.
    applyName();
    updateName();
    resetTextCursor();
    requestRedraw();
}

} // namespace gm
