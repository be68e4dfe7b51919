#pragma once
// The test's side of a simulator: start the program as a child, wait for its published port,
// unplug and plug it by signal, stop it at the end; and the extra-ports file through which a
// simulator is hot-plugged into the application's port listing.
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace lwsim {

class SimProcess {
public:
    SimProcess() = default;
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    // Starts program with args and waits for its "PORT" line; false (with the reason in
    // error()) when it exits or prints nothing within a minute.
    bool start(const std::string& program, const std::vector<std::string>& args);
    // SIGTERM, then waits for the exit. Harmless when not running.
    void stop();
    // The port vanishes; plug() brings a new one and waits for its name.
    void unplug();
    bool plug();
    // Waits for the next port the simulator publishes by itself (a device restarting as
    // another port).
    bool waitForNextPort() { return waitForPort(); }

    const std::string& port() const { return mPort; }
    const std::string& error() const { return mError; }
    pid_t pid() const { return mPid; }

private:
    bool waitForPort();

    pid_t mPid = -1;
    int mOut = -1;
    std::string mBuffered;
    std::string mPort;
    std::string mError;
};

// The file named by LUMAWEAVE_EXTRA_PORTS, replaced whole at every change (written beside it,
// then renamed over it), so that a listing reads either the old or the new set.
class ExtraPortsFile {
public:
    struct Entry {
        std::string path;
        std::string description;
        std::string hardwareId;
    };

    // Sets LUMAWEAVE_EXTRA_PORTS to file for the lifetime of the object.
    explicit ExtraPortsFile(std::filesystem::path file);
    ~ExtraPortsFile();

    void add(const Entry& entry);
    void remove(const std::string& path);
    const std::filesystem::path& file() const { return mFile; }

private:
    void write() const;

    std::filesystem::path mFile;
    std::vector<Entry> mEntries;
    std::string mOldValue;
    bool mHadValue = false;
};

// The line device program built beside the tests.
std::string lineDeviceProgram();
// The radio remote program.
std::string remoteDeviceProgram();

} // namespace lwsim
