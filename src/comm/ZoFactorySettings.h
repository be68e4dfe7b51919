#pragma once
// The factory settings of a ZO-family device: a flat set of named parameters held as text,
// as the device reports them (loadedParams) and as the configurator edits them
// (currentParams), with their canonical text forms, typed accessors, the configuration file's
// line form, the product-date and run-time texts, and the protocol's command words. The
// transport is the subclasses' (over USB, or through a radio remote).
//
// Numbers are read forgivingly: a text containing "0x" is hexadecimal, anything else decimal,
// and what is no number reads as -1. Nothing here throws for bad data.
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace gm {

class ConfigMessageQueue;
class ZoMainVariables;

class ZoFactorySettings {
public:
    using ParamMap = std::map<std::string, std::string>;

    explicit ZoFactorySettings(std::shared_ptr<ZoMainVariables> mainVariables);
    virtual ~ZoFactorySettings();
    ZoFactorySettings(const ZoFactorySettings&) = delete;
    ZoFactorySettings& operator=(const ZoFactorySettings&) = delete;

    virtual void loadParamList() = 0;
    virtual void loadParam(std::string name) = 0;
    virtual void loadConfiguration(std::function<void()> finished) = 0;
    virtual void applyChanges(std::function<void()> finished) = 0;
    virtual bool isUsb() { return false; }
    virtual bool isRemote() { return false; }
    // Whether the device reported the full parameter set (the older one lacks some names).
    virtual bool hasRequiredParams() { return true; }
    virtual void writeProductDate(int year, int month, int day) = 0;

    // Command words of the settings protocol, sent as they are over USB and wrapped in "dcmd"
    // through a remote.
    static std::string readCommand(const std::string& name) { return "cr " + name; }
    static std::string writeCommand(const std::string& name, const std::string& value)
    {
        return "cw " + name + "=" + value;
    }
    static constexpr const char* saveCommand = "csf";
    static constexpr const char* reloadCommand = "cu";
    static constexpr const char* runTimeCommand = "trt";
    static constexpr const char* productDateCommand = "trp";
    static constexpr const char* formatConfigCommand = "fc0";
    static constexpr const char* loadListCommand = "clf";
    static constexpr const char* loadListDefaultCommand = "cld";
    static constexpr const char* paramsCommand = "cp";
    static constexpr const char* productDateUnlockCommand = "tst";

    static std::string makeOutputKey(int output, const std::string& field);
    static std::string makeSegmentKey(int output, const std::string& field, int segment);
    // "0x" anywhere: unsigned base 16, 32 bits taken as signed; else signed base 10; -1 when
    // the text does not start with a number.
    static int parseIntValue(const std::string& text);
    // "0x" + eight upper-case hexadecimal digits of the 32-bit pattern.
    static std::string hexText(int value);
    static std::string toHexText(const std::string& text);
    static std::string formatFloatText(const std::string& text);
    // Rounded to tenths, halves away from zero, in single precision.
    static std::string formatFloatTenths(const std::string& text);

    // Map access.
    std::string getParam(const std::string& name, bool current);
    int getIntParam(const std::string& name, bool current);
    int getLow16(const std::string& name, bool current);
    int getHigh16(const std::string& name, bool current);
    int getParamByte(const std::string& name, int byte, bool current);
    // The value's 32 bits as four characters, most significant first.
    std::string getParamBytes(const std::string& name, bool current);
    bool hasParam(const std::string& name);
    // Editing never adds a parameter: names that are not in currentParams are ignored.
    void setParam(const std::string& name, const std::string& value);
    void setIntParam(const std::string& name, int value);
    void setHexParam(const std::string& name, int value);
    // These keep the other bits and do nothing while the value reads as -1.
    void setLow16(const std::string& name, int value);
    void setHigh16(const std::string& name, int value);
    void setParamByte(const std::string& name, int byte, int value);
    void setLoadedParam(const std::string& name, const std::string& value);
    void setLoadedParam(const std::pair<std::string, std::string>& param);
    void setParams(const std::vector<std::pair<std::string, std::string>>& params);
    void clearParams();
    void discardChanges();
    ParamMap getChanges();
    void normalizeParams(ParamMap& params);

    // The known parameters.
    std::string getUserString(bool current);
    void setUserString(const std::string& text);
    float getVmin(bool current);
    float getVmax(bool current);
    int getBufferSize(bool current);
    int getBrightnessConfig(bool current);
    void setBrightnessConfig(int value);
    int getOutputCount();
    int getOutputSize(int output);
    void setOutputSize(int output, int value);
    int getStripType(int output);
    void setStripType(int output, int type);
    int getOutputConfig(int output);
    void setOutputConfig(int output, int value);
    int getSegmentCount(int output);
    int getSegmentLedCount(int output, int segment);
    void setSegmentLedCount(int output, int segment, int value);
    int getSegmentFirstLed(int output, int segment);
    void setSegmentFirstLed(int output, int segment, int value);
    int getSegmentLastLed(int output, int segment);
    void setSegmentLastLed(int output, int segment, int value);
    bool isValid(bool needBufferSize);

    // The configuration file's text: "name:value\n" for every current parameter, by name.
    std::string saveToText();
    // Lines of exactly one name and one value; only names already present are taken.
    void loadFromText(const std::string& text);

    std::string parseProductDateCommand(int year, int month, int day);
    void parseProductDate(const std::string& text);
    void parseRunTime(const std::string& text);

    std::shared_ptr<ConfigMessageQueue> messageQueue;
    std::shared_ptr<ZoMainVariables> mainVariables;
    // Copies: the device's reply thread writes these texts while the window draws them.
    std::string getRunTimeText() const;
    std::string getProductDateText() const;
    bool isProductDateNotSet() const { return productDateNotSet.load(); }
    // Guarded by mParamsMutex: the device's reply thread fills them while the configurator
    // reads them on the main thread.
    ParamMap loadedParams;
    ParamMap currentParams;
    // Written on the device's reply thread, read on others.
    std::atomic<bool> configLoadedInDevice{false};
    std::atomic<bool> paramsLoaded{false};
    // Counts finished loads, so that a reader can tell whether it has seen the current set.
    std::atomic<int> paramsGeneration{0};

protected:
    std::recursive_mutex mParamsMutex;
    void setText(std::string& field, const std::string& text);
    mutable std::mutex mTextMutex;
    std::string runTimeText = "Run time: ";
    std::string productDateText = "Product date:";
    std::atomic<bool> productDateNotSet{false};
};

} // namespace gm
