#pragma once
// Firmware update of a classic or new remote through its bootloader, and (held idle until it
// is built) of the slaves behind a remote.
//
// The wizard starts an update on the main thread; everything that touches the port runs on the
// remote's serial thread in its idle turns (updateFwLoop), so that the firmware lines and the
// queued commands never meet on the wire and the window never waits on the remote. The
// discovery thread reports a lost remote (abortOnDisconnect) and hands over a new remote's
// boot port. The fields below that cross those threads are guarded by mMutex; the flags the
// three threads set are atomic. Every update ends with exactly one call of its finish callback.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "comm/FirmwareConfig.h"
#include "comm/RemoteCmdLine.h"
#include "core/FormatedText.h"

namespace gm {

class AbstractSerial;

class RemoteUpdater {
public:
    using Clock = std::chrono::steady_clock;
    using FinishCallback = std::function<void(FormatedText, bool failed)>;

    // How long a new remote may take to bring up its boot port after "rst2boot".
    static constexpr std::chrono::seconds bootPortWait{30};
    // The classic remote's reboot into its bootloader.
    static constexpr int bootWaitMs = 3000;
    // Each firmware line's "OK".
    static constexpr std::chrono::milliseconds lineOkWait{100};

    RemoteUpdater(std::shared_ptr<AbstractSerial> port, std::shared_ptr<RemoteCmdQueue> queue,
                  std::shared_ptr<FirmwareConfig> firmwareConfig, const std::string& masterUid,
                  std::function<void(std::string)> refreshSlaveFw, std::function<void()> setNotResponding);

    // Main thread: the remote's own update from the firmware text. Only stores the lines and
    // the request; the serial thread does the rest.
    void updateRemoteFw(const std::string& firmwareText, const std::string& fileName, FinishCallback callback);
    // Called by the serial thread whenever the queue is empty.
    void updateFwLoop();
    // Every line the serial thread reads, with the command it answers.
    void testBootResponse(const std::string& command, const std::string& line);
    void updateSlaveFw(RemoteCmdList reply);
    // Discovery thread: the remote's port vanished.
    void abortOnDisconnect();
    void setPort(std::shared_ptr<AbstractSerial> port);
    // The page the wizard shows while the update runs.
    FormatedText getProgressText();

    // -1 while no update runs.
    std::atomic<int> progress{-1};
    std::atomic<bool> bootMode{false};
    std::atomic<bool> bootWait{false};
    std::atomic<bool> waitingForPort{false};
    std::function<void(RemoteCmdList)> callbackUpdateSlaveFw;
    // Tests replace it to pass the boot port's wait without waiting.
    std::function<Clock::time_point()> clock = [] { return Clock::now(); };

private:
    // Ends the running update's report: calls the finish callback once per update, whatever
    // path gets here first; false when it was already reported.
    bool report(const FormatedText& text, bool failed);
    void endUpdate(int nonOk);
    void sendRebootRequest();
    void uploadLines();

    std::shared_ptr<AbstractSerial> mPort;
    std::shared_ptr<RemoteCmdQueue> mQueue;
    std::shared_ptr<FirmwareConfig> mFirmwareConfig;
    const std::string& mMasterUid;
    std::function<void(std::string)> mRefreshSlaveFw;
    std::function<void()> mSetNotResponding;

    std::mutex mMutex;
    FinishCallback mFinishCallback;
    std::vector<std::string> mRemoteLines;
    std::string mFileName;
    std::string mProgressMessage;
    std::string mResultMessage;
    // A report is owed: from the start of an update until it is reported, or until every line
    // is confirmed (a remote restarting after that is no failure).
    bool mReportPending = false;
    std::unique_ptr<FirmwareConfig::Use> mLibraryUse;
    // "rst2boot" still to be written by the serial thread.
    std::atomic<bool> mRebootRequested{false};
    Clock::time_point mPortWaitStart{};
};

} // namespace gm
