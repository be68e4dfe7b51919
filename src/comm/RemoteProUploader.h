#pragma once
// The remote Pro's two-chip firmware update, and its file store: the listing of the stored
// files and their bank links, erase, format, links, and the upload of an audio file.
//
// The Nordic chip takes the lines of a hex file through its bootloader; the Cypress chip's
// firmware is written as a file into the remote's store in 672-byte blocks and installed from
// there, after which the remote restarts and its port comes back. The wizard starts an update
// on the main thread; the replies arrive on the remote's serial thread (updateControl); the
// discovery thread runs the port wait. The state below crosses those threads and is guarded
// by mStateMutex; every update reports its end once through its finish callback.
//
// An audio upload and a firmware update share the queue's lock and the block transfer, so
// neither starts while the other runs, nor while anything else holds the lock.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "comm/FirmwareConfig.h"
#include "comm/RemoteProFileSystem.h"
#include "comm/RemoteProUploadFile.h"
#include "core/FormatedText.h"

namespace gm {

class AbstractSerial;
class RemoteCmdList;
class RemoteCmdQueue;

class RemoteProUploader {
public:
    using FinishCallback = std::function<void(FormatedText, bool failed)>;
    using Clock = std::chrono::steady_clock;

    // The first "=s" waits up to 2 s a try; after this many the update fails.
    static constexpr int maxBootTries = 15;
    static constexpr std::chrono::seconds portWait{30};

    RemoteProUploader(std::shared_ptr<RemoteCmdQueue> queue, std::shared_ptr<AbstractSerial> port,
                      std::shared_ptr<FirmwareConfig> firmwareConfig, const std::string& masterUid);

    // Main thread: both chips from the firmware library.
    void updateFirmware(FinishCallback callback);
    // Main thread: the Nordic chip from a ".ghex" file or the Cypress chip from a ".fwu" file.
    void updateFirmwareFromFile(FinishCallback callback, const std::filesystem::path& path);
    // Serial thread: every reply of the update's commands.
    void updateControl(const RemoteCmdList& reply);
    // Discovery thread.
    bool isWaitingForPort();
    bool isReconnect(const std::string& portName);
    // Discovery thread: the remote's port vanished.
    void abortOnDisconnect();

    // The store's commands (main thread; the replies on the serial thread). The list
    // commands are refused by the queue while its lock is held.
    void fileList();
    // As fileList, and notes that the listing was asked for.
    void loadFileList();
    void bankList();
    void eraseFile();
    void formatMemory();
    // bank 1-4.
    void mapFile(int bank);
    void unlinkFile(int bank);
    // Asks for a local file in the music folder and starts its upload.
    void uploadFile();
    // The upload of a picked file; refused with a status text while the remote is busy.
    void uploadPath(const std::filesystem::path& path);
    // Serial thread: every reply of the audio upload's commands.
    void uploadControl(const RemoteCmdList& reply);
    int getUploadPercent();
    // The text under the audio file manager's progress bar.
    std::string getUploadStatus();
    bool isAudioUploading();
    void setPort(std::shared_ptr<AbstractSerial> port);
    // The progress page: the heading and the step the update is at.
    FormatedText getProgressText();
    std::string getUpdateStatus();
    void setUpdateStatus(const std::string& text);
    int getPhase();

    RemoteProFileSystem fileSystem;
    std::atomic<bool> fileListLoaded{false};
    // 0-100 while an update runs, -1 otherwise.
    std::atomic<int> percent{-1};
    std::atomic<bool> waitingForPort{false};
    // Tests replace it to pass the port wait without waiting.
    std::function<Clock::time_point()> clock = [] { return Clock::now(); };
    // The bootloader's start after "rst2boot"; replaced where nothing waits on a real device.
    std::function<void(int ms)> pause = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };

    // Status texts of the refusals and of a listing that failed.
    static constexpr const char* busyText = "Upload refused: the remote is busy";
    static constexpr const char* tooLargeText = "Upload refused: the file is larger than 16 MB";
    static constexpr const char* listFailedText = "Listing the files failed";
    static constexpr const char* uploadErrorText = "Uploading ERROR";
    static constexpr const char* unsafeNameText = "The file name cannot be sent to the remote";

private:
    void sendCommand(const std::string& command, bool noEcho);
    void endOfUploadFailed();
    void endOfUpload(const std::string& status);
    void setUploadStatus(const std::string& text);
    // The selected file's name when it may go into a command; empty (with the status set)
    // when it may not, or when none is selected.
    std::string commandName();
    bool firmwareRefusedDuringAudio(const FinishCallback& callback);
    void sendUpdateCommand(const std::string& command, bool noEcho, int waitPolls);
    void appendPlain(const std::string& command, bool noEcho);
    void nordicControl(const RemoteCmdList& reply);
    void cypressControl(const RemoteCmdList& reply);
    void startCypress();
    void parseInstallProgress(const std::string& line);
    void updatePercent();
    void endOfUpdate(const std::string& message, const std::string& hint, bool failed);
    void endOfUpdateFailed(const std::string& message, const std::string& hint);
    void endOfUpdateNordicFailed(const std::string& message, const std::string& hint);
    void endDebugTimer(const std::string& label);
    // Clears the update's state; the finish callback when one is still owed.
    FinishCallback clearState();
    void begin(FinishCallback callback, int phase, int kind);

    std::shared_ptr<RemoteCmdQueue> mQueue;
    std::shared_ptr<AbstractSerial> mPort;
    std::shared_ptr<FirmwareConfig> mFirmwareConfig;
    const std::string& mMasterUid;

    std::mutex mStateMutex;
    std::string mUpdateStatus;
    FinishCallback mFinishCallback;
    bool mReportPending = false;
    // Replies carry the update they belong to; those of an ended one only log.
    unsigned mSession = 0;
    std::vector<std::string> mHexLines;
    int mPhase = 0;
    int mKind = 0;
    std::string mUpdateFileName;
    std::string mFailMessage, mFailHint;
    std::shared_ptr<RemoteProUploadFile> mFile;
    uint64_t mIndex = 0;
    std::string mUploadStatus;
    bool mAudioUpload = false;
    int mBootTries = 0;
    std::string mPortName;
    Clock::time_point mWaitStart{};
    Clock::time_point mTimerStart{};
    // The library stays as it is while an update runs.
    std::unique_ptr<FirmwareConfig::Use> mLibraryUse;
};

} // namespace gm
