/*
 * Builds the two named parameter sets as maps from parameter name to text, so a number keeps the
 * exact spelling, decimal or hexadecimal, that is written here. factoryParamSet picks a builder by
 * exact, case-sensitive name and assigns the caller's map only on a match. A new set needs a
 * builder, a branch there and its name in factoryParamSetNames.
 */
#include "FactoryParams.h"

namespace lwsim {

namespace {

FactoryParams newerSet()
{
    // One output of 120 LEDs in one segment over the whole buffer; the second output unused.
    FactoryParams p = {{"ustr", "prop"},           {"pfwv", "0x00000203"},    {"tmax", "60"},
                       {"voff", "0.2"},            {"vmin", "3.3"},           {"vmax", "4.2"},
                       {"vlow", "3.5"},            {"buf-sz", "120"},         {"brcfg", "0x00007FFF"},
                       {"ab-pos", "0x0000003C"},   {"ls0-sz", "120"},         {"ls0-tp", "0x00020001"},
                       {"ls0-cfg", "0x000002FF"},  {"ls1-sz", "0"},           {"ls1-tp", "0x00000000"},
                       {"ls1-cfg", "0x00000000"}};
    for (int n = 0; n < 2; ++n) {
        // Unused segments are written out as "0" instead of being left out, so both outputs carry
        // 16 entries of each kind: 2 x 16 x 3 = 96 on top of the 16 above.
        for (int i = 0; i < 16; ++i) {
            const std::string suffix = "." + std::to_string(i);
            const bool used = n == 0 && i == 0;
            p["ls" + std::to_string(n) + "-vmn" + suffix] = used ? "120" : "0";
            p["ls" + std::to_string(n) + "-vmf" + suffix] = "0";
            // The last LED counts as part of the segment: 120 LEDs from 0 end at 119.
            p["ls" + std::to_string(n) + "-vmt" + suffix] = used ? "119" : "0";
        }
    }
    return p;
}

FactoryParams olderSet()
{
    // 0x78 is 120, the same length that the newer set spells in decimal.
    return {{"ustr", "prop"},          {"pfwv", "0x00000105"},   {"tmax", "60"},
            {"voff", "0.2"},           {"vmin", "3.3"},          {"vmax", "4.2"},
            {"vlow", "3.5"},           {"buf-sz", "0x00000078"}, {"brcfg", "0x00007FFF"},
            {"ls0-sz", "0x00000078"},  {"ls0-tp", "0x00020001"}, {"ls0-cfg", "0x000002FF"}};
}

} // namespace

bool factoryParamSet(const std::string& name, FactoryParams& params)
{
    if (name == "newer")
        params = newerSet();
    else if (name == "older")
        params = olderSet();
    else
        return false;
    return true;
}

const char noProductDate[] = "0xFFFFFFFF";

const char* factoryParamSetNames()
{
    return "newer|older";
}

} // namespace lwsim
