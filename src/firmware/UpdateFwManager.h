#pragma once
// The model behind the firmware update wizard: which device family and kind the user picked
// (target), which page shows (state), the per-frame search for the target's device, the start
// of the update on the right updater and the page text.
//
// Everything runs on the main thread except the two finish callbacks, which the updaters call
// from a serial, discovery or update thread. Those only queue their result; update() applies
// the queue at its start, so state, target and resultText are written by the main thread
// alone and the page never copies a result that is being replaced.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/FormatedText.h"

namespace gm {

class DeviceList;
class RemoteDevice;

// -1 none; 0 classic (or new) remote, 1 remote Pro, 2 ZO1 device, 3 ZO1 cube, 4 ZO1 light,
// 5 ZO2 device, 6 KPOI chip, 7 and 8 the ZO chips of KPOI4 and KPOI5 devices.
using UpdateFwTarget = int;
// The wizard page, 0-10: family menu, remote menu, KPOI menu, ZO menu, waiting for the device,
// ready, rejected file, running, failed, bootloader replaced, finished.
using UpdateFwState = int;

class UpdateFwManager {
public:
    explicit UpdateFwManager(std::shared_ptr<DeviceList> deviceList);

    void update();
    // Rebuilds text; true the first time and whenever the progress changed.
    bool newRender();
    // -1 outside state 7, or when the updating device is gone.
    int getProgress();
    void onDialogShown();
    void onDialogClosed();

    void selectRemoteMenu();
    void selectKpoiMenu();
    void selectZoMenu();
    void selectRemoteClassic();
    void selectRemotePro();
    void selectZo1();
    void selectZo1Cube();
    void selectZo1Light();
    void selectZo2();
    void selectKpoiChip();
    void selectKpoiZoChip();
    void selectKpoi5ZoChip();

    void selectFile();
    void updateFromLibrary();
    void updateAfterBootloader();
    void retry();
    void abort();
    void done();

    // The file name (no folders) contains one of the target's name parts.
    static bool isFirmwareFileForTarget(const std::string& fileName, int target);
    static std::vector<std::string> getFileExtensions(int target);
    // The radio props reached through a remote: 2, 3, 4, 5, 7 and 8.
    static bool isRadioPropTarget(int target);
    static bool hasTarget(int target) { return target >= 0 && target <= 8; }

    // The page text (built from state, target, fromFile, resultText and the devices found).
    FormatedText buildText();
    std::string getTitle();
    std::string getDeviceNoun();
    FormatedText remoteClassicText();
    FormatedText remoteProText();
    FormatedText kpoiChipText();
    FormatedText radioPropText();
    FormatedText radioPropReadyText();
    // What page 9 shows: power-cycle the prop, then press Update.
    static FormatedText bootloaderText(int target);

    // Safe from any thread: queued for the next update().
    std::function<void(FormatedText, bool)> callbackFinishUpdate;
    std::function<void()> callbackAfterBootloader;

    std::shared_ptr<DeviceList> deviceList;
    FormatedText text;
    bool fromFile = false;
    int lastProgress = -1;
    FormatedText resultText;
    UpdateFwTarget target = -1;
    UpdateFwState state = 0;
    bool changed = true;

private:
    struct Result {
        bool afterBootloader = false;
        FormatedText text;
        bool failed = false;
    };

    void applyResults();
    void finishUpdate(const FormatedText& result, bool failed);
    void afterBootloader();
    void selectTarget(int newTarget, const char* logText);
    // State 4 and 5: the target's device is there (for a radio prop: a prop answered).
    bool isTargetPresent(bool startSearch);
    void endRadioPropSearch();
    // The chosen file's text, or false when it is above the library's cap or unreadable.
    static bool readFirmwareFile(const std::string& path, std::string& text);
    // Page 8 saying that the library holds no firmware for the device and how to add some.
    void reportNoFirmwareInLibrary();

    // Shared with the callbacks, so that an updater that reports after the manager is gone
    // writes into a queue nobody reads instead of a freed manager.
    struct Inbox {
        std::mutex mutex;
        std::vector<Result> results;
    };
    std::shared_ptr<Inbox> mInbox = std::make_shared<Inbox>();
};

} // namespace gm
