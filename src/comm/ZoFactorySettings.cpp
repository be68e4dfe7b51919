/*
 * Keeps a device's settings as text under parameter names, in two maps: the values as loaded and
 * the values as edited. setParams fills both and brings them to one spelling, the typed getters
 * and setters parse and rewrite single values, bytes or half words in the edited map, and
 * getChanges yields what differs from the loaded one. Both maps share one recursive mutex, because
 * setters that read, merge and write hold it while calling others that lock it again. An integer
 * that is absent or unreadable comes out as -1, which the packed-word setters take as a reason to
 * write nothing. Product date and run time are display texts under a mutex of their own.
 */
#include "comm/ZoFactorySettings.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "comm/ZoMainVariables.h"
#include "core/ConfigMessageQueue.h"
#include "core/TextUtils.h"
#include "platform/Log.h"

namespace gm {

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// The mark counts anywhere in the text, and only with a small x.
bool hasHexMark(const std::string& text)
{
    return text.find("0x") != std::string::npos;
}

std::string floatText(float value)
{
    return utils::toString(value);
}

} // namespace

ZoFactorySettings::ZoFactorySettings(std::shared_ptr<ZoMainVariables> mainVariables)
    : messageQueue(std::make_shared<ConfigMessageQueue>()), mainVariables(std::move(mainVariables))
{
}

ZoFactorySettings::~ZoFactorySettings() = default;

std::string ZoFactorySettings::makeOutputKey(int output, const std::string& field)
{
    return "ls" + std::to_string(output) + "-" + field;
}

// Output 1, field "vmn", segment 3 gives "ls1-vmn.3".
std::string ZoFactorySettings::makeSegmentKey(int output, const std::string& field, int segment)
{
    return makeOutputKey(output, field) + "." + std::to_string(segment);
}

// Marked text is read as a 32-bit word and then reinterpreted as signed, so "0x0000000A" gives 10
// and "0xFFFFFFFF" gives -1, the same result as for missing text. Callers cannot tell these two
// apart.
int ZoFactorySettings::parseIntValue(const std::string& text)
{
    if (hasHexMark(text))
        return int32_t(uint32_t(utils::safeStoul(text, 0xFFFFFFFFul, nullptr, 16)));
    return utils::safeStoi(text, -1);
}

// Works on the 32-bit pattern, so 255 becomes "0x000000FF" and -1 becomes "0xFFFFFFFF". The ten
// characters and the terminator fit the buffer.
std::string ZoFactorySettings::hexText(int value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", unsigned(uint32_t(value)));
    return text;
}

// Text that already carries the mark passes through untouched, whatever its digit count or letter
// case; a decimal "16" becomes "0x00000010".
std::string ZoFactorySettings::toHexText(const std::string& text)
{
    if (hasHexMark(text))
        return text;
    return hexText(int32_t(uint32_t(utils::safeStoul(text, 0, nullptr, 10))));
}

std::string ZoFactorySettings::formatFloatText(const std::string& text)
{
    return floatText(utils::safeStof(text, 0.0f));
}

// Rounds to one decimal, halves away from zero: "3.14" becomes 31.4, then about 31.9, is cut to 31
// and ends as 3.1.
std::string ZoFactorySettings::formatFloatTenths(const std::string& text)
{
    // volatile makes every step store a real float, so extra precision cannot change the rounding.
    volatile float value = utils::safeStof(text, 0.0f) * 10.0f;
    // The addend is the float just below 0.5. With 0.5 itself, an input of 0.49999997 would sum to
    // 1.0 and be rounded up; copysign makes negative values round the same way.
    value = value + std::copysign(0.49999997f, value);
    value = std::trunc(value);
    return floatText(value / 10.0f);
}

// Returns a copy, so the caller may use it after the lock is released; an unknown name gives an
// empty string.
std::string ZoFactorySettings::getParam(const std::string& name, bool current)
{
    Lock lock(mParamsMutex);
    const ParamMap& params = current ? currentParams : loadedParams;
    const auto found = params.find(name);
    return found == params.end() ? std::string() : found->second;
}

int ZoFactorySettings::getIntParam(const std::string& name, bool current)
{
    return parseIntValue(getParam(name, current));
}

// The result is 0 to 65535, or -1 when the whole word is -1.
int ZoFactorySettings::getLow16(const std::string& name, bool current)
{
    const int value = getIntParam(name, current);
    return value == -1 ? -1 : int(uint32_t(value) & 0xFFFFu);
}

int ZoFactorySettings::getHigh16(const std::string& name, bool current)
{
    const int value = getIntParam(name, current);
    return value == -1 ? -1 : int((uint32_t(value) >> 16) & 0xFFFFu);
}

// Byte 0 is the lowest. Unlike the half-word getters it answers 0, not -1, for an absent word or a
// byte index outside 0 to 3.
int ZoFactorySettings::getParamByte(const std::string& name, int byte, bool current)
{
    const int value = getIntParam(name, current);
    if (value == -1 || byte < 0 || byte > 3)
        return 0;
    return int((uint32_t(value) >> (8 * byte)) & 0xFFu);
}

// Highest byte first, the reverse of getParamByte's numbering: 0x41424344 gives "ABCD". The string
// always holds four bytes, which are zeros when the value is missing, so it must be handled by
// length and not as a C string.
std::string ZoFactorySettings::getParamBytes(const std::string& name, bool current)
{
    const std::string text = getParam(name, current);
    const uint32_t value = uint32_t(utils::safeStoul(text, 0, nullptr, hasHexMark(text) ? 16 : 10));
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[size_t(i)] = char((value >> (8 * (3 - i))) & 0xFFu);
    return bytes;
}

bool ZoFactorySettings::hasParam(const std::string& name)
{
    Lock lock(mParamsMutex);
    return loadedParams.count(name) != 0;
}

// Changes only names that are already in the edited map; an unknown name is dropped, so the
// setters built on this cannot add a parameter the device did not report.
void ZoFactorySettings::setParam(const std::string& name, const std::string& value)
{
    Lock lock(mParamsMutex);
    const auto found = currentParams.find(name);
    if (found != currentParams.end())
        found->second = value;
}

void ZoFactorySettings::setIntParam(const std::string& name, int value)
{
    setParam(name, std::to_string(value));
}

void ZoFactorySettings::setHexParam(const std::string& name, int value)
{
    setParam(name, hexText(value));
}

// The lock spans reading and writing, otherwise another thread's change to the upper half could be
// lost in between. With 0x00020005 stored, setting 7 writes "0x00020007".
void ZoFactorySettings::setLow16(const std::string& name, int value)
{
    Lock lock(mParamsMutex);
    const int old = getIntParam(name, true);
    if (old == -1)
        return;
    setHexParam(name, int32_t((uint32_t(old) & 0xFFFF0000u) | (uint32_t(value) & 0xFFFFu)));
}

void ZoFactorySettings::setHigh16(const std::string& name, int value)
{
    Lock lock(mParamsMutex);
    const int old = getIntParam(name, true);
    if (old == -1)
        return;
    setHexParam(name, int32_t((uint32_t(old) & 0xFFFFu) | ((uint32_t(value) & 0xFFFFu) << 16)));
}

// Clears the addressed byte and puts in the low eight bits of value: byte 1 set to 0x64 in
// 0x000000C8 gives 0x000064C8.
void ZoFactorySettings::setParamByte(const std::string& name, int byte, int value)
{
    Lock lock(mParamsMutex);
    const int old = getIntParam(name, true);
    if (old == -1 || byte < 0 || byte > 3)
        return;
    const int shift = 8 * byte;
    const uint32_t merged = (uint32_t(old) & ~(0xFFu << shift)) | ((uint32_t(value) & 0xFFu) << shift);
    setHexParam(name, int32_t(merged));
}

// Pairs with an empty name or value are skipped, so such a parameter counts as absent.
void ZoFactorySettings::setLoadedParam(const std::string& name, const std::string& value)
{
    if (name.empty() || value.empty())
        return;
    Lock lock(mParamsMutex);
    // emplace keeps an existing entry as it is.
    loadedParams.emplace(name, value);
    currentParams.emplace(name, value);
}

void ZoFactorySettings::setLoadedParam(const std::pair<std::string, std::string>& param)
{
    setLoadedParam(param.first, param.second);
}

// The first value of a repeated name wins, and that includes values from an earlier load:
// clearParams has to come first if a reload is to replace them. Edits made so far are overwritten
// by the loaded values.
void ZoFactorySettings::setParams(const std::vector<std::pair<std::string, std::string>>& params)
{
    {
        Lock lock(mParamsMutex);
        for (const auto& param : params)
            setLoadedParam(param);
        normalizeParams(loadedParams);
        currentParams = loadedParams;
    }
    // Generation and flag change only after both maps are complete and the lock is released.
    ++paramsGeneration;
    paramsLoaded = true;
}

void ZoFactorySettings::clearParams()
{
    // The flag drops before the maps are emptied, the mirror image of the order in setParams.
    paramsLoaded = false;
    Lock lock(mParamsMutex);
    loadedParams.clear();
    currentParams.clear();
}

// Normalises again because setLoadedParam alone stores values as they came; values already in
// normal form stay the same.
void ZoFactorySettings::discardChanges()
{
    Lock lock(mParamsMutex);
    normalizeParams(loadedParams);
    currentParams = loadedParams;
}

// Compares text, not numbers, which is why both maps need the same spelling: "10" against
// "0x0000000A" would count as a change. A value set back to its loaded text is no longer listed.
ZoFactorySettings::ParamMap ZoFactorySettings::getChanges()
{
    Lock lock(mParamsMutex);
    ParamMap changes;
    for (const auto& [name, value] : loadedParams) {
        const auto current = currentParams.find(name);
        if (current != currentParams.end() && current->second != value)
            changes[name] = current->second;
    }
    return changes;
}

// Rewrites the given map in place in one of two spellings, chosen by hasRequiredParams. Names
// missing from the map are not added.
void ZoFactorySettings::normalizeParams(ParamMap& params)
{
    Lock lock(mParamsMutex);
    auto toDecimal = [&params](const std::string& name) {
        const auto found = params.find(name);
        if (found != params.end())
            found->second = std::to_string(parseIntValue(found->second));
    };
    auto toFloat = [&params](const std::string& name, std::string (*format)(const std::string&)) {
        const auto found = params.find(name);
        if (found != params.end())
            found->second = format(found->second);
    };
    // In this spelling the listed integers become decimal, with "-1" for unreadable ones, and
    // names not listed keep their reported text.
    if (hasRequiredParams()) {
        toDecimal("buf-sz");
        toDecimal("pfwv");
        for (const char* name : {"vlow", "vmax", "vmin", "voff"})
            toFloat(name, formatFloatText);
        for (int output = 0; output < 2; ++output) {
            toDecimal(makeOutputKey(output, "sz"));
            for (int segment = 0; segment < 16; ++segment)
                for (const char* field : {"vmn", "vmf", "vmt"})
                    toDecimal(makeSegmentKey(output, field, segment));
        }
        return;
    }
    // In the other spelling everything is hexadecimal except these names. The user string must be
    // among them, since toHexText would turn it into a number.
    static const char* const keptAsReported[] = {"ustr", "pfwv", "tmax", "voff", "vmin", "vmax", "vlow"};
    for (auto& [name, value] : params) {
        bool kept = false;
        for (const char* k : keptAsReported)
            kept = kept || name == k;
        if (!kept)
            value = toHexText(value);
    }
    // The four voltages skipped above are rounded to tenths here.
    for (const char* name : {"voff", "vmin", "vmax", "vlow"})
        toFloat(name, formatFloatTenths);
}

// Each UTF-8 character outside ASCII becomes a single question mark: the lead byte writes it and
// the loop swallows the continuation bytes (10xxxxxx), so a two-byte letter does not yield two
// marks.
std::string ZoFactorySettings::getUserString(bool current)
{
    const std::string value = getParam("ustr", current);
    std::string text;
    for (size_t i = 0; i < value.size();) {
        const unsigned char c = static_cast<unsigned char>(value[i]);
        if (c < 0x80) {
            text += char(c);
            ++i;
            continue;
        }
        text += '?';
        ++i;
        while (i < value.size() && (static_cast<unsigned char>(value[i]) & 0xC0) == 0x80)
            ++i;
    }
    return text;
}

void ZoFactorySettings::setUserString(const std::string& text)
{
    setParam("ustr", text);
}

float ZoFactorySettings::getVmin(bool current)
{
    return utils::safeStof(getParam("vmin", current), 0.0f);
}

float ZoFactorySettings::getVmax(bool current)
{
    return utils::safeStof(getParam("vmax", current), 0.0f);
}

int ZoFactorySettings::getBufferSize(bool current)
{
    return getIntParam("buf-sz", current);
}

int ZoFactorySettings::getBrightnessConfig(bool current)
{
    return getParamByte("brcfg", 0, current);
}

// Byte 1 follows at half the value, so 200 stores 0xC8 and 0x64. The outer lock keeps other
// threads from seeing one byte without the other.
void ZoFactorySettings::setBrightnessConfig(int value)
{
    Lock lock(mParamsMutex);
    setParamByte("brcfg", 0, value);
    setParamByte("brcfg", 1, value / 2);
}

// Counts up to the first output whose edited size is zero, negative or absent; sizes 100, 0, 50
// give 1. The result is 0 to 3.
int ZoFactorySettings::getOutputCount()
{
    for (int output = 0; output < 3; ++output)
        if (getOutputSize(output) <= 0)
            return output;
    return 3;
}

int ZoFactorySettings::getOutputSize(int output)
{
    return getIntParam(makeOutputKey(output, "sz"), true);
}

void ZoFactorySettings::setOutputSize(int output, int value)
{
    setIntParam(makeOutputKey(output, "sz"), value);
}

int ZoFactorySettings::getStripType(int output)
{
    return getLow16(makeOutputKey(output, "tp"), true);
}

// The upper half is always set to 2, so type 5 is stored as 0x00020005; getStripType reads back
// only the lower half.
void ZoFactorySettings::setStripType(int output, int type)
{
    Lock lock(mParamsMutex);
    setHigh16(makeOutputKey(output, "tp"), 2);
    setLow16(makeOutputKey(output, "tp"), type);
}

int ZoFactorySettings::getOutputConfig(int output)
{
    return getParamByte(makeOutputKey(output, "cfg"), 0, true);
}

// Byte 1 is set to 2 with every write; the upper two bytes stay as they are.
void ZoFactorySettings::setOutputConfig(int output, int value)
{
    Lock lock(mParamsMutex);
    setParamByte(makeOutputKey(output, "cfg"), 0, value);
    setParamByte(makeOutputKey(output, "cfg"), 1, 2);
}

// As with outputs, the first segment without LEDs ends the count, and later ones are not looked
// at.
int ZoFactorySettings::getSegmentCount(int output)
{
    for (int segment = 0; segment < 16; ++segment)
        if (getSegmentLedCount(output, segment) <= 0)
            return segment;
    return 16;
}

int ZoFactorySettings::getSegmentLedCount(int output, int segment)
{
    return getIntParam(makeSegmentKey(output, "vmn", segment), true);
}

void ZoFactorySettings::setSegmentLedCount(int output, int segment, int value)
{
    setIntParam(makeSegmentKey(output, "vmn", segment), value);
}

int ZoFactorySettings::getSegmentFirstLed(int output, int segment)
{
    return getIntParam(makeSegmentKey(output, "vmf", segment), true);
}

void ZoFactorySettings::setSegmentFirstLed(int output, int segment, int value)
{
    setIntParam(makeSegmentKey(output, "vmf", segment), value);
}

int ZoFactorySettings::getSegmentLastLed(int output, int segment)
{
    return getIntParam(makeSegmentKey(output, "vmt", segment), true);
}

void ZoFactorySettings::setSegmentLastLed(int output, int segment, int value)
{
    setIntParam(makeSegmentKey(output, "vmt", segment), value);
}

// Judges the loaded values, not the edits. A missing voltage reads as 0 and so fails the test.
bool ZoFactorySettings::isValid(bool needBufferSize)
{
    return !getUserString(false).empty() && getVmin(false) != 0.0f && getVmax(false) != 0.0f &&
           (!needBufferSize || getBufferSize(false) != -1);
}

std::string ZoFactorySettings::saveToText()
{
    Lock lock(mParamsMutex);
    std::string text;
    for (const auto& [name, value] : currentParams)
        text += name + ":" + value + "\n";
    return text;
}

// Takes values only for names already present, and ignores lines that do not split into exactly
// two pieces. The loaded map stays untouched, so the imported differences appear in getChanges.
void ZoFactorySettings::loadFromText(const std::string& text)
{
    Lock lock(mParamsMutex);
    for (const std::string& line : utils::split(text, "\r\n")) {
        const std::vector<std::string> pieces = utils::split(line, ":");
        if (pieces.size() != 2)
            continue;
        const auto found = currentParams.find(pieces[0]);
        if (found != currentParams.end())
            found->second = pieces[1];
    }
    normalizeParams(currentParams);
}

// Packs the date into the upper three bytes as year, month, day. Adding 0x30 to the year's low
// byte wraps it to the years since 2000: 2024 is 0x7E8, and 0xE8 + 0x30 leaves 0x18, or 24. For 15
// March 2024 the word is 0x18030F00 and its complement 0xE7FCF0FF.
std::string ZoFactorySettings::parseProductDateCommand(int year, int month, int day)
{
    const uint32_t word = ((uint32_t(year) << 24) + 0x30000000u) | (uint32_t(month) << 16) | (uint32_t(day) << 8);
    // The device takes the date only with the complement of its word beside it.
    const uint32_t check = ~word;
    char command[48];
    std::snprintf(command, sizeof command, "tsp 0x%08x 0x%08x", word, check);
    LW_LOG_I("Product date word: " << word << " check word: " << check << " sum: " << uint32_t(word + check));
    LW_LOG_I(command);
    return command;
}

std::string ZoFactorySettings::getRunTimeText() const
{
    std::lock_guard<std::mutex> lock(mTextMutex);
    return runTimeText;
}

std::string ZoFactorySettings::getProductDateText() const
{
    std::lock_guard<std::mutex> lock(mTextMutex);
    return productDateText;
}

// field must be one of the texts guarded by mTextMutex; the getters copy them under the same lock.
void ZoFactorySettings::setText(std::string& field, const std::string& text)
{
    std::lock_guard<std::mutex> lock(mTextMutex);
    field = text;
}

// Reverses the packing of parseProductDateCommand: "0x18030F00" shows as 15.3.2024. Empty text
// leaves productDateNotSet as it was.
void ZoFactorySettings::parseProductDate(const std::string& text)
{
    if (text.empty()) {
        setText(productDateText, "Product date:    N/A");
        messageQueue->push("Product date is not loaded", false, ConfigMessageQueue::info);
        return;
    }
    // Compared as text, so only this exact upper-case form counts as not set.
    if (text == "0xFFFFFFFF") {
        setText(productDateText, "Product date:");
        productDateNotSet = true;
        messageQueue->push("Product date is not set", false, ConfigMessageQueue::info);
        return;
    }
    const uint32_t word = uint32_t(utils::safeStoul(text, 0, nullptr, 16));
    const std::string date = std::to_string((word >> 8) & 0xFFu) + "." + std::to_string((word >> 16) & 0xFFu) +
                             ".20" + std::to_string((word >> 24) & 0xFFu);
    setText(productDateText, "Product date:    " + date);
    messageQueue->push("Product date: " + date, false, ConfigMessageQueue::info);
    productDateNotSet = false;
}

// Each unit is what remains after the larger one: 100000 seconds are 1 day, 27 - 24 = 3 hours and
// 1666 - 1620 = 46 minutes. Unreadable text counts as 0 seconds.
void ZoFactorySettings::parseRunTime(const std::string& text)
{
    const int seconds = utils::safeStoi(text, 0);
    const int days = seconds / 86400;
    const int hours = seconds / 3600 - days * 24;
    const int minutes = seconds / 60 - (seconds / 3600) * 60;
    setText(runTimeText, "Run time:    " + std::to_string(days) + " days " + std::to_string(hours) + " h " +
                             std::to_string(minutes) + " min");
}

} // namespace gm
