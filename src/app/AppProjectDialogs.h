#pragma once
// The project part's dialogs as the application shows them: the loading dialog, the import
// selection (a FilterDialog), the newer-format warning and the confirmations of the project
// commands. Main thread only.
#include <memory>

#include "project/ProjectDialogs.h"

namespace gm {

class LoadDialog;
class FilterDialog;
class ConfirmDialog;

class AppProjectDialogs : public ProjectDialogs {
public:
    // The newer-version warning sends the user to the support page for the latest release.
    static constexpr const char* downloadUrl = "https://lumaweave.app/support/";

    void showLoadDialog(std::shared_ptr<LoadControl> control, const std::string& caption) override;
    void closeLoadDialog() override;
    void showImportDialog(const ImportDialogRequest& request,
                          std::function<void(const std::vector<bool>& ticked)> onConfirm) override;
    void showNewerVersionWarning(int formatVersion) override;
    void showConfirm(const std::string& text, const std::string& actionLabel, std::function<void()> action) override;

    const std::shared_ptr<LoadDialog>& getLoadDialog() const { return loadDialog; }
    std::shared_ptr<FilterDialog> getImportDialog() const { return importDialog.lock(); }
    std::shared_ptr<ConfirmDialog> getLastConfirm() const { return lastConfirm.lock(); }

private:
    std::shared_ptr<LoadDialog> loadDialog;
    std::weak_ptr<FilterDialog> importDialog;
    std::weak_ptr<ConfirmDialog> lastConfirm;
};

} // namespace gm
