#include "comm/ShowNames.h"

#include "comm/DeviceText.h"
#include "core/TextUtils.h"

namespace gm {

namespace {

constexpr const char* unnamed = "no_name";
// The show's name record holds this many bytes.
constexpr size_t legacyNameBytes = 12;

// Control characters dropped, every character found in `from` replaced by the one at the
// same place in `to`; with `ascii`, each non-ASCII character becomes one '?'.
std::string clean(const std::string& name, const std::string& from, const std::string& to, bool ascii)
{
    std::string out = utils::cutUtf8(
        utils::removeControlChars(ascii ? utils::replaceNonAscii(name, '?') : name), deviceText::maxBankNameBytes);
    for (char& c : out) {
        const size_t at = from.find(c);
        if (at != std::string::npos)
            c = to[at];
    }
    return out.empty() ? unnamed : out;
}

} // namespace

std::string kpoiShowName(const std::string& name)
{
    return clean(name, ",", " ", false);
}

std::string zo2ShowName(const std::string& name)
{
    return clean(name, ":[]", " ()", true);
}

std::string slaveShowName(const std::string& name)
{
    return clean(name, ",:[]", "  ()", true);
}

std::string legacySlaveShowName(const std::string& name)
{
    // ASCII only, so the cut never splits a character.
    return clean(name, ";\"[]", " '()", true).substr(0, legacyNameBytes);
}

} // namespace gm
