#pragma once
// The small modal dialog shown while a project is opened or imported on the loading thread:
// a title, the progress bar with its status line, and "Cancel", which only asks the loader to
// stop (state "cancel requested" in the shared LoadControl). Neither Escape nor a click outside
// closes it; the project tree closes it when the load has ended. Main thread only.
#include <memory>
#include <string>

#include "project/LoadControl.h"
#include "ui/Content.h"
#include "ui/Dialog.h"

namespace gm {

class Button;
class LoadIndicator;

class LoadDialog : public Dialog {
public:
    struct Format {
        std::string title;
    };

    LoadDialog(std::shared_ptr<LoadControl> control, Format format);
    ~LoadDialog() override;

    void resize() override;
    void mouseDown(MouseEvent& e) override;
    void keyDown(KeyEvent& e) override;
    void draw() override;
    void onClose() override;

    const std::string& getTitle() const { return title; }
    const Rectf& getContentRect() const { return contentRect; }
    LoadIndicator* getIndicator() const { return indicator.get(); }
    Button* getCancelButton() const { return cancelButton.get(); }

private:
    std::shared_ptr<LoadControl> control;
    std::string title;
    Rectf contentRect;
    std::shared_ptr<LoadIndicator> indicator;
    std::shared_ptr<Button> cancelButton;
};

} // namespace gm
