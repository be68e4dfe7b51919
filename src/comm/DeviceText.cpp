/*
 * Cuts device names and bank names to the header's byte limits through utils::cutUtf8.
 */
#include "comm/DeviceText.h"

#include "core/TextUtils.h"

namespace gm::deviceText {

std::string name(const std::string& text)
{
    return utils::cutUtf8(text, maxNameBytes);
}

std::string bankName(const std::string& text)
{
    return utils::cutUtf8(text, maxBankNameBytes);
}

} // namespace gm::deviceText
