#pragma once
// The modal dialog in which every connected device is inspected and serviced: filter tabs on
// the left, the device list, the detail pane of the device selected in the list, and a header
// band with the "Active:" check box. It rebuilds tabs, list and pane only when the device list
// changes or a tab or row asks for it, and keeps device discovery in its fast mode while open.
// The selection and the filter live on the devices, so they outlast the dialog. Main thread.
#include <memory>
#include <string>

#include "ui/Dialog.h"

namespace gm {

class DeviceList;
class ScrollableWindow;
class ServiceDetailContent;
class ServiceDetailEmpty;
class ServiceDetailKpoi;
class ServiceDetailMaster;
class ServiceDetailSlave;
class ServiceDetailZo2;
class ServiceFilterContent;
class ServiceHeaderContent;
class ServiceListContent;

class ServiceDialog : public Dialog {
public:
    static constexpr float dialogWidth = 1035.0f;
    static constexpr float minHeight = 530.0f;

    ServiceDialog(std::shared_ptr<DeviceList> deviceList, Dialog::Format format);
    ~ServiceDialog() override;

    void resize() override;
    void update() override;
    void draw() override;
    void onShow() override;
    void onClose() override;

    void setWindowsContent();

    // The format the application opens it with.
    static Dialog::Format defaultFormat();

    const Rectf& getFilterRect() const { return filterRect; }
    const Rectf& getListRect() const { return listRect; }
    const Rectf& getDetailRect() const { return detailRect; }
    const Rectf& getHeaderRect() const { return headerRect; }
    const std::string& getDetailTitle() const { return detailTitle; }
    const std::shared_ptr<ServiceFilterContent>& getFilter() const { return filterContent; }
    const std::shared_ptr<ServiceListContent>& getList() const { return listContent; }
    const std::shared_ptr<ServiceHeaderContent>& getHeader() const { return headerContent; }
    // The pane shown: 0 empty, 1 Kpoi, 2 slave, 3 remote, 4 ZO2.
    int getShownPane() const { return shownPane; }
    std::shared_ptr<ServiceDetailContent> getPane(int index) const;
    const std::shared_ptr<ServiceDetailMaster>& getMasterPane() const { return masterPane; }
    int getRebuildCount() const { return rebuildCount; }

private:
    void computeRects();

    Rectf filterRect;
    Rectf listRect;
    Rectf detailRect;
    Rectf headerRect;
    std::shared_ptr<ScrollableWindow> detailWindow;
    std::shared_ptr<ScrollableWindow> listWindow;
    std::shared_ptr<ServiceDetailEmpty> emptyPane;
    std::shared_ptr<ServiceDetailKpoi> kpoiPane;
    std::shared_ptr<ServiceDetailSlave> slavePane;
    std::shared_ptr<ServiceDetailMaster> masterPane;
    std::shared_ptr<ServiceDetailZo2> zo2Pane;
    std::string detailTitle;
    std::shared_ptr<ServiceFilterContent> filterContent;
    std::shared_ptr<ServiceListContent> listContent;
    std::shared_ptr<ServiceHeaderContent> headerContent;
    std::shared_ptr<DeviceList> deviceList;
    int lastServiceListNumber = 0;
    bool refreshRequested = false;
    int shownPane = 0;
    int rebuildCount = 0;
};

} // namespace gm
