#pragma once
// The firmware update wizard's one page: a thin view of UpdateFwManager. Every button calls one
// manager operation, and every frame the page shows and hides its widgets from the manager's
// target and state; the page text (title, instructions, results) is the manager's, drawn by a
// FormatedPage. Main thread only.
#include <memory>
#include <vector>

#include "ui/Content.h"

namespace gm {

class Button;
class CheckBox;
class ExternalTooltip;
class FormatedPage;
class KpoiSelector;
class ProgressCircle;
class UpdateFwManager;

class UpdateFwContent : public Content {
public:
    using WidgetList = std::vector<std::shared_ptr<UiComponent>>;

    UpdateFwContent(Rectf& parentRect, Rectf& clipRect, std::shared_ptr<UpdateFwManager> manager);
    ~UpdateFwContent() override;

    void update() override;
    bool newRender() override;
    void draw() override;
    void updateVisibility();

    // Where "PDF manual" leads.
    static constexpr const char* manualAddress = "https://lumaweave.app/support/#firmware";

    const WidgetList& getFamilyMenu() const { return familyMenu; }
    const WidgetList& getRemoteMenu() const { return remoteMenu; }
    const WidgetList& getKpoiMenu() const { return kpoiMenu; }
    const WidgetList& getZoMenu() const { return zoMenu; }
    const std::shared_ptr<Button>& getDoneButton() const { return doneButton; }
    const std::shared_ptr<Button>& getCancelButton() const { return cancelButton; }
    const std::shared_ptr<Button>& getSelectFileButton() const { return selectFileButton; }
    const std::shared_ptr<Button>& getUpdateButton() const { return updateButton; }
    const std::shared_ptr<Button>& getRetryButton() const { return retryButton; }
    const std::shared_ptr<Button>& getBootloaderUpdateButton() const { return bootloaderUpdateButton; }
    const std::shared_ptr<Button>& getBackButton() const { return backButton; }
    const std::shared_ptr<Button>& getManualButton() const { return manualButton; }
    // Only with the developer switch firmwareFromFile.
    const std::shared_ptr<CheckBox>& getFromFileCheckBox() const { return fromFileCheckBox; }
    const std::shared_ptr<ExternalTooltip>& getHintLine() const { return hintLine; }
    const std::shared_ptr<KpoiSelector>& getKpoiSelector() const { return kpoiSelector; }
    const std::shared_ptr<FormatedPage>& getFormatedPage() const { return formatedPage; }
    const std::shared_ptr<ProgressCircle>& getProgressCircle() const { return progressCircle; }
    bool isSelectFileInert() const { return selectFileInert; }
    bool isUpdateInert() const { return updateInert; }
    int getProgress() const { return progress; }

private:
    std::shared_ptr<UpdateFwManager> manager;
    WidgetList familyMenu;
    WidgetList remoteMenu;
    WidgetList kpoiMenu;
    WidgetList zoMenu;
    std::shared_ptr<Button> doneButton;
    std::shared_ptr<Button> cancelButton;
    std::shared_ptr<Button> selectFileButton;
    std::shared_ptr<Button> updateButton;
    std::shared_ptr<Button> retryButton;
    std::shared_ptr<Button> bootloaderUpdateButton;
    std::shared_ptr<Button> backButton;
    std::shared_ptr<Button> manualButton;
    std::shared_ptr<ExternalTooltip> hintLine;
    std::shared_ptr<KpoiSelector> kpoiSelector;
    // Both buttons ignore clicks until the manager has found the device (state 5).
    bool selectFileInert = true;
    bool updateInert = true;
    int progress = -1;
    std::shared_ptr<CheckBox> fromFileCheckBox;
    std::shared_ptr<FormatedPage> formatedPage;
    std::shared_ptr<ProgressCircle> progressCircle;
};

} // namespace gm
