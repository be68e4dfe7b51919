#pragma once
// A version text read as numbers for ordering: "4.0" is 4, 0; "4.0dav14" is the development
// build 4, 0, 14 leading to 4.0. A development build's last release number counts one lower,
// so it sorts after the release before it and before the release it leads to.
#include <cstddef>
#include <string>
#include <vector>

namespace gm {

class VersionInfo {
public:
    explicit VersionInfo(const std::string& text);

    // True when a is older than b; missing numbers count as 0.
    friend bool operator<(const VersionInfo& a, const VersionInfo& b);

    std::string text;
    std::vector<int> numbers;
    // A development build's index in numbers of the last number before its marker; 0 otherwise.
    size_t releaseIndex = 0;
    bool isDev = false;
};

} // namespace gm
