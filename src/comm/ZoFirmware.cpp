/*
 * Turns the texts a remote sends into the record's kind and second-chip date, and guards the mode
 * text with its own lock, which the group test goes through as well.
 */
#include "comm/ZoFirmware.h"

#include "core/TextUtils.h"

namespace gm {

void ZoFirmware::setKindFromHardwareId(const std::string& hardwareId)
{
    if (hardwareId.find("brdl-") != std::string::npos)
        kind = 2;
    else if (hardwareId.find("VUZ-") != std::string::npos)
        kind = 1;
}

void ZoFirmware::setSecondChipDate(const std::string& text)
{
    const std::vector<std::string> words = utils::split(text, " ");
    if (words.empty())
        return;
    const std::vector<std::string> parts = utils::split(words[0], "/");
    if (parts.size() != 3)
        return;
    // Year, month and day are joined as text, so "05/03/2021 10:20" becomes "20210305" and
    // compares in date order as a number.
    secondChipDate = utils::safeStoi(parts[2] + parts[1] + parts[0], 0);
}

std::string ZoFirmware::getMode() const
{
    std::lock_guard<std::mutex> lock(mModeMutex);
    return mode;
}

void ZoFirmware::setMode(const std::string& text)
{
    std::lock_guard<std::mutex> lock(mModeMutex);
    mode = text;
}

bool ZoFirmware::isGroupMode() const
{
    return getMode() == "G";
}

} // namespace gm
