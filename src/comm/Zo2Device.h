#pragma once
// A ZO2 device plugged in over USB. Every exchange is a command line answered by lines that
// end in "OK" or "E<n>" (AbstractSerial::sendCommand). Everything that talks to the device
// from the window (erase, format, rename, identify, play, stop, upload) runs on a detached
// worker that holds the device, so the window never waits for the port and the device stays
// alive until its last worker ends: the device must be owned by a shared_ptr (make_shared).
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "comm/DeviceMessageHolder.h"
#include "comm/SerialDevice.h"
#include "comm/SlaveDevice.h"
#include "comm/ZoMainVariables.h"

namespace gm {

class DataCache;
class UsbFactorySettings;

class Zo2Device : public SerialDevice,
                  public DeviceMessageHolder,
                  public std::enable_shared_from_this<Zo2Device> {
public:
    // Firmware from this date takes the show as checksummed binary frames, older firmware as
    // hexadecimal text.
    static constexpr int binaryUploadFirmware = 20200520;
    static constexpr size_t binaryBlockData = 1015;
    static constexpr size_t hexBlockChars = 1020;
    static constexpr size_t textBlockSize = 1024;
    static constexpr size_t maxNameLength = 32;

    // How a block exchange ended.
    enum class BlockResult { acknowledged, refused, unanswered, disconnected };

    Zo2Device(std::shared_ptr<AbstractSerial> port, std::string versionReply,
              std::shared_ptr<FirmwareConfig> firmwareConfig);

    // SerialDevice slots.
    bool isInitialized() override { return initialized.load(); }
    void initialize() override;
    bool takeChanged() override { return mChanged.exchange(false); }
    void playShow() override;
    void stopShow() override;
    bool isFirmwareOutdated() override;

    void parseVersionReply(const std::string& reply);
    // One line of the "sd" reply into the bank table; false when the line is ignored.
    static bool parseBankLine(const std::string& line, std::vector<ZoBank>& banks);
    // The whole "sd" answer: four banks, empty unless the answer ends with "OK".
    static std::vector<ZoBank> parseBanksReply(const std::string& reply);
    // A one-number answer ("fsem", "fse"): false, value untouched, unless it is one line and
    // "OK"; a line that is no number gives defaultValue.
    static bool parseNumberReply(const std::string& reply, int defaultValue, int& value);

    // Loaders, on the thread that runs them.
    void loadName();
    void loadConfigData();
    void loadBanks();

    // Window operations; each returns at once.
    void eraseBank(int bank);
    void formatMemory();
    void identify();
    void setName(std::string newName);
    void setWaiting();
    void uploadSequence(int bank, std::string showName, std::shared_ptr<DataCache> data);
    void sendCommandDebug(const std::string& command);

    // Wire forms of the show upload.
    static std::string stampText(const std::string& image);
    static std::string makeBinaryBlock(const std::string& data);
    static std::vector<std::string> makeBinaryBlocks(const std::string& image);
    static std::string toHex(const std::string& bytes);
    static std::vector<std::string> makeHexBlocks(const std::string& hex);
    static std::vector<std::string> makeTextBlocks(const std::string& script);

    // Reads for the handle and the dialogs.
    std::string getName();
    std::string getBankName(int bank);
    std::vector<ZoBank> getBanks();
    // A copy taken under the lock: the loaders write the record on other threads.
    ZoMainVariables getMainVariables();
    int getFirmwareVersion();
    std::shared_ptr<UsbFactorySettings> getFactorySettings() { return factorySettings; }

    std::atomic<int> progress{-1};
    std::atomic<bool> uploading{false};
    std::atomic<int> uploadBank{0};
    std::atomic<int> uploadSize{0};
    bool active = false;
    bool notice = true;
    bool binaryUpload = true;
    std::shared_ptr<ZoMainVariables> mainVariables;
    std::shared_ptr<UsbFactorySettings> factorySettings;
    // Shared with the factory settings, whose reads and writes queue behind an upload.
    std::shared_ptr<std::mutex> workerMutex;
    std::atomic<bool> selected{false};
    std::atomic<bool> waiting{false};
    std::atomic<bool> initialized{false};
    std::atomic<double> uploadStartTime{0.0};
    // No question of its last initialisation, or its last Erase Chip, was answered; cleared
    // by the next answer.
    std::atomic<bool> notResponding{false};

    static constexpr const char* eraseNotAnsweredText = "Erase Chip failed: the device is not responding";

private:
    // One exchange; notes whether the device closed its answer.
    std::string ask(const std::string& text);
    std::vector<std::string> command(const std::string& text);
    // Tells the user, in the device message, the status bar and the device's message log.
    void reportNotAnswered(const std::string& text);
    std::atomic<bool> answered{false};
    void startWorker(const char* what, std::function<void(Zo2Device&)> body);
    // Runs body on a worker that holds the worker mutex and the port's busy flag.
    void startPortWorker(const char* what, std::function<void(Zo2Device&)> body);
    void doEraseBank(int bank);
    void doFormatMemory();
    void failUpload(int wireBank, const std::string& reason);
    std::string announcementFailure(const std::string& answer);
    void finishUpload(int wireBank, const std::string& showName, BlockResult result);
    BlockResult writeBlocksOfData(const std::vector<std::string>& blocks);
    // Of the upload worker's last writeBlocksOfData: the block it stopped at (1-based), and
    // when the last block was acknowledged, in the application's elapsed seconds.
    size_t blockAtFault = 0;
    double lastAcknowledgedAt = 0.0;

    void tImportKpoiSequenceBin(int wireBank, std::string showName, std::string image);
    void tImportKpoiSequenceBinHex(int wireBank, std::string showName, std::string image);
    void tImportKpoiSequence(int wireBank, std::string showName, std::string script);
    void tPlayShow(int wireBank, int offsetMs, int brightness);
    void tStopShow();

    // Guards the record's name, product id, banks and memory against the window's reads.
    std::mutex dataMutex;
};

using Zo2DeviceRef = std::shared_ptr<Zo2Device>;

} // namespace gm
