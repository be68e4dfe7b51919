#pragma once
// The dialogs a project open or import shows: the loading dialog over the shared LoadControl,
// the import selection and the newer-format warning; and the confirmations of the project
// commands. The application implements them with its own dialogs; ProjectTree and
// ProjectManager call them on the main thread only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "project/LoadControl.h"

namespace gm {

// What the import selection dialog lists: the option rows first (audio, markers, views, as
// far as the imported project has them), then one row per importable group.
struct ImportDialogRequest {
    struct Row {
        std::string text;
        bool ticked = false;
    };
    std::string title;
    std::string listLabel;
    std::string confirmText;
    int optionRows = 0;
    std::vector<Row> rows;
};

class ProjectDialogs {
public:
    virtual ~ProjectDialogs() = default;

    // Shows the modal loading dialog; its "Cancel" sets the control's state to
    // LoadControl::cancelRequested under the control's mutex.
    virtual void showLoadDialog(std::shared_ptr<LoadControl> control, const std::string& caption) = 0;
    virtual void closeLoadDialog() = 0;
    // onConfirm receives one flag per row, in row order; it is not called when the user closes
    // the dialog without confirming.
    virtual void showImportDialog(const ImportDialogRequest& request,
                                  std::function<void(const std::vector<bool>& ticked)> onConfirm) = 0;
    // The project's format is newer than this program writes; loading goes on regardless.
    virtual void showNewerVersionWarning(int formatVersion) = 0;
    // A question with "Cancel" and an action button; the action runs only when the user takes
    // the action button or presses Enter.
    virtual void showConfirm(const std::string& text, const std::string& actionLabel,
                             std::function<void()> action) = 0;
};

} // namespace gm
