#pragma once
// The factory parameter sets a simulated ZO-family device can keep: "newer" is the full set
// with the LED segments of two outputs (ls<n>-vmn.<i>, -vmf.<i>, -vmt.<i>), "older" the set of
// older firmware without segments, every number in hexadecimal.
#include <map>
#include <string>

namespace lwsim {

using FactoryParams = std::map<std::string, std::string>;

// The named set; false (and params untouched) for an unknown name.
bool factoryParamSet(const std::string& name, FactoryParams& params);
// The sets' names for a usage text: "newer|older".
const char* factoryParamSetNames();

// The answer to "trp" of a device whose product date was never written.
extern const char noProductDate[];

} // namespace lwsim
