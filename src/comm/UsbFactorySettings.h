#pragma once
// The factory settings of a ZO2 device on USB: the settings commands go straight to the
// device's port. Reading one parameter (during the device's initialisation) runs on the
// caller's thread; loading the whole configuration, applying changes and writing the product
// date run on a worker that queues behind the device's own workers (upload, play, erase), so
// the configurator never waits for the port and no command lands inside an upload. The
// workers hold the settings, which must therefore be owned by a shared_ptr.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "comm/ZoFactorySettings.h"

namespace gm {

class AbstractSerial;

class UsbFactorySettings : public ZoFactorySettings, public std::enable_shared_from_this<UsbFactorySettings> {
public:
    // workerMutex is the device's; a settings worker holds it for its whole run.
    UsbFactorySettings(std::shared_ptr<AbstractSerial> port, std::shared_ptr<ZoMainVariables> mainVariables,
                       std::shared_ptr<std::mutex> workerMutex);

    void loadParamList() override;
    void loadParam(std::string name) override;
    // Returns at once; finished runs on the worker once the load ended.
    void loadConfiguration(std::function<void()> finished) override;
    // Returns at once; finished runs on the worker after the reload.
    void applyChanges(std::function<void()> finished) override;
    bool isUsb() override { return true; }
    // Returns at once; the texts change when the worker read the date back.
    void writeProductDate(int year, int month, int day) override;

    // The bodies of the workers, on the calling thread.
    void loadConfigurationNow(const std::function<void()>& finished);
    void applyChangesNow(const std::function<void()>& finished);
    void writeProductDateNow(int year, int month, int day);

    // Settings written and awaiting comparison with the next successful load.
    ParamMap appliedParams;
    std::shared_ptr<AbstractSerial> port;

private:
    std::vector<std::string> command(const std::string& text);
    void readRunTime();
    void readProductDate();
    void startWorker(const char* what, std::function<void(UsbFactorySettings&)> body);

    std::shared_ptr<std::mutex> mWorkerMutex;
};

} // namespace gm
