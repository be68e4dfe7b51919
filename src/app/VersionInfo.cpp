#include "app/VersionInfo.h"

#include <algorithm>

#include "core/TextUtils.h"

namespace gm {

namespace {

// Characters 0-47 and 72-127: digits, ":;<=>?@" and 'A' to 'G' are kept inside a number piece.
const std::string& numberSeparators() {
    static const std::string separators = [] {
        std::string s;
        for (int c = 1; c <= 47; ++c) s += char(c);
        for (int c = 72; c <= 127; ++c) s += char(c);
        // split() compares bytes of a std::string; the NUL separator is added on its own.
        s += '\0';
        return s;
    }();
    return separators;
}

} // namespace

VersionInfo::VersionInfo(const std::string& versionText) : text(versionText) {
    const std::vector<std::string> pieces = utils::split(text, "dev");
    isDev = pieces.size() > 1;
    for (size_t p = 0; p < pieces.size(); ++p) {
        const std::vector<std::string> parts = utils::split(pieces[p], numberSeparators());
        if (p == 0 && isDev) releaseIndex = parts.size() - 1;
        for (const std::string& part : parts) numbers.push_back(utils::safeStoi(part, 0));
    }
}

bool operator<(const VersionInfo& a, const VersionInfo& b) {
    const size_t n = std::max(a.numbers.size(), b.numbers.size());
    for (size_t i = 0; i < n; ++i) {
        long long x = i < a.numbers.size() ? a.numbers[i] : 0;
        long long y = i < b.numbers.size() ? b.numbers[i] : 0;
        if (a.isDev && i == a.releaseIndex) --x;
        if (b.isDev && i == b.releaseIndex) --y;
        if (x < y) return true;
        if (x > y) return false;
    }
    return false;
}

} // namespace gm
