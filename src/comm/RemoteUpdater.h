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
#include <thread>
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
    // Main thread: switches the props behind the remote into update mode and searches for one.
    void prepareUpdateSlaveFw(FinishCallback callback, int target, bool keepUid);
    void updateSlaveFromLibrary(std::function<void()> afterBootloader);
    void updateSlaveFromFile(const std::string& firmwareText, const std::string& fileName);
    // After a replaced bootloader: the same prop again, now for its application.
    void updateAfterBootloader();
    void endOfUpdateSlaveFw();
    // A reply of the prop update's commands (serial thread).
    void updateSlaveFw(RemoteCmdList reply);
    // The base64 chunks of the firmware text; false (reported) when there are none.
    bool loadSlaveFirmware(const std::string& firmwareText);
    // Copies for the wizard.
    std::string getUid();
    bool isLost();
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
    // A new remote restarting: its boot port is awaited from now on, for bootPortWait.
    void beginPortWait();
    std::function<void(RemoteCmdList)> callbackUpdateSlaveFw;
    static constexpr int chunkSize = 192;
    // A failing step is sent again at most this often.
    static constexpr int maxRetries = 10;

    // Tests replace it to pass the boot port's wait without waiting.
    std::function<Clock::time_point()> clock = [] { return Clock::now(); };
    // The protocol's pauses (reboot, search, between chunks); replaced before an update starts
    // where nothing waits on a real device.
    std::function<void(int ms)> pause = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };

private:
    // Ends the running update's report: calls the finish callback once per update, whatever
    // path gets here first; false when it was already reported.
    bool report(const FormatedText& text, bool failed);
    void sendCommand(const std::string& text);
    void slaveReply(const RemoteCmdList& reply, unsigned session);
    void searchReply(const RemoteCmdList& reply, unsigned session);
    void retryStep(const RemoteCmdList& reply, const FormatedText& failure);
    void sendChunk();
    void endSlaveSession();
    // Sets the progress only while the prop update of that session still runs.
    void setSessionProgress(unsigned session, int value);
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
    // The update's finish callback is still owed.
    bool mReportPending = false;
    // A lost remote is reported: from the start of an update until every line or chunk is
    // confirmed (a remote restarting after that is no failure).
    bool mDisconnectReported = false;
    // The prop update's state. Replies carry the session they were sent in; those of an
    // update that has ended only log.
    unsigned mSession = 0;
    bool mSlaveActive = false;
    bool mSearchInFlight = false;
    bool mSearchAgain = false;
    bool mChainStarted = false;
    std::function<void()> mAfterBootloaderCallback;
    std::string mUid;
    bool mRunning = false;
    bool mLost = false;
    int mTarget = -1;
    uint32_t mCpuId = 0;
    uint32_t mBootloaderVersion = 0;
    bool mBootloaderStep = false;
    int mRetries = 0;
    uint32_t mAddress = 0;
    size_t mLineIndex = 0;
    std::vector<std::string> mPropLines;
    std::unique_ptr<FirmwareConfig::Use> mLibraryUse;
    // "rst2boot" still to be written by the serial thread.
    std::atomic<bool> mRebootRequested{false};
    Clock::time_point mPortWaitStart{};
};

} // namespace gm
