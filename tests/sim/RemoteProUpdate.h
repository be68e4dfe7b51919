#pragma once
// The remote Pro's firmware update, for the remote simulator: the lock ("plck f", "pulck"),
// the echo switch ("mecho 0", "mecho 1"), the Nordic bootloader after "rst2boot" ("=s" until
// it is ready, hex lines, "=t", the verifying "=s" with a line beginning "90", "=r"), the
// block writes "pfwr" (each block's CRC-32 checked, the file kept), the install "pufw" with its
// "UFW>T:..;W:.." lines, after which the remote restarts onto a fresh port, and "pfrem".
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "SimPort.h"

namespace lwsim {

class RemoteProStore;

class RemoteProUpdate {
public:
    bool parseOption(const std::vector<std::string>& args, size_t& i);
    static const char* usage();

    void start(SimPort& port);
    // An update command (answered here); false for any other.
    bool command(SimPort& port, const std::string& line);
    // Blocks complete files there, and "pfrem" removes them.
    void setStore(RemoteProStore* store) { mStore = store; }
    // Whether the remote echoes commands ("mecho").
    const bool* echo() const { return &mEcho; }

private:
    void reply(SimPort& port, const std::string& line, const std::vector<std::string>& body, bool ok);
    void tick(SimPort& port);

    RemoteProStore* mStore = nullptr;
    bool mEcho = true;
    bool mBoot = false;
    int mHexLines = 0;
    int mRefuseS = 0;
    std::string mVerify = "90 00";
    std::vector<std::string> mUfw;
    std::map<std::string, bool> mFail;
    std::map<std::string, bool> mSilent;
    bool mNeverBack = false;
    bool mRestarted = false;
    std::string mStorePath;
    std::map<unsigned long, std::string> mBlocks;
    int mRestartStage = 0; // 1 unplug pending, 2 plug pending
    std::chrono::steady_clock::time_point mRestartAt;
};

} // namespace lwsim
