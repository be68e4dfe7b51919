#pragma once
// One radio prop paired with a remote. Every question goes as a text command through the
// remote's queue and comes back as a reply on the remote's serial thread; this record keeps
// what the replies told: identity, link, battery, status, name, model, banks and memory, and
// the state of uploads, erases and renames run through it.
//
// Texts and the bank table are written on the serial thread and read on the main thread
// under the remote's information lock (ZoFirmware::infoMutex); readers take copies.
#include <functional>
#include <memory>
#include <string>

#include "comm/RemoteCmdLine.h"
#include "comm/ZoMainVariables.h"

namespace gm {

class FirmwareConfig;
class RemoteFactorySettings;
class ZoFirmware;

struct DeviceMessage {
    std::string text;
    bool shown = false;
};

inline const char* kStatusInRange = "IG---+";
inline const char* kStatusOutOfRange = "IG---x";

class SlaveDevice : public std::enable_shared_from_this<SlaveDevice> {
public:
    SlaveDevice(RemoteCmdLine& line, std::shared_ptr<FirmwareConfig> firmwareConfig,
                std::shared_ptr<RemoteCmdQueue> queue);
    // The way to make one: the factory settings ask this slave for its target, and may
    // outlive it in a dialog, so they hold it weakly.
    static std::shared_ptr<SlaveDevice> make(RemoteCmdLine& line, std::shared_ptr<FirmwareConfig> firmwareConfig,
                                             std::shared_ptr<RemoteCmdQueue> queue);

    static bool isInRangeStatus(const std::string& status);
    static bool isZoKpoiModel(const std::string& model);
    static bool isZoKpoi5Model(const std::string& model);
    // Letters and digits only, at most 32: a uid goes into command arguments unquoted.
    static bool isSafeUid(const std::string& uid);

    void loadListValues(RemoteCmdLine& line, bool uidOnly);
    void setStatusEased(const std::string& status);
    bool isInRange();
    int getSignalBars();
    std::string getSignalText();
    float getBatteryLevel();
    std::string getCommandTarget();

    void loadName();
    void loadProductId();
    void loadBanks();
    void loadMemory();
    void loadGinfo();
    void broadcastLoadListValues();
    // The two bank lists: the reply to "slist", and the reply to "sd" through "dcmd". A list
    // is read in the form of the command it answers.
    enum class BankList { older, current };
    void parseBanks(RemoteCmdList& reply, BankList form);
    // A show name as the current bank list gives it back.
    static std::string listedBankName(const std::string& name);
    // Firmware before the newer commands (-1, not reported, counts as older): the slave takes
    // the "lds" upload and erase, which end with "slist".
    bool hasOlderFirmware();

    std::string getName();
    void setPendingName(const std::string& name);
    void applyPendingName();
    bool hasDisplayChanged();
    bool needsFirmwareUpdate();
    void markOutOfRange();

    // Copies taken under the information lock.
    ZoMainVariables getMainVariables();
    std::string getUid();
    std::string getStatus();
    std::string getHardware();
    std::string getModelCode();
    bool isRenamePending();

    std::function<void(RemoteCmdList, int)> callbackAfterErasing;
    std::function<void(int)> callbackProgress;
    std::function<void()> callbackInitUpload;
    std::function<void(RemoteCmdList, int, std::string)> callbackLegacyEndUpload;
    std::shared_ptr<ZoFirmware> mZoFirmware;
    int mIndex = 0;
    std::string mUid;
    int mRssM2S = -1;
    int mRssS2M = -1;
    float mVoltage = 0;
    float mBatteryPercent = -1;
    float mTemperature = 0;
    std::string mStatus = kStatusOutOfRange;
    int mStatusCounter = 0;
    int mNmis = 0;
    bool mIsZoKpoi = false;
    std::shared_ptr<ZoMainVariables> mMainVariables;
    std::shared_ptr<RemoteFactorySettings> mFactorySettings;
    std::string mHardware;
    std::string mPendingName;
    bool mRenamePending = false;
    bool mActive = false;
    bool mNotice = true;
    bool mWaitingForUpload = false;
    bool mUploading = false;
    // When the running upload began (application seconds), for its finish text.
    double mUploadStartedAt = 0.0;
    bool mBanksLoaded = false;
    int mProgress = -1;
    int mUploadSize = 0;
    bool mBusy = false;
    // A radio upload to this slave is retrying a command that got no answer; the next answer
    // clears it.
    bool mNotAnswering = false;
    int mEraseCheckBank = -1;
    int mUploadCheckBank = -1;
    // The name the checked bank must list for the upload to count as stored.
    std::string mUploadCheckName;
    std::string mUploadFailText;
    // Set when the upload ended without knowing whether the prop stored the show: the check's
    // outcome either way is told, stored as this text.
    std::string mUploadStoredText;
    DeviceMessage mMessage;
    bool mOpenedInDialog = false;
    std::shared_ptr<RemoteCmdQueue> mQueue;
    bool mEverInRange = false;
    std::shared_ptr<FirmwareConfig> mFirmwareConfig;
    int mShownProgress = -1;
    bool mSelected = false;
    bool mRefresh = false;
    std::string mShownStatus;
    std::string mShownHardware;

private:
    bool groupMode() const;
    int remoteDate() const;
    // A reply function that reaches this slave only while it lives.
    std::function<void(RemoteCmdList)> weakly(void (SlaveDevice::*handler)(RemoteCmdList));
    void handleName(RemoteCmdList reply);
    void handleProductId(RemoteCmdList reply);
    void handleBanks(RemoteCmdList reply);
    void handleOlderBanks(RemoteCmdList reply);
    void handleTotalMemory(RemoteCmdList reply);
    void handleFreeMemory(RemoteCmdList reply);
    void handleGinfo(RemoteCmdList reply);
    void handleListValues(RemoteCmdList reply);
    void updateOtherMemory();
    void setModelCode(const std::string& model);
    void parseBankLine(const std::string& text);
    void afterErasing(RemoteCmdList reply, int bank);
    void legacyEndUpload(RemoteCmdList reply, int bank, std::string name);
};

using SlaveDeviceRef = std::shared_ptr<SlaveDevice>;

} // namespace gm
