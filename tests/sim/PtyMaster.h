#pragma once
// The device side of a simulated serial port: a pseudo-terminal whose master the simulator
// reads and writes, and whose slave path the application opens as its port. The slave is set
// raw before its name is handed out (the line discipline would otherwise add CRs and echo
// what the application writes) and kept open here, so that the raw settings outlive the
// application's open and close.
#include <string>

namespace lwsim {

class PtyMaster {
public:
    PtyMaster() = default;
    ~PtyMaster();
    PtyMaster(const PtyMaster&) = delete;
    PtyMaster& operator=(const PtyMaster&) = delete;

    // Throws std::runtime_error when no pseudo-terminal can be had.
    void open();
    // The application's end then reads as hung up.
    void close();
    bool isOpen() const { return mMaster >= 0; }
    int fd() const { return mMaster; }
    const std::string& slavePath() const { return mSlavePath; }

private:
    int mMaster = -1;
    int mSlave = -1;
    std::string mSlavePath;
};

} // namespace lwsim
