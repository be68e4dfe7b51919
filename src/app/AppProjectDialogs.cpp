/*
 * Shows the dialogs that project commands ask for and keeps the handle each one needs afterwards.
 * The loading dialog is owned here from showLoadDialog until closeLoadDialog or the next
 * showLoadDialog, while the import selection and the last confirmation are held weakly, so their
 * handles do not keep a dialog alive. The user's choices travel back through the callbacks handed
 * in.
 */
#include "app/AppProjectDialogs.h"

#include "app/LoadDialog.h"
#include "options/FilterDialog.h"
#include "platform/Browser.h"
#include "widgets/ConfirmDialog.h"

namespace gm {

void AppProjectDialogs::showLoadDialog(std::shared_ptr<LoadControl> control, const std::string& caption) {
    // A loading dialog that is still up is closed before its pointer is overwritten, since
    // afterwards nothing here could reach it.
    if (loadDialog)
        loadDialog->close();
    loadDialog = std::make_shared<LoadDialog>(std::move(control), LoadDialog::Format{caption});
    loadDialog->show();
}

void AppProjectDialogs::closeLoadDialog() {
    // Without a loading dialog this does nothing, so a second close in a row has no effect.
    if (!loadDialog)
        return;
    loadDialog->close();
    loadDialog.reset();
}

void AppProjectDialogs::showImportDialog(const ImportDialogRequest& request,
                                         std::function<void(const std::vector<bool>&)> onConfirm) {
    FilterDialog::Format format;
    format.setSizeFraction({0.0f, 0.5f})
        .setMinSize({380.0f, 500.0f})
        .setTitle(request.title)
        .setListLabel(request.listLabel)
        .setConfirmLabel(request.confirmText)
        .setNameLabel("");
    auto dialog = std::make_shared<FilterDialog>(format);
    // A negative count becomes 0 before the cast, which would otherwise wrap it to a huge size_t.
    const size_t optionRows = size_t(request.optionRows < 0 ? 0 : request.optionRows);
    for (size_t i = 0; i < request.rows.size(); ++i) {
        // The gap parts the option rows from the rest: with 2 option rows out of 5 it goes in
        // before row index 2. With no option rows, or nothing but option rows, there is no gap.
        if (i == optionRows && optionRows > 0)
            dialog->getListContent()->addSpacing(10.0f);
        dialog->addItem(request.rows[i].text, request.rows[i].ticked);
    }
    dialog->optionRowCount = int(optionRows);
    dialog->addCallback([onConfirm = std::move(onConfirm)](FilterResult result) {
        if (onConfirm)
            onConfirm(result.selection);
    });
    dialog->show();
    importDialog = dialog;
}

void AppProjectDialogs::showNewerVersionWarning(int formatVersion) {
    // Format 5 and below return silently; 6 is the first that warns.
    if (formatVersion <= 5)
        return;
    auto dialog = std::make_shared<ConfirmDialog>(std::string("Project was created in a newer version.\n\n") +
                                                      "For a smooth experience, please download\n" +
                                                      "the latest release of Lumaweave.",
                                                  Dialog::Format());
    dialog->showCloseButton = false;
    dialog->addButton("Download", ConfirmDialog::cancel, [] { platform::openUrl(downloadUrl); });
    dialog->addButton("Ok", ConfirmDialog::action, [] {});
    dialog->setEnterAction([] {});
    dialog->show();
}

void AppProjectDialogs::showConfirm(const std::string& text, const std::string& actionLabel,
                                    std::function<void()> action) {
    lastConfirm = ConfirmDialog::showConfirm(text, actionLabel, std::move(action));
}

} // namespace gm
