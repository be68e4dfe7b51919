#pragma once
// Show names in the form each kind of device stores and lists them. An upload makes the name
// here once, sends it, checks the bank list against it and reports it: a name the device
// would change, or could not give back in its bank list, must not turn a stored show into a
// failure. Every form drops control characters (they would end or break the command line)
// and gives an empty name "no_name".
#include <string>

namespace gm {

// Kpoi on USB: the header "w<bank>,<name>" ends its bank field at the first ','.
std::string kpoiShowName(const std::string& name);

// ZO2 on USB: the bank lines "<bank>: <key> <size> <n> [<name>]" are split at ':' and at the
// brackets, and their names are read back with each non-ASCII character as '?'.
std::string zo2ShowName(const std::string& name);

// A slave of a remote, ZO2 or ZO1 ("hswr" upload): the name is the last ',' field of the init
// command, and the slave lists it in bank lines of the ZO2 form.
std::string slaveShowName(const std::string& name);

// A slave with older firmware ("lds" upload): the name travels in the show's 12-byte name
// record and comes back quoted in a "key:value;..." line of the "slist" reply.
std::string legacySlaveShowName(const std::string& name);

} // namespace gm
