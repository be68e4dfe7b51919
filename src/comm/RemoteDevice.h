#pragma once
// A connected radio remote: its command queue, its slaves, its uploaders and its serial
// thread, which writes each queued command as a line, reads the reply up to its prompt and
// runs the record's callbacks. The information handlers fill the remote's texts and its
// firmware record; the commands only queue lines.
//
// Texts written on the serial thread and read on the main thread are guarded by the remote's
// information lock (ZoFirmware::infoMutex), shared with the slaves; readers take copies.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "comm/RemoteCmdLine.h"
#include "comm/SerialDevice.h"
#include "comm/SlaveDevice.h"

namespace gm {

class RemoteProUploader;
class RemoteUpdater;
class RemoteUploader;
class SlaveList;
class ZoFirmware;

class RemoteDevice : public SerialDevice {
public:
    enum Kind { KIND_CLASSIC = 0, KIND_NEW = 1, KIND_PRO = 2 };
    // An answer "Error 1" puts a record back at most this often.
    static constexpr int maxError1Retries = 5;
    // The longest text a direct command may carry.
    static constexpr size_t maxDirectCommandLength = 256;
    // Polls an "HFT>" line waits for the prompt that normally follows it.
    static constexpr int hftGracePolls = 5;

    RemoteDevice(std::shared_ptr<AbstractSerial> port, std::shared_ptr<FirmwareConfig> firmwareConfig, int kind);
    ~RemoteDevice() override;
    RemoteDevice(const RemoteDevice&) = delete;
    RemoteDevice& operator=(const RemoteDevice&) = delete;

    bool isInitialized() override { return initialized; }
    void initialize() override;
    bool takeChanged() override { return mChanged.exchange(false); }
    void update() override;
    void playShow() override;
    void stopShow() override;
    bool isUpdatingFirmware() override;
    void notifyDisconnected() override;
    bool isWaitingForPort() override;
    bool isFirmwareOutdated() override;

    bool reconnectPort(const std::string& portName);
    void takeBootPort(std::shared_ptr<AbstractSerial> port);
    void writeLine(const std::string& text);

    // Information (serial thread).
    void loadMinfo(RemoteCmdList reply);
    void loadPinfo(RemoteCmdList reply);
    void loadGlist(RemoteCmdList reply);
    void loadMasterUid(RemoteCmdList& reply);
    void configureSlaves();
    std::string describeMinfo();
    // Main thread.
    std::string getStatusLine();
    std::string getDisplayName();
    bool needsFirmwareUpdate();
    bool needsCypressFirmwareUpdate();
    // Copies under the information lock.
    std::string getHardwareId();
    std::string getRemoteStatus();
    std::string getMasterUid();
    std::vector<std::string> getPairedUids();

    // Commands.
    void playBank(int bank, int brightness);
    void setLiveBrightness(int value);
    void sendLiveProgram(const std::string& program);
    void ping();
    void pingGroup(const std::string& target);
    void pingSlave();
    void setBrightness(int value);
    void blackout();
    void standby();
    void groupAdd(bool fresh);
    void groupStop();
    void groupRemove(const std::string& uid);
    void switchOffSlave();
    void switchOffAll();
    void userReset();
    void formatSlaveMemory(std::shared_ptr<SlaveDevice> slave);
    // Printable ASCII only, at most maxDirectCommandLength characters; anything else is
    // refused with a log line and nothing is queued.
    void sendDirectCommand(const std::string& command);
    static bool isSafeDirectCommand(const std::string& command);

    int number = 0;
    std::shared_ptr<ZoFirmware> zoFirmware;
    std::string hardwareId;
    uint32_t groupSize = 0;
    uint32_t groupMask = 0;
    std::string remoteStatus;
    float vcValue = 0;
    std::string masterUid;
    std::atomic<bool> pingRequested{false};
    std::atomic<bool> pairing{false};
    std::atomic<bool> broadcastPairing{true};
    std::vector<std::string> pairedUids;
    std::function<void(RemoteCmdList)> callbackLoadGlist;
    std::function<void()> setNotResponding;
    std::shared_ptr<RemoteUploader> remoteUploader;
    std::shared_ptr<RemoteUpdater> remoteUpdater;
    std::shared_ptr<RemoteProUploader> remoteProUploader;
    bool serviceFilter = false;
    std::shared_ptr<RemoteCmdQueue> cmdQueue;
    std::shared_ptr<SlaveList> slaveList;
    std::shared_ptr<std::thread> serialThread;
    std::atomic<bool> notResponding{false};
    std::atomic<bool> running{false};
    std::atomic<bool> initialized{false};
    std::string lastStatusLine;
    std::string lastLoggedStatus;
    std::atomic<bool> paused{false};

private:
    void serialLoop();
    RemoteCmdList readReply(const RemoteCmd& cmd);
    void sendFollowUp(const RemoteCmd& cmd);
    // A remote in its boot loader takes no command but its update's; true (logged) for one
    // that must not be written.
    bool refusedInBootLoader(const RemoteCmd& cmd);
    // One line of a reply, in the reader's order of rules; true when it was the prompt.
    // The hooks every line read goes through, whether or not it belongs to the reply.
    void watchLine(const std::string& line, const std::string& command);
    static bool isPromptLine(const std::string& line);
    // Drops the lines an earlier reply left in the input before the command is written (after
    // the hooks saw them): a late reply with the same echo is not this command's answer.
    void dropLeftoverLines(const std::string& command);
    // A line of the late reply to a command still owed one (its echo up to its prompt) goes no
    // further than the hooks; true when the line was one.
    bool skipOwedLine(AbstractSerial& port, const std::string& line, const std::string& command);
    bool takeLine(const std::string& line, const RemoteCmd& cmd, std::string& command, std::string& buffer,
                  bool& taken);
    // Sleeps ms in steps, returning early once running is cleared.
    void nap(int64_t ms);
    // The "SB" mask as the commands write it, read under the information lock.
    std::string maskText();
    std::string groupTarget();
    // A user action while an upload holds the queue: told in the status bar, not queued.
    bool refusedDuringUpload(const std::string& what);
    void queueGlist();
    std::recursive_mutex& infoMutex();

    // The echo of the owed command whose late reply is being read, and its text so far; serial
    // thread only.
    std::string mSkippingOwed;
    std::string mSkippedText;
};

} // namespace gm
