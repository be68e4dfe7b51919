/*
 * Holds the editable copy of the device's configuration and keeps it in step with
 * ZoFactorySettings. Data goes round in a loop: reload() copies the settings into the fields, the
 * pages edit the fields, and update() writes back whatever differs. Methods that add or remove
 * ranges or outputs write to the settings directly and set rebuildRequested, so reload() has to
 * run before the next update(), which would otherwise write the old records back. Completions from
 * the device's thread are queued through onMainThread and run in update() or takeRebuildRequest().
 * Configuration files pass through filterConfigText before they reach the settings.
 */
#include "config/ConfigParamControl.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

#include "comm/ZoFactorySettings.h"
#include "core/ConfigMessageQueue.h"
#include "core/Developer.h"
#include "core/TextUtils.h"
#include "platform/Dialogs.h"
#include "platform/Files.h"
#include "platform/Log.h"

namespace gm {

// The file applied last, kept outside the model so that it outlives it. loadConfigFile sets it,
// loadFromDevice clears it, and loadListOfParamsAndLastConfig applies it again.
std::filesystem::path currentConfigPath;

namespace {

// An output holds at most this many LEDs.
constexpr int maxOutputLeds = 600;
constexpr int maxUserStringChars = 32;

// Both ends belong to the range and it may run either way: 0 to 99 and 99 to 0 are each 100 LEDs.
int segmentLength(const ConfigParamControl::Segment& segment)
{
    return std::abs(segment.end - segment.start) + 1;
}

int segmentSum(const ConfigParamControl::Output& output)
{
    int sum = 0;
    for (const auto& segment : output.segments)
        sum += segment->ledCount;
    return sum;
}

bool isDigits(const std::string& text, size_t from, bool hex)
{
    // With nothing left to check the answer is no, so an empty text or a lone sign does not count
    // as a number.
    if (from >= text.size())
        return false;
    for (size_t i = from; i < text.size(); ++i) {
        // The character functions are undefined for negative values, which a plain char holds for
        // bytes from 0x80 where char is signed.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (!(hex ? std::isxdigit(c) : std::isdigit(c)))
            return false;
    }
    return true;
}

// A whole number as the device writes one: decimal within int, or "0x" and up to 8 hex digits.
bool isIntegerText(const std::string& text)
{
    // The ten characters are "0x" plus eight digits. A bare "0x" is too short for this branch and
    // fails below at the "x".
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        return text.size() <= 10 && isDigits(text, 2, true);
    const size_t from = !text.empty() && text[0] == '-' ? 1 : 0;
    if (!isDigits(text, from, false))
        return false;
    int value = 0;
    // from_chars also reports overflow: 2147483647 passes and 2147483648 does not. Checking digits
    // alone would let both through.
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

// Digits with an optional sign and an optional fraction.
bool isDecimalText(const std::string& text)
{
    size_t from = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    const size_t dot = text.find('.', from);
    if (dot == std::string::npos)
        return isDigits(text, from, false);
    // One side of the dot may be empty, but not both: "5." and ".5" pass, "." fails. A second dot
    // lands in the fraction and fails there as a non-digit.
    const std::string whole = text.substr(from, dot - from), fraction = text.substr(dot + 1);
    return (whole.empty() || isDigits(whole, 0, false)) && (fraction.empty() || isDigits(fraction, 0, false))
           && !(whole.empty() && fraction.empty());
}

bool hasControlChar(const std::string& text)
{
    return std::any_of(text.begin(), text.end(), [](char c) {
        // Without the conversion, a signed char would make bytes from 0x80 negative and so below
        // 0x20, and accented letters would count as control characters.
        const unsigned char u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7f;
    });
}

// Characters as the device's name is shown: every byte of 0x80 or above begins one character
// together with the continuation bytes after it, even where the text is no valid UTF-8.
size_t characterCount(const std::string& text)
{
    size_t count = 0;
    for (size_t i = 0; i < text.size(); ++count) {
        const bool multiByte = static_cast<unsigned char>(text[i]) >= 0x80;
        ++i;
        while (multiByte && i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
            ++i;
    }
    return count;
}

// Each character of separators splits on its own, and runs of them yield no empty pieces. A
// Windows line ending therefore separates two lines just once, and "a::b" gives "a" and "b".
std::vector<std::string> splitDroppingEmpty(const std::string& text, const char* separators)
{
    std::vector<std::string> pieces;
    size_t begin = 0;
    while (begin <= text.size()) {
        const size_t end = text.find_first_of(separators, begin);
        const size_t stop = end == std::string::npos ? text.size() : end;
        if (stop > begin)
            pieces.push_back(text.substr(begin, stop - begin));
        if (end == std::string::npos)
            break;
        begin = end + 1;
    }
    return pieces;
}

// A file's line as the status line may show it: printable ASCII, cut short.
std::string shownLine(const std::string& line)
{
    constexpr size_t maxShown = 40;
    std::string shown;
    for (char c : line) {
        const unsigned char u = static_cast<unsigned char>(c);
        shown += (u < 0x20 || u >= 0x7f) ? '?' : c;
        if (shown.size() == maxShown) {
            shown += "...";
            break;
        }
    }
    return shown;
}

std::string fileNameText(const std::filesystem::path& path)
{
    return utils::pathToAscii(path.filename(), '_');
}

} // namespace

ConfigParamControl::Segment::Segment(int index, int ledCount, int start, int end)
    : ledCount(ledCount), start(start), end(end), index(index), countText(std::to_string(ledCount))
{
    // Both callbacks refer to this object by a plain pointer, so a Segment must stay at its
    // address and outlive their use. They only set the flag; the model's update() writes the ends
    // to the settings and requests the rebuild.
    swapCallback = [this] {
        std::swap(this->start, this->end);
        changed = true;
    };
    setResetCommponentsCallback = [this] { changed = true; };
}

ConfigParamControl::Output::Output(int index, int ledCount, int brightness)
    : name("Digital output " + std::to_string(index + 1)), totalText(std::to_string(ledCount)), ledCount(ledCount),
      index(index), brightness(brightness)
{
}

// The message queue is read through the member because the parameter has already been moved from.
// Members are initialised in order of declaration, so factorySettings must be declared before
// messageQueue.
ConfigParamControl::ConfigParamControl(std::shared_ptr<ZoFactorySettings> factorySettings)
    : factorySettings(std::move(factorySettings)), messageQueue(this->factorySettings->messageQueue)
{
}

ConfigParamControl::~ConfigParamControl() = default;

// The returned function may run on the device's thread: it only queues the work, and does nothing
// once the model is gone. The model must already be owned by a shared_ptr when this is called; in
// its constructor the weak reference would be empty and the work would be lost.
std::function<void()> ConfigParamControl::onMainThread(std::function<void(ConfigParamControl&)> work)
{
    std::weak_ptr<ConfigParamControl> weak = weak_from_this();
    return [weak, work = std::move(work)] {
        if (std::shared_ptr<ConfigParamControl> self = weak.lock()) {
            std::lock_guard<std::mutex> lock(self->mWorkMutex);
            self->mMainThreadWork.push_back(work);
        }
    };
}

void ConfigParamControl::runMainThreadWork()
{
    // The queue is emptied under the lock but run without it. An item may start another load, and
    // a completion that queues more work needs the same mutex.
    std::vector<std::function<void(ConfigParamControl&)>> work;
    {
        std::lock_guard<std::mutex> lock(mWorkMutex);
        work.swap(mMainThreadWork);
    }
    for (auto& item : work)
        item(*this);
}

// Finished loads are handled first, so the rebuild they ask for is reported by this very call. The
// exchange reads and clears the flag in one step, so a request is reported once.
bool ConfigParamControl::takeRebuildRequest()
{
    runMainThreadWork();
    return rebuildRequested.exchange(false);
}

void ConfigParamControl::update()
{
    listingText.clear();
    runMainThreadWork();
    ZoFactorySettings& settings = *factorySettings;
    if (!settings.paramsLoaded)
        return;
    // A load has just finished on the device's thread: until the fields are read from it,
    // writing them back would overwrite what the device sent with the previous values.
    if (settings.paramsGeneration != reloadedGeneration) {
        // Repeated on each update until reload() has taken over the new generation; no field is
        // written back before that.
        rebuildRequested = true;
        return;
    }

    if (settings.hasRequiredParams()) {
        if (showAdvanced != lastShowAdvanced) {
            rebuildRequested = true;
            lastShowAdvanced = showAdvanced;
        }
        // Set by the methods that add or remove ranges and outputs. The recount works on the
        // records in outputs, so it covers such a change only after reload() has read it.
        if (recountRequested) {
            recountOutputs();
            recountRequested = false;
        }
        if (deviceName != settings.getUserString(true))
            settings.setUserString(deviceName);
        // "ab-pos" packs two values: the AB type in the upper 16 bits and the split point, written
        // further down, in the lower 16.
        if (abType != settings.getHigh16("ab-pos", true))
            settings.setHigh16("ab-pos", abType);
        // Only the type of the first output is compared, but a change is written to all of them.
        if (ledStripType != settings.getLow16("ls0-tp", true)) {
            for (const auto& output : outputs)
                settings.setStripType(output->index, ledStripType);
        }

        for (const auto& output : outputs) {
            const int n = output->index;
            for (const auto& segment : output->segments) {
                const int i = segment->index;
                // Moving an end makes the count follow from the ends again, replacing a count
                // typed by hand. This runs before the count is compared, so the new count and the
                // output's total are still written in this pass.
                const auto recountSegment = [&] {
                    updateBufferSize();
                    segment->ledCount = segmentLength(*segment);
                    segment->countText = std::to_string(segment->ledCount);
                };
                if (segment->start != settings.getSegmentFirstLed(n, i)) {
                    settings.setSegmentFirstLed(n, i, segment->start);
                    recountSegment();
                }
                if (segment->end != settings.getSegmentLastLed(n, i)) {
                    settings.setSegmentLastLed(n, i, segment->end);
                    recountSegment();
                }
                if (segment->ledCount != settings.getSegmentLedCount(n, i)) {
                    settings.setSegmentLedCount(n, i, segment->ledCount);
                    output->ledCount = segmentSum(*output);
                    output->totalText = std::to_string(output->ledCount);
                }
                if (segment->changed) {
                    segment->changed = false;
                    rebuildRequested = true;
                }
            }
            // A changed LED total can require less light. limitBrightness only alters the
            // brightness field; the comparison after the loop writes it in this same pass.
            if (output->ledCount != settings.getOutputSize(n)) {
                settings.setOutputSize(n, output->ledCount);
                limitBrightness();
            }
            if (output->brightness != settings.getOutputConfig(n))
                settings.setOutputConfig(n, output->brightness);
        }

        // A new buffer size puts the split point back in the middle, whatever was chosen before:
        // 144 gives 72. It is written by the last comparison of this pass.
        if (bufferSize != settings.getBufferSize(true)) {
            settings.setIntParam("buf-sz", bufferSize);
            abSplitPoint = bufferSize / 2;
            updateBufferSizeText();
        }
        // The comparison is made in percent, as the fader shows it, since several percentages can
        // share one byte.
        if (brightness != byteToPercent(settings.getParamByte("brcfg", 0, true))) {
            const int value = percentToByte(brightness);
            settings.setBrightnessConfig(value);
            // The outputs' own config was compared in the loop above, so this value reaches it on
            // the next update if it still differs.
            for (const auto& output : outputs)
                output->brightness = value;
        }
        if (abSplitPoint != settings.getLow16("ab-pos", true))
            settings.setLow16("ab-pos", abSplitPoint);
    }

    // A device without the full parameter set has nothing to edit here but its listing.
    if (!(Developer::configShowParams && showAdvanced) && settings.hasRequiredParams())
        return;
    // One line per stored parameter, all taken at once: the device's thread may be reloading.
    const std::string stored = settings.saveToText();
    listingText = "Stored params: " + std::to_string(std::count(stored.begin(), stored.end(), '\n')) + "\n"
                  + "Changed params: " + std::to_string(settings.getChanges().size()) + "\n\n" + stored;
}

// The old records are dropped even if nothing is loaded. Controls made for them must be rebuilt
// afterwards, because they refer to members of those records.
void ConfigParamControl::reload()
{
    outputs.clear();
    ZoFactorySettings& settings = *factorySettings;
    if (!settings.paramsLoaded)
        return;
    // The generation is noted before the fields are read. If another load finishes in between, the
    // numbers differ at the next update, which then requests a fresh reload.
    reloadedGeneration = settings.paramsGeneration;
    deviceName = settings.getUserString(true);
    bufferSize = settings.getBufferSize(true);
    updateBufferSizeText();
    abSplitPoint = settings.getLow16("ab-pos", true);
    abType = settings.getHigh16("ab-pos", true);
    ledStripType = settings.getLow16("ls0-tp", true);
    // Kept as text so that addOutput can give a new output the same config as the first.
    outputConfigTemplate = settings.getParam("ls0-cfg", false);
    brightness = byteToPercent(settings.getParamByte("brcfg", 0, true));
    const int outputCount = settings.getOutputCount();
    for (int n = 0; n < outputCount; ++n) {
        // Every output starts from the config of output 0, so update() writes that value to an
        // output whose own differs.
        auto output = std::make_shared<Output>(n, settings.getOutputSize(n), settings.getOutputConfig(0));
        const int segmentCount = settings.getSegmentCount(n);
        for (int i = 0; i < segmentCount; ++i) {
            output->segments.push_back(std::make_shared<Segment>(i, settings.getSegmentLedCount(n, i),
                                                                 settings.getSegmentFirstLed(n, i),
                                                                 settings.getSegmentLastLed(n, i)));
        }
        outputs.push_back(std::move(output));
    }
}

// Derives the counts and totals from the range ends alone, which overrides counts typed by hand.
// The buffer size comes last and is also taken from the ends.
void ConfigParamControl::recountOutputs()
{
    if (outputs.empty()) {
        bufferSize = 0;
        return;
    }
    for (const auto& output : outputs) {
        for (const auto& segment : output->segments) {
            segment->ledCount = segmentLength(*segment);
            segment->countText = std::to_string(segment->ledCount);
        }
        output->ledCount = segmentSum(*output);
        output->totalText = std::to_string(output->ledCount);
    }
    updateBufferSize();
}

// The size is the highest LED position in use plus one, not a sum, since ranges may overlap.
// Ranges 0 to 143 and 199 to 100 need 200; without ranges the size is 0.
void ConfigParamControl::updateBufferSize()
{
    int size = 0;
    for (const auto& output : outputs) {
        for (const auto& segment : output->segments) {
            if (segment->start >= size)
                size = segment->start + 1;
            if (segment->end >= size)
                size = segment->end + 1;
        }
    }
    bufferSize = size;
}

void ConfigParamControl::updateBufferSizeText()
{
    bufferSizeText = "Buffer size:   " + std::to_string(bufferSize);
}

void ConfigParamControl::loadFromDevice()
{
    // Forgetting the file keeps loadListOfParamsAndLastConfig from putting it over the values the
    // device is about to send.
    currentConfigPath.clear();
    loadListOfParams();
}

void ConfigParamControl::loadListOfParams()
{
    LW_LOG_I("Load list of params");
    factorySettings->loadConfiguration(rebuildAfterLoad());
}

// update() may already have noticed the new generation and had it reloaded before this work runs.
// Only a load that failed, or one whose values have not been read, still needs a rebuild.
std::function<void()> ConfigParamControl::rebuildAfterLoad()
{
    return onMainThread([](ConfigParamControl& model) {
        const ZoFactorySettings& settings = *model.factorySettings;
        if (!settings.paramsLoaded || settings.paramsGeneration != model.reloadedGeneration)
            model.rebuildRequested = true;
    });
}

void ConfigParamControl::loadListOfParamsAndLastConfig()
{
    LW_LOG_I("Load list of params");
    factorySettings->loadConfiguration(onMainThread([](ConfigParamControl& model) {
        // After a failed load the file would only start another one.
        if (!currentConfigPath.empty() && model.factorySettings->paramsLoaded)
            model.loadConfigFile(currentConfigPath);
        model.rebuildRequested = true;
    }));
}

void ConfigParamControl::applyChanges()
{
    factorySettings->applyChanges(rebuildAfterLoad());
}

void ConfigParamControl::openConfigFile()
{
    loadConfigFile(platform::Dialogs::getOpenFilePath(lastConfigPath, {"fcfg"}));
}

void ConfigParamControl::loadConfigFile(const std::filesystem::path& path)
{
    // Cleared first, so a path turned down below leaves no text from an earlier file waiting. The
    // error_code form of exists reports a failed lookup as false instead of throwing.
    pendingConfigText.clear();
    std::error_code error;
    if (path.empty() || !path.has_extension() || !std::filesystem::exists(path, error))
        return;
    currentConfigPath = path;
    lastConfigPath = path;
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        // Kept in a member because, with nothing loaded yet, the text has to wait until the
        // device's parameters have arrived. The path has been remembered by now even if the file
        // turns out empty or unreadable.
        pendingConfigText = text.str();
    }
    if (pendingConfigText.empty())
        return;
    // The filter judges lines by the parameters the device reported, so those must be present
    // before the file is applied.
    if (factorySettings->paramsLoaded) {
        applyConfigText(pendingConfigText);
        messageQueue->push(fileNameText(path) + " loaded", false, ConfigMessageQueue::info);
        rebuildRequested = true;
        return;
    }
    factorySettings->loadConfiguration(onMainThread([](ConfigParamControl& model) {
        // A load that failed leaves nothing to apply the file to.
        if (!model.factorySettings->paramsLoaded)
            return;
        model.messageQueue->push("fcfg file loaded", false, ConfigMessageQueue::info);
        model.applyConfigText(model.pendingConfigText);
        model.rebuildRequested = true;
    }));
}

// One bad value does not stop the file: the accepted lines are applied together, then each refused
// one is reported as an error.
void ConfigParamControl::applyConfigText(const std::string& text)
{
    std::vector<RefusedLine> refused;
    const std::string accepted = filterConfigText(*factorySettings, text, &refused);
    factorySettings->loadFromText(accepted);
    for (const RefusedLine& line : refused) {
        messageQueue->push("Line " + std::to_string(line.lineNumber) + " refused (" + line.reason
                               + "): " + shownLine(line.line),
                           false, ConfigMessageQueue::error);
    }
}

// Lines that are not exactly one name and one value, or whose name the settings do not have, are
// skipped without a report. A value containing a colon makes three pieces and is skipped too. Only
// a known parameter with an unsuitable value ends up in refused, which may be null.
std::string ConfigParamControl::filterConfigText(ZoFactorySettings& settings, const std::string& text,
                                                 std::vector<RefusedLine>* refused)
{
    std::string accepted;
    const std::vector<std::string> lines = splitDroppingEmpty(text, "\r\n");
    for (size_t number = 0; number < lines.size(); ++number) {
        const std::string& line = lines[number];
        const std::vector<std::string> pieces = splitDroppingEmpty(line, ":");
        if (pieces.size() != 2 || !settings.hasParam(pieces[0]))
            continue;
        const std::string& name = pieces[0];
        const std::string& value = pieces[1];
        std::string reason;
        if (hasControlChar(value)) {
            reason = "control character";
        } else if (name == "ustr") {
            if (characterCount(value) > maxUserStringChars)
                reason = "name longer than " + std::to_string(maxUserStringChars) + " characters";
        } else {
            // The device's own value tells what kind of number it takes; the voltages are
            // fractions even where the device reported a whole one.
            const std::string reported = settings.getParam(name, false);
            const bool fraction = name == "voff" || name == "vmin" || name == "vmax" || name == "vlow";
            // A parameter reported as "12" or "0x0C" takes decimal or hex whole numbers but not
            // "1.5"; one reported as "1.5" takes either "2" or "2.5". If the reported value is no
            // number, any text without control characters is accepted.
            if (!fraction && isIntegerText(reported)) {
                if (!isIntegerText(value))
                    reason = "not a whole number";
            } else if (fraction || isDecimalText(reported)) {
                if (!isDecimalText(value))
                    reason = "not a number";
            }
        }
        if (reason.empty()) {
            accepted += name + ":" + value + "\n";
        } else if (refused) {
            refused->push_back({static_cast<int>(number) + 1, line, reason});
        }
    }
    return accepted;
}

void ConfigParamControl::saveConfigFile()
{
    const std::filesystem::path path = platform::Dialogs::getSaveFilePath(lastConfigPath, {"fcfg"});
    if (path.empty())
        return;
    saveConfigFileTo(path);
}

// Another extension is replaced, so "strip.txt" is saved as "strip.fcfg". What is saved comes from
// the settings, not from the model's fields. The return value is the path actually written, or an
// empty path on failure.
std::filesystem::path ConfigParamControl::saveConfigFileTo(const std::filesystem::path& chosen)
{
    std::filesystem::path path = chosen;
    if (path.extension() != ".fcfg")
        path.replace_extension("fcfg");
    std::string error;
    if (!platform::replaceFile(path, factorySettings->saveToText(), &error)) {
        LW_LOG_W("Configuration not saved to " << path.string() << ": " << error);
        messageQueue->push(fileNameText(path) + " not saved: " + error, false, ConfigMessageQueue::error);
        return {};
    }
    messageQueue->push(fileNameText(path) + " saved", false, ConfigMessageQueue::info);
    return path;
}

// Follows a 2.2 power curve. For 50 it gives about 55.5, rounded up to 56, which byteToPercent
// turns into 50.2 and floors back to 50. Rounding up also keeps a tiny positive percentage from
// becoming 0. The negated test sends NaN to 0 as well.
int ConfigParamControl::percentToByte(double percent)
{
    // A power of a negative base has no real value.
    if (!(percent > 0))
        return 0;
    return static_cast<int>(std::ceil(std::pow(percent / 100.0, 2.2) * 255.0));
}

// The exponent is 1 / 2.2, the inverse of the curve in percentToByte.
double ConfigParamControl::byteToPercent(int byte)
{
    return std::floor(std::pow(byte / 255.0, 0.45454545454545453) * 100.0);
}

// Depends only on the LED total of all outputs, so the warning stays on after the brightness has
// been lowered.
bool ConfigParamControl::isBrightnessOverloaded()
{
    int total = 0;
    for (const auto& output : outputs)
        total += output->ledCount;
    return total > fullBrightnessLedLimit;
}

void ConfigParamControl::limitBrightness()
{
    int total = 0;
    for (const auto& output : outputs)
        total += output->ledCount;
    if (total <= fullBrightnessLedLimit)
        return;
    // The byte shrinks in proportion to the LEDs above the limit. With twice the limit it is
    // floor(127.5) = 127, which byteToPercent turns into 72 percent. A brightness already below
    // that is left alone.
    const int safeByte = static_cast<int>(
        std::floor(static_cast<float>(fullBrightnessLedLimit) / static_cast<float>(total) * 255.0f));
    const double limit = byteToPercent(safeByte);
    if (brightness > limit)
        brightness = limit;
}

// Called after an end was edited, with editedValue referring to that end. If the output would
// exceed its limit, the edited end stays and the opposite one moves, so that the range gets
// exactly the LEDs the others leave.
void ConfigParamControl::updateSegmentRange(std::shared_ptr<Segment>& segment, std::shared_ptr<Output>& output,
                                            int& editedValue)
{
    const int others = segmentSum(*output) - segment->ledCount;
    const int total = others + segmentLength(*segment);
    if (total > maxOutputLeds) {
        const bool backwards = segment->end < segment->start;
        int& high = backwards ? segment->start : segment->end;
        int& low = backwards ? segment->end : segment->start;
        if (editedValue == high) {
            if (editedValue > maxOutputLeds) {
                high = maxOutputLeds;
                editedValue = maxOutputLeds;
            }
            // With 100 LEDs in other ranges and the high end set to 599, low becomes 100 + 599 -
            // 599 = 100: 500 LEDs, or 600 in all.
            low = others + editedValue - (maxOutputLeds - 1);
        } else if (editedValue == low) {
            // The same the other way round: with 100 LEDs elsewhere and the low end set to 50,
            // high becomes 549, again 500 LEDs.
            high = editedValue - others + (maxOutputLeds - 1);
        }
        segment->ledCount = maxOutputLeds - others;
    }
    // Runs even when nothing was corrected, because the edit may have turned the range round and
    // the page must then relabel its fields.
    segment->setResetCommponentsCallback();
}

void ConfigParamControl::addSegment(int outputNumber)
{
    // at() throws for a number that is not in outputs.
    const std::shared_ptr<Output>& output = outputs.at(static_cast<size_t>(outputNumber));
    if (output->segments.empty())
        return;
    const int total = segmentSum(*output);
    if (total == maxOutputLeds)
        return;
    const Segment& last = *output->segments.back();
    const int count = last.ledCount;
    const int i = last.index + 1;
    // The new range copies the last one's count as far as the limit allows. A single range of 400
    // leaves an excess of 200, so the new one gets 200 LEDs, from 0 to 199.
    const int excess = std::max(0, total + count - maxOutputLeds);
    ZoFactorySettings& settings = *factorySettings;
    settings.setSegmentFirstLed(outputNumber, i, 0);
    settings.setSegmentLastLed(outputNumber, i, count - excess - 1);
    settings.setSegmentLedCount(outputNumber, i, count - excess);
    rebuildRequested = true;
    recountRequested = true;
}

void ConfigParamControl::removeLastSegment(int outputNumber)
{
    const std::shared_ptr<Output>& output = outputs.at(static_cast<size_t>(outputNumber));
    if (!output->segments.empty()) {
        // Only the settings are cleared, and the record stays in outputs until reload(). An
        // update() before that would see a difference and write the old ends back.
        const int i = output->segments.back()->index;
        ZoFactorySettings& settings = *factorySettings;
        settings.setSegmentFirstLed(outputNumber, i, 0);
        settings.setSegmentLastLed(outputNumber, i, 0);
        settings.setSegmentLedCount(outputNumber, i, 0);
    }
    rebuildRequested = true;
    recountRequested = true;
}

void ConfigParamControl::addOutput()
{
    // Works only from exactly one output, whose index, strip type and config serve as the pattern
    // for the second.
    if (outputs.size() != 1)
        return;
    const int n = outputs.front()->index + 1;
    ZoFactorySettings& settings = *factorySettings;
    settings.setStripType(n, ledStripType);
    settings.setParam(ZoFactorySettings::makeOutputKey(n, "cfg"), outputConfigTemplate);
    // The new output begins with one range over the whole buffer: a size of 144 gives LEDs 0 to
    // 143.
    settings.setOutputSize(n, bufferSize);
    settings.setSegmentFirstLed(n, 0, 0);
    settings.setSegmentLastLed(n, 0, bufferSize - 1);
    settings.setSegmentLedCount(n, 0, bufferSize);
    rebuildRequested = true;
    recountRequested = true;
}

void ConfigParamControl::removeLastOutput()
{
    if (outputs.empty())
        return;
    const Output& output = *outputs.back();
    const int n = output.index;
    ZoFactorySettings& settings = *factorySettings;
    // Each range is zeroed on its own before the output's type, config and size, so the settings
    // keep no ends or counts of the removed output.
    for (const auto& segment : output.segments) {
        settings.setSegmentFirstLed(n, segment->index, 0);
        settings.setSegmentLastLed(n, segment->index, 0);
        settings.setSegmentLedCount(n, segment->index, 0);
    }
    settings.setParam(ZoFactorySettings::makeOutputKey(n, "tp"), "0x00000000");
    settings.setParam(ZoFactorySettings::makeOutputKey(n, "cfg"), "0x00000000");
    settings.setOutputSize(n, 0);
    rebuildRequested = true;
    recountRequested = true;
}

} // namespace gm
