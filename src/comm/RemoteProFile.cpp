/*
 * Turns a listed file's size and linked banks into text; banks 1 and 3 give "1,3".
 */
#include "comm/RemoteProFile.h"

namespace gm {

std::string RemoteProFile::getSizeText() const
{
    return std::to_string(size);
}

std::string RemoteProFile::getBanksText() const
{
    std::string text;
    for (int bank : banks) {
        if (!text.empty())
            text += ",";
        text += std::to_string(bank);
    }
    return text;
}

} // namespace gm
