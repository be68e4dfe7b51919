#pragma once
// The device configurator's model: the few values a user edits (name, LED strip, AB type and
// split, brightness, buffer size, outputs and their segments), mirrored from a device's factory
// settings. The pages bind their widgets to the members; update(), once per frame, writes every
// value that differs into the settings' edited map, so that applying sends only what changed.
// Everything here runs on the main thread. The settings finish their loads and writes on other
// threads; their completion callbacks reach the model weakly and only queue work that the main
// thread runs in takeRebuildRequest() or update(). The model must therefore be made with
// make_shared: a callback that finds it gone (the dialog has closed) does nothing.
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/Globals.h"

namespace gm {

class ConfigMessageQueue;
class ZoFactorySettings;

// The configuration file loaded last in this run; empty while the values come from the device.
extern std::filesystem::path currentConfigPath;
// Where the configuration-file dialogs open; kept in the settings file under "configPath".
inline std::filesystem::path& lastConfigPath = configPath;

class ConfigParamControl : public std::enable_shared_from_this<ConfigParamControl> {
public:
    // One run of LEDs of an output, fed from the buffer pixels start..end (backwards when end
    // is below start). The default callbacks capture the segment, hence no copies.
    struct Segment {
        Segment(int index, int ledCount, int start, int end);
        Segment(const Segment&) = delete;
        Segment& operator=(const Segment&) = delete;

        std::function<void()> swapCallback;
        std::function<void()> setResetCommponentsCallback;
        int ledCount = 0;
        int start = 0;
        int end = 0;
        int index = 0;
        std::string countText;
        bool changed = false;
    };

    // One digital output (LED strip connector).
    struct Output {
        Output(int index, int ledCount, int brightness);

        std::string name;
        std::vector<std::shared_ptr<Segment>> segments;
        std::string totalText;
        int ledCount = 0;
        int index = 0;
        int brightness = 0;
    };

    // A line of a configuration file that was not applied, and why.
    struct RefusedLine {
        int lineNumber = 0; // counted from 1 among the file's non-empty lines
        std::string line;
        std::string reason;
    };

    explicit ConfigParamControl(std::shared_ptr<ZoFactorySettings> factorySettings);
    ~ConfigParamControl();
    ConfigParamControl(const ConfigParamControl&) = delete;
    ConfigParamControl& operator=(const ConfigParamControl&) = delete;

    // Per frame and rebuild.
    void update();
    // Runs the work the settings' callbacks handed over, then returns and clears the request.
    bool takeRebuildRequest();
    void reload();
    void recountOutputs();
    void updateBufferSize();
    void updateBufferSizeText();

    // Device and file operations.
    void loadFromDevice();
    void loadListOfParams();
    void loadListOfParamsAndLastConfig();
    void applyChanges();
    void openConfigFile();
    void loadConfigFile(const std::filesystem::path& path);
    void saveConfigFile();
    // saveConfigFile's work after the dialog: the extension made "fcfg", the file replaced
    // whole. Returns the path written, empty when the write failed.
    std::filesystem::path saveConfigFileTo(const std::filesystem::path& path);

    // Brightness.
    static int percentToByte(double percent);
    static double byteToPercent(int byte);
    bool isBrightnessOverloaded();
    void limitBrightness();

    // Outputs and segments.
    void updateSegmentRange(std::shared_ptr<Segment>& segment, std::shared_ptr<Output>& output, int& editedValue);
    void addSegment(int output);
    void removeLastSegment(int output);
    void addOutput();
    void removeLastOutput();

    // The lines of a configuration file that may go to the settings, as "name:value" lines:
    // names the settings hold, one name and one value, a value free of control characters,
    // a number where the device reported one, a name of at most 32 characters. Every other
    // two-piece line with a known name lands in refused.
    static std::string filterConfigText(ZoFactorySettings& settings, const std::string& text,
                                        std::vector<RefusedLine>* refused);

    std::shared_ptr<ZoFactorySettings> factorySettings;
    std::vector<std::shared_ptr<Output>> outputs;
    std::string deviceName;
    std::string configFileText = "Config file:    N/A";
    int bufferSize = -1;
    std::string bufferSizeText;
    int abSplitPoint = 0;
    int abType = 0;
    int ledStripType = 0;
    std::string outputConfigTemplate;
    double brightness = 0;
    int fullBrightnessLedLimit = 150;
    bool showAdvanced = false;
    bool lastShowAdvanced = false;
    std::string listingText;
    std::shared_ptr<ConfigMessageQueue> messageQueue;
    std::atomic<bool> rebuildRequested{false};
    bool recountRequested = false;
    std::string pendingConfigText;
    // The parameter set the fields were last read from.
    int reloadedGeneration = -1;

private:
    // Applies a configuration file's text to the settings and reports every refused line.
    void applyConfigText(const std::string& text);
    // A callback for the settings that hands work to the main thread while the model lives.
    std::function<void()> onMainThread(std::function<void(ConfigParamControl&)> work);
    void runMainThreadWork();
    // The end of a load: the fields are read again unless they were read from its parameters
    // already (the frame sees a new set as soon as it is stored, before this callback comes);
    // a second read would put back the stored values over edits made in between.
    std::function<void()> rebuildAfterLoad();

    std::mutex mWorkMutex;
    std::vector<std::function<void(ConfigParamControl&)>> mMainThreadWork;
};

} // namespace gm
