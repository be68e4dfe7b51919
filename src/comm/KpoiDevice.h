#pragma once
// A Kpoi poi plugged in over USB. It identifies itself by its answer to "v" and then speaks a
// small line protocol with no common reply form: most commands are answered by nothing, the
// upload header only by the exact line "OK\r\n", and its bootloader acknowledges each firmware
// line with a single 'O' (or 'E'). Every operation that talks to the device runs on a detached
// worker that holds the device's mutex and marks the port busy; the worker keeps the device
// alive, so the device must be owned by a shared_ptr (make_shared).
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "comm/DeviceMessageHolder.h"
#include "comm/SerialDevice.h"
#include "comm/SlaveDevice.h"
#include "core/FormatedText.h"
#include "model/DeviceSegment.h"

namespace gm {

class DataCache;

struct KpoiBank {
    std::string name;
    // KiB as the device reports it; -1 when not reported.
    int used = -1;
};

class KpoiDevice : public SerialDevice,
                   public DeviceMessageHolder,
                   public std::enable_shared_from_this<KpoiDevice> {
public:
    using UpdateCallback = std::function<void(FormatedText, bool)>;

    // Wire pieces of the show payload and of a rename.
    static constexpr size_t pieceSize = 1024;
    static constexpr size_t maxNameLength = 32;
    // A firmware line answered only with 'E' goes out at most this often.
    static constexpr int maxFirmwareLineAttempts = 5;

    KpoiDevice(std::shared_ptr<AbstractSerial> port, std::string versionReply,
               std::shared_ptr<FirmwareConfig> firmwareConfig);

    // SerialDevice slots.
    bool isInitialized() override { return initialized.load(); }
    void initialize() override;
    std::string getStatusText() override;
    bool takeChanged() override;
    void playShow() override;
    void stopShow() override;
    bool isUpdatingFirmware() override { return waitingForBootloader.load(); }
    // Ends an update whose bootloader port has not come within bootloaderPortWait.
    void update() override;
    void notifyDisconnected() override;
    bool isFirmwareOutdated() override;

    // Identity.
    void parseHardwareInfo(const std::string& reply);
    // The first line of an answer to "v" that is a whole identity (four pieces, the LED count and
    // the firmware readable); empty when none is. A device that woke late answers every "v" it was
    // sent at once, and an answer can end within a line.
    static std::string wholeIdentityLine(const std::string& answer);
    bool isGeneration3() const { return generation == 3; }
    bool isGeneration4() const { return generation == 4; }
    bool isGeneration5() const { return generation == 5; }
    int getGeneration() const { return generation; }
    int getLedCount() const { return ledCount; }
    float getFirmwareVersion() const { return firmwareVersion; }
    // "v" and the version in the stream's default form: "v1.2", "v3".
    std::string getFirmwareVersionText() const;
    int getModelCode() const;
    DeviceSegment getDeviceConfig() const;
    std::string getName();
    // Generation 5, or generation 4 from firmware 0.44.
    bool canPlayShows() const;

    // What the dialogs read; the workers write them under dataMutex.
    std::vector<KpoiBank> getBanks();
    std::string getBankName(int bank);
    int getTotalMemory() const { return totalMemory.load(); }

    // Operations; each returns at once and leaves the work to a worker.
    void uploadSequence(int bank, std::string showName, std::shared_ptr<DataCache> data);
    // showSize and the device's figures in KiB.
    bool isSpaceAvailable(int showSize, int bank);
    void eraseBank(int bank);
    void formatMemory();
    void identify();
    void setName(std::string newName);

    // The loaders, on the thread that runs the operation. Each drops what an earlier exchange
    // left in the input before it asks, and takes only an answer of the form its question
    // expects; loadBanks and loadName are false when the device gave no usable answer.
    bool loadBanks();
    bool loadMemory();
    bool loadName();
    // The answers of "d" and "n"; parseMemoryReply is false for an answer without figures.
    void parseBanksReply(const std::string& reply);
    bool parseMemoryReply(const std::string& reply);

    // Firmware update: the device restarts into its bootloader, whose port the device list
    // hands over (takeBootloaderPort, or updateFw once it saw "BOOT01").
    void setUpdateFw(const std::string& firmware, const std::string& fileName, UpdateCallback callback);
    // For a port that appeared while this device waits for its bootloader: waits up to 5 s
    // for its first line. "BOOT01" starts the update on it (true); another line abandons the
    // update with a report (true, the port is not a device); silence returns false, so that
    // the port is identified as usual.
    bool takeBootloaderPort(std::shared_ptr<AbstractSerial> bootPort);
    // How long after "R55" the bootloader's port may take to appear.
    std::chrono::milliseconds bootloaderPortWait{30000};
    void updateFw(std::shared_ptr<AbstractSerial> bootPort);
    // Quitting: an update still waiting for its boot loader ends with its failure report.
    void shutDownFirmwareUpdate();
    std::string getFirmwareProgressText();
    FormatedText getUpdatingText();

    // Handle state.
    std::atomic<int> uploadProgress{-1};
    std::atomic<bool> uploading{false};
    std::atomic<bool> formatting{false};
    std::atomic<int> uploadShowSize{0};
    std::atomic<int> uploadBank{0};
    bool active = false;
    bool notice = true;
    std::atomic<int> firmwareProgress{-1};
    std::atomic<bool> initialized{false};
    std::atomic<bool> waiting{false};
    std::atomic<bool> selected{false};
    std::atomic<double> uploadStartTime{0.0};
    // Its last initialisation got no usable answer to any question; cleared by the next one.
    std::atomic<bool> notResponding{false};
    static constexpr int renameReadBacks = 3;

private:
    std::shared_ptr<AbstractSerial> port();
    void setPort(std::shared_ptr<AbstractSerial> newPort);
    // Starts body on a detached thread holding this device; the body's failures are logged.
    // Marks the port busy from the moment an operation is taken rather than when its worker
    // starts, so that no second operation is taken in between; the worker frees it.
    static bool claimPort(AbstractSerial& serial);
    void startWorker(const char* what, std::function<void(KpoiDevice&)> body);
    std::string readAvailable(AbstractSerial& serial);
    // After an upload the list holds the show: a window that heard nothing goes on for up to
    // lateWait, and an "OK" ahead of the list, the show's late confirmation, sets confirmedLate.
    bool loadBanks(std::chrono::milliseconds lateWait, bool* confirmedLate);
    void failUpload(int wireBank, const std::string& reason);
    // The outcome of a show the device took whole, by what it answered and what it now lists;
    // elapsed is the upload's time in seconds up to its answer, waited how long this side waited
    // for the confirmation.
    void reportStored(int wireBank, const std::string& showName, bool confirmed, const std::string& answer,
                      bool listedBefore, double elapsed, std::chrono::milliseconds waited);

    void tUploadSequence(int wireBank, std::string showName, std::string script);
    // After an upload cut short: false when the device gave no answer, and must be left alone
    // until it is unplugged; on the upload's thread, holding the port.
    bool awaitSettled(AbstractSerial& serial, int wireBank);
    void tEraseBank(int wireBank);
    void tFormatMemory();
    void tFormatMemoryKpoi5();
    void tIdentify();
    void tPlayShow(int wireBank, int offsetMs, int brightness);
    void tSetName(std::string newName);
    void tUpdateFw();
    void reportFirmware(const FormatedText& page, bool failed);
    void markAnswered();
    void endFirmwareUpdate(AbstractSerial& serial);

    // Serialises the workers; each holds it for its whole run.
    std::mutex mutex;
    // Guards the bank table, the name and the port pointer.
    std::mutex dataMutex;

    std::vector<KpoiBank> banks;
    std::atomic<int> totalMemory{-1};
    int lastProgress = -1;
    int generation = -1;
    int ledCount = -1;
    std::string name;
    UpdateCallback updateCallback;
    std::string firmwareFileName;
    std::atomic<bool> waitingForBootloader{false};
    // The running update has reported its outcome; a later unplug reports nothing more.
    std::atomic<bool> firmwareReported{false};
    std::vector<std::string> firmwareLines;
    float firmwareVersion = 0.0f;
    // The port the device was told to restart from; released once the bootloader is found.
    std::shared_ptr<AbstractSerial> firmwareOldPort;
    std::chrono::steady_clock::time_point bootloaderDeadline;

    // Gives the update up before its bootloader took over: the old port is freed and the
    // wizard told why. False when another thread ended the wait first.
    bool abandonFirmware(const std::string& reason);
};

using KpoiDeviceRef = std::shared_ptr<KpoiDevice>;

} // namespace gm
