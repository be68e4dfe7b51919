/*
 * Turns a simulator's command line into calls on handlers the program registered, then starts its
 * port. Handlers go in through flag and option before parse, which first lets the common options
 * fill the shared struct and then walks the rest in order, running each handler as its argument is
 * met. Build the port from options only after parse has returned -1, since SimPort takes them by
 * value.
 */
#include "SimMain.h"

#include <cstdio>
#include <exception>

namespace lwsim {

SimMain::SimMain(std::string program, std::string usage) : mProgram(std::move(program)), mUsage(std::move(usage)) {}

void SimMain::flag(const std::string& name, std::function<void()> take)
{
    mFlags[name] = std::move(take);
}

void SimMain::option(const std::string& name, std::function<void(const std::string&)> take)
{
    mOptions[name] = std::move(take);
}

int SimMain::parse(int argc, char** argv)
{
    // What the program set before parsing is its default.
    const std::string defaultHardwareId = options.hardwareId;
    const std::vector<std::string> args = parseCommonOptions(argc, argv, options);
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            std::printf(mUsage.c_str(), commonUsage(defaultHardwareId).c_str());
            return 0;
        }
        const auto flag = mFlags.find(arg);
        if (flag != mFlags.end()) {
            flag->second();
            continue;
        }
        const auto option = mOptions.find(arg);
        // A name given last, without its value, falls through to the unknown option message and
        // exit code 2.
        if (option != mOptions.end() && i + 1 < args.size()) {
            option->second(args[++i]);
            continue;
        }
        std::fprintf(stderr, "%s: unknown option %s (see --help)\n", mProgram.c_str(), arg.c_str());
        return 2;
    }
    return -1;
}

bool SimMain::start(SimPort& port)
{
    try {
        port.start();
        return true;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", mProgram.c_str(), e.what());
        return false;
    }
}

} // namespace lwsim
