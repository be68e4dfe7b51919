#pragma once
// The firmware update wizard: one modal dialog holding the one page, UpdateFwContent, over the
// application's UpdateFwManager. Opening makes discovery rescan often; closing lets the manager
// reset or abort the wizard (UpdateFwManager::onDialogClosed). Built once by the application
// and kept for the whole run. Main thread only.
#include <memory>

#include "ui/Dialog.h"

namespace gm {

class UpdateFwContent;
class UpdateFwManager;

class UpdateFwDialog : public Dialog {
public:
    UpdateFwDialog(std::shared_ptr<UpdateFwManager> manager, const Dialog::Format& format);
    ~UpdateFwDialog() override;

    void resize() override;
    void draw() override;
    void onShow() override;
    void onClose() override;

    // What the application passes: always 800 x 500, centred, the close button at (12, 10).
    static Dialog::Format defaultFormat();

    const std::shared_ptr<UpdateFwContent>& getContent() const { return content; }

private:
    std::shared_ptr<UpdateFwManager> manager;
    std::shared_ptr<UpdateFwContent> content;
};

} // namespace gm
