#pragma once
// The service dialog's device list: one 30-px row per entry of the device list's service
// handles over four bank columns of alternating shades. Rows are made anew only when the dialog
// rebuilds. Main thread only.
#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "ui/Content.h"

namespace gm {

class DeviceList;
class ServiceListLine;

class ServiceListContent : public Content {
public:
    static constexpr float rowHeight = 30.0f;
    static constexpr float columnWidth = 140.0f;

    ServiceListContent(Rectf& parentRect, Rectf& clipRect, std::shared_ptr<DeviceList> deviceList,
                       std::function<void()> refresh, std::function<void()> slavePaneRedraw);
    ~ServiceListContent() override;

    void resize() override;
    void draw() override;
    void createLines();
    void layoutLines();

    int getRowCount() const { return rowCount; }
    const std::array<Rectf, 4>& getBankColumns() const { return bankColumns; }
    std::shared_ptr<ServiceListLine> getLine(size_t index) const;

private:
    std::shared_ptr<DeviceList> deviceList;
    int rowCount = 0;
    std::array<Rectf, 4> bankColumns;
    std::function<void()> refresh;
    std::function<void()> slavePaneRedraw;
};

} // namespace gm
