#pragma once
// The service dialog's filter column: "All", USB, then one tab per connected remote in
// discovery order, 30 px apart. Rebuilt with the list. Main thread only.
#include <functional>
#include <memory>
#include <vector>

#include "ui/Content.h"

namespace gm {

class DeviceList;
class ServiceFilterButton;

class ServiceFilterContent : public Content {
public:
    ServiceFilterContent(Rectf& parentRect, Rectf& clipRect, std::shared_ptr<DeviceList> deviceList,
                         std::function<void()> refresh);
    ~ServiceFilterContent() override;

    void update() override;
    void createButtons();

    std::vector<std::shared_ptr<ServiceFilterButton>> getButtons() const;

private:
    std::shared_ptr<DeviceList> deviceList;
    std::function<void()> refresh;
};

} // namespace gm
