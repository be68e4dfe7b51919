#pragma once
// The tab of one radio remote: the list shows only that remote, its slaves and pairing entries.
#include <memory>

#include "service/ServiceFilterButton.h"

namespace gm {

class RemoteDevice;

class ServiceFilterButtonRemote : public ServiceFilterButton {
public:
    ServiceFilterButtonRemote(Rectf& parentRect, Rectf& clipRect, const glm::vec2& offset,
                              std::shared_ptr<DeviceList> deviceList, std::function<void()> refresh,
                              std::shared_ptr<RemoteDevice> remote);

    void applyFilter() override;
    bool isActive() const override;
    const std::shared_ptr<RemoteDevice>& getRemote() const { return remote; }

protected:
    void drawFace() override;

private:
    std::shared_ptr<RemoteDevice> remote;
};

} // namespace gm
