#pragma once
// Byte strings written as lists of numbers, for the tests of binary formats.
#include <initializer_list>
#include <string>

namespace lwtest {

inline std::string bytes(std::initializer_list<int> values)
{
    std::string out;
    for (int v : values)
        out += char(v);
    return out;
}

} // namespace lwtest
