#pragma once
// The bootloader side of the simulated remotes. The classic remote reboots into its bootloader
// on "rst2boot <address>" and keeps its port: it then answers "minfo" with "BO", restarts on
// "=r" and takes every other line as a line of its new firmware image, acknowledged with
// "OK\r\n". The new remote drops its port on "rst2boot" and comes up on a fresh one as its
// bootloader, which answers "v" with "GMCTRL" and restarts on "r" onto another fresh port.
// The image is written to the transcript at the restart: "image N lines", then each line as
// "image line: TEXT". The new remote's bootloader is another USB device: with --boot-hwid
// its port is listed under that id while it runs.
#include <string>
#include <vector>

#include "SimPort.h"

namespace lwsim {

class RemoteBoot {
public:
    // One of the program's arguments at i; true when taken (i moved past its value).
    bool parseOption(const std::vector<std::string>& args, size_t& i);
    static const char* usage();

    void setNewRemote(bool value) { mNewRemote = value; }
    bool active() const { return mActive; }
    // An application-mode command; true when it was the reboot request.
    bool command(SimPort& port, const std::string& line);
    // A byte the application wrote while the bootloader runs.
    void take(SimPort& port, char c);

private:
    void line(SimPort& port, const std::string& text);
    void enter(SimPort& port);
    void leave(SimPort& port);

    bool mNewRemote = false;
    bool mActive = false;
    bool mNeverBack = false;
    std::string mBootHardwareId;
    std::string mAppHardwareId;
    std::string mOk = "OK\r\n";
    int mOkGapMs = 0;
    int mMuteAfter = -1;
    int mUnplugAfter = -1;
    int mStallAfter = -1;
    bool mGoneAfterStall = false;
    int mLines = 0;
    std::string mPending;
    std::vector<std::string> mImage;
};

} // namespace lwsim
