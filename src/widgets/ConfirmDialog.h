#pragma once
// The one small dialog for messages and questions: alerts, information boxes, yes/no
// confirmations, the format and erase confirmations, an integer prompt and the access-code
// prompt. An ad hoc dialog: each message makes a new one, shows it, and it leaves DialogStack
// after it closes. Always 300 x 150 points, centred. Main thread only.
#include <functional>
#include <memory>
#include <string>

#include "ui/Content.h"
#include "ui/Dialog.h"
#include "widgets/Button.h"

namespace gm {

class TextArray;

class ConfirmDialog : public Dialog {
public:
    // Only the background colour differs.
    enum BtnType : int { action = 0, cancel = 1 };

    ConfirmDialog(const std::string& text, Dialog::Format format);

    void onClose() override;

    static std::shared_ptr<ConfirmDialog> create(const std::string& text);
    static Button::Format getButtonFormat(BtnType type, const std::string& label, float width);

    // The first button added is the rightmost; each click closes the dialog, then runs onClick.
    void addButton(const std::string& label, BtnType type, std::function<void()> onClick);
    void addCancelButton(const std::string& label);
    // Its click, which is also the Enter action, closes, drops the keyboard focus and hands
    // the field's value to onValue.
    void addButtonSetInt(const std::string& label, BtnType type, std::function<void(int)> onValue);
    // Enter (no modifier) closes the dialog, then runs action.
    void setEnterAction(const std::function<void()>& action);
    void addIntField(const std::string& label);
    // The access-code field and its "Ok" button; only the expected code runs onSuccess.
    void addSetPassword(std::function<void()> onSuccess);

    static std::shared_ptr<ConfirmDialog> showAlert(const std::string& text);
    static std::shared_ptr<ConfirmDialog> showInfo(const std::string& text);
    static std::shared_ptr<ConfirmDialog> showConfirm(const std::string& text, const std::string& actionLabel,
                                                      std::function<void()> action);
    static std::shared_ptr<ConfirmDialog> showConfirm(const std::string& text, const std::string& actionLabel,
                                                      std::function<void()> action, std::function<void()> onCancel);
    static std::shared_ptr<ConfirmDialog> confirmFormat(std::function<void()> action);
    static std::shared_ptr<ConfirmDialog> confirmEraseShows(std::function<void()> action);
    static std::shared_ptr<ConfirmDialog> showSetInt(const std::string& label, const std::string& actionLabel,
                                                     std::function<void(int)> onValue, int value);
    // expected: the access code the caller holds; the dialog keeps it only while it is open
    // and never writes it or the typed text anywhere.
    static std::shared_ptr<ConfirmDialog> showPasswordPrompt(const std::string& text, const std::string& expected,
                                                             std::function<void()> onSuccess);

    const std::shared_ptr<Content>& getContent() const { return content; }
    TextArray* getPasswordField() const { return passwordField; }

    float margin = 30.0f;
    std::shared_ptr<Content> content;
    float buttonsWidth = 0.0f;
    std::string text;
    int intValue = 42;
    std::string expectedPassword;

private:
    void placeButton(const std::string& label, BtnType type, std::function<void()> onClick);
    void checkPassword(const std::function<void()>& onSuccess);

    TextArray* passwordField = nullptr;
    // A wrong code entered with Enter: the field is edited again once that edit has ended.
    bool refocusPassword = false;
};

} // namespace gm
