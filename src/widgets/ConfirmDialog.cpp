/*
 * Builds a small dialog from a text, optional fields and a row of buttons, and offers ready-made
 * forms of it. The static functions follow one pattern: create() makes the dialog, controls are
 * added to content, and show() comes after them. Button and Enter callbacks capture the dialog by
 * raw pointer, which works because content, which owns the controls, belongs to it. Ordinary
 * buttons close first and then run their callback, while the password check closes only after a
 * match.
 */
#include "widgets/ConfirmDialog.h"

#include <algorithm>

#include "core/Draw.h"
#include "core/Focusable.h"
#include "platform/KeyCodes.h"
#include "ui/SimpleWindow.h"
#include "widgets/KeyShortcutListener.h"
#include "widgets/SimpleText.h"
#include "widgets/TextArray.h"
#include "widgets/TextArrayNumeric.h"

namespace gm {

namespace {

const ColorA fieldBackground(0.2421f, 0.2421f, 0.2578f, 1.0f);
const ColorA fieldFocusBackground(0.0f, 0.0f, 0.0f, 1.0f);

// Same length and same bytes, looked at to the end whatever differs.
bool sameCode(const std::string& typed, const std::string& expected) {
    if (typed.size() != expected.size()) return false;
    // Collects the differing bits of all positions, so it ends at zero only when each byte
    // matched.
    unsigned char diff = 0;
    for (size_t i = 0; i < typed.size(); ++i) diff |= static_cast<unsigned char>(typed[i] ^ expected[i]);
    return diff == 0;
}

// For forms whose button and Enter key have nothing to do beyond closing.
void nothing() {}

} // namespace

ConfirmDialog::ConfirmDialog(const std::string& message, Dialog::Format format) : Dialog(format) {
    // The size is settled first because the window, the content and the text below are built from
    // rect.
    relativeSize = glm::vec2(0.0f, 0.0f);
    minSize = glm::vec2(300.0f, 150.0f);
    updateRect();
    closeButton->resize();
    text = message;
    auto window = std::make_shared<SimpleWindow>(rect);
    windows.push_back(window);
    content = std::make_shared<Content>(rect, rect);
    content->setBackgroundColor(ColorA(0.159f, 0.159f, 0.159f, 1.0f));
    window->addContent(content);
    const SimpleText::Format textFormat(ColorA(1.0f, 1.0f, 1.0f, 1.0f), 0, 0, 0, -1, false, false, 13.0f);
    // The label receives the address of the member text, which lives as long as the dialog; the
    // constructor's argument may be gone sooner.
    content->addChild(std::make_shared<SimpleText>(rect, rect, glm::vec2(margin, margin), &text, textFormat));
}

void ConfirmDialog::onClose() {
    finished = true;
    // Neither the access code nor what was typed outlives the prompt.
    expectedPassword.clear();
    // Only the password prompt has this field; in the other forms the pointer stays null.
    if (passwordField) passwordField->setText("");
}

// Does not show the dialog, so that the caller can still add controls.
std::shared_ptr<ConfirmDialog> ConfirmDialog::create(const std::string& text) {
    return std::make_shared<ConfirmDialog>(text, Dialog::Format());
}

Button::Format ConfirmDialog::getButtonFormat(BtnType type, const std::string& label, float width) {
    Button::Format format;
    format.setVerticalAlign(1)
        .setAlign(1)
        .setLabel(label)
        .setColorBackground(ColorA(0.22f, 0.22f, 0.22f, 1.0f))
        .setColorHoverBackground(ColorA(0.44f, 0.44f, 0.44f, 1.0f))
        .setColorPressedBackground(ColorA(0.66f, 0.66f, 0.66f, 1.0f));
    // The same grey as the content's background, so a cancel button stands out only when hovered
    // or pressed.
    if (type == cancel) format.setColorBackground(ColorA(0.159f, 0.159f, 0.159f, 1.0f));
    format.setSize({width, 20.0f});
    return format;
}

// Adds the button without any closing of its own; onClick has to call close() where that is
// wanted. checkPassword() depends on this to keep the prompt open after a wrong code.
void ConfirmDialog::placeButton(const std::string& label, BtnType type, std::function<void()> onClick) {
    // The label plus 20, but at least 60. A first button of width 60 sits 20 from the right edge
    // and raises buttonsWidth to 65, so the second starts at 85, leaving a gap of 5.
    const float width = std::max(Draw::measureText(label, 13.0f).x + 20.0f, 60.0f);
    // Offsets count inward from the right and bottom edges: each button left of the previous.
    content->addChild(std::make_shared<Button>(rect, rect, std::move(onClick),
                                               glm::vec2(buttonsWidth + margin - 10.0f, margin - 10.0f),
                                               getButtonFormat(type, label, width)));
    buttonsWidth += width + 5.0f;
}

void ConfirmDialog::addButton(const std::string& label, BtnType type, std::function<void()> onClick) {
    // The content that owns the button lives as long as this dialog.
    placeButton(label, type, [this, onClick = std::move(onClick)] {
        // Closing first means that a dialog opened by onClick appears after this one has closed.
        close();
        if (onClick) onClick();
    });
}

void ConfirmDialog::addCancelButton(const std::string& label) { addButton(label, cancel, [] {}); }

void ConfirmDialog::addButtonSetInt(const std::string& label, BtnType type, std::function<void(int)> onValue) {
    auto click = [this, onValue = std::move(onValue)] {
        close();
        Focusable::focusedId = -1;
        // Read at the click, so it is the edited value and not the one present when the button was
        // added.
        if (onValue) onValue(intValue);
    };
    placeButton(label, type, click);
    // On Enter the listener calls close() and then click calls it again, so closing must remain
    // repeatable.
    setEnterAction(click);
}

// Each call adds another listener and replaces none, so a form should call it once.
void ConfirmDialog::setEnterAction(const std::function<void()>& action) {
    content->addChild(std::make_shared<KeyShortcutListener>(KeyShortcut(0, platform::Key::Return), [this, action] {
        close();
        if (action) action();
    }));
}

void ConfirmDialog::addIntField(const std::string& label) {
    TextArray::Format format;
    format.setLabel(label)
        .setSize({60.0f, 16.0f})
        .setAlign(2)
        .setVerticalAlign(2)
        .setTextAlign(1)
        .setMaxLength(8)
        .setColorBackground(fieldBackground)
        .setColorFocusBackground(fieldFocusBackground);
    // The field works on intValue, which addButtonSetInt() hands over; showSetInt() therefore sets
    // the start value before adding the field.
    content->addChild(
        std::make_shared<TextArrayNumeric<int>>(rect, rect, glm::vec2(0.0f, -16.0f), intValue, format, 10, 250));
}

// Needs the field made by addSetPassword(), whose callbacks are the callers. On a match onSuccess
// runs while the dialog is still open, the reverse of addButton().
void ConfirmDialog::checkPassword(const std::function<void()>& onSuccess) {
    if (sameCode(passwordField->getText(), expectedPassword)) {
        if (onSuccess) onSuccess();
        close();
        return;
    }
    // A wrong code is refused silently: the field is emptied and the prompt stays, the field
    // still taking the keys so that the code can be typed again at once. Enter ends the edit
    // after this call; the edit's end then starts the next one.
    passwordField->setText("");
    passwordField->updateLayout();
    // Enter arrives while the field is being edited, so the new focus has to wait for onEditEnd.
    // The "Ok" button has already finished the edit, so the field can be focused directly.
    if (passwordField->isEditing())
        refocusPassword = true;
    else
        passwordField->focus();
}

// Enter is handled by the field and not through setEnterAction(), whose listener would close the
// dialog before the code was compared. An expected code has to fit the length limit set here.
void ConfirmDialog::addSetPassword(std::function<void()> onSuccess) {
    TextArray::Format format;
    format.setLabel("Password:")
        .setSize({150.0f, 16.0f})
        .setAlign(2)
        .setVerticalAlign(2)
        .setTextAlign(0)
        .setMaxLength(32)
        .setColorBackground(fieldBackground)
        .setColorFocusBackground(fieldFocusBackground);
    auto field = std::make_shared<TextArray>(rect, rect, glm::vec2(0.0f, 0.0f), format);
    // Not owning: content keeps the field alive. Set before the callbacks below, which use it.
    passwordField = field.get();
    content->addChild(field);
    field->onEnter = [this, onSuccess] { checkPassword(onSuccess); };
    field->onEditEnd = [this] {
        if (refocusPassword) {
            // Cleared before focusing, so that the end of the next edit does not pull the focus
            // back without a new refusal.
            refocusPassword = false;
            passwordField->focus();
        }
    };
    placeButton("Ok", action, [this, onSuccess] {
        // The typed text counts even while the field still has the focus.
        if (passwordField->isEditing()) passwordField->finishEditing();
        checkPassword(onSuccess);
    });
}

std::shared_ptr<ConfirmDialog> ConfirmDialog::showAlert(const std::string& text) {
    auto dialog = create(text);
    dialog->addButton("Ok", action, nothing);
    dialog->setEnterAction(nothing);
    dialog->show();
    return dialog;
}

std::shared_ptr<ConfirmDialog> ConfirmDialog::showInfo(const std::string& text) {
    auto dialog = create(text);
    // Unlike showAlert(), this form cannot be dismissed by a close button or by a click outside.
    dialog->showCloseButton = false;
    dialog->closeOnOutsideClick = false;
    dialog->addButton("Ok", action, nothing);
    dialog->setEnterAction(nothing);
    dialog->show();
    return dialog;
}

std::shared_ptr<ConfirmDialog> ConfirmDialog::showConfirm(const std::string& text, const std::string& actionLabel,
                                                          std::function<void()> onAction) {
    return showConfirm(text, actionLabel, std::move(onAction), nothing);
}

std::shared_ptr<ConfirmDialog> ConfirmDialog::showConfirm(const std::string& text, const std::string& actionLabel,
                                                          std::function<void()> onAction,
                                                          std::function<void()> onCancel) {
    auto dialog = create(text);
    dialog->showCloseButton = false;
    // Added first to become the rightmost button. onCancel is tied to this click alone; no other
    // way of closing runs it here.
    dialog->addButton("Cancel", cancel, std::move(onCancel));
    // Copied and not moved, because the Enter action on the next line needs it too.
    dialog->addButton(actionLabel, action, onAction);
    dialog->setEnterAction(onAction);
    dialog->show();
    return dialog;
}

// Goes through showConfirm(), so Enter starts the formatting just as the button does.
std::shared_ptr<ConfirmDialog> ConfirmDialog::confirmFormat(std::function<void()> onAction) {
    return showConfirm("Are you sure you want to format this device?\n\nIt may take up to one minute.", "Format",
                       std::move(onAction));
}

std::shared_ptr<ConfirmDialog> ConfirmDialog::confirmEraseShows(std::function<void()> onAction) {
    return showConfirm("\nAre you sure you want to erase all shows?", "Erase", std::move(onAction));
}

std::shared_ptr<ConfirmDialog> ConfirmDialog::showSetInt(const std::string& label, const std::string& actionLabel,
                                                         std::function<void(int)> onValue, int value) {
    auto dialog = create("");
    dialog->showCloseButton = false;
    // Must precede addIntField(), or the field would start from the member's default of 42.
    dialog->intValue = value;
    dialog->addIntField(label);
    dialog->addCancelButton("Cancel");
    dialog->addButtonSetInt(actionLabel, action, std::move(onValue));
    dialog->show();
    return dialog;
}

std::shared_ptr<ConfirmDialog> ConfirmDialog::showPasswordPrompt(const std::string& text, const std::string& expected,
                                                                 std::function<void()> onSuccess) {
    auto dialog = create(text);
    dialog->showCloseButton = false;
    // Stored before the dialog is shown; onClose() clears it again.
    dialog->expectedPassword = expected;
    // Cancel first: it is the rightmost button, as in every other form.
    dialog->addCancelButton("Cancel");
    dialog->addSetPassword(std::move(onSuccess));
    dialog->show();
    // The code is typed at once, without a click into the field.
    dialog->passwordField->focus();
    return dialog;
}

} // namespace gm
