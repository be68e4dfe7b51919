#pragma once
// The start-up every simulator program shares: its own options beside the common ones
// (SimPort.h), --help with the program's usage text, a clear message for an unknown option,
// and the start of the port.
#include <functional>
#include <map>
#include <string>

#include "SimPort.h"

namespace lwsim {

class SimMain {
public:
    // usage holds one "%s" where the common options' lines go.
    SimMain(std::string program, std::string usage);

    void flag(const std::string& name, std::function<void()> take);
    void option(const std::string& name, std::function<void(const std::string&)> take);

    // -1 when the program goes on; otherwise the exit code to end with (after --help, or an
    // unknown option).
    int parse(int argc, char** argv);
    // Starts the port; false after printing why it could not.
    bool start(SimPort& port);

    // The program sets its port's description and default hardware id here before parse.
    SimOptions options;

private:
    std::string mProgram;
    std::string mUsage;
    std::map<std::string, std::function<void()>> mFlags;
    std::map<std::string, std::function<void(const std::string&)>> mOptions;
};

} // namespace lwsim
