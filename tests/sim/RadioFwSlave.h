#pragma once
// The firmware update of a slave behind the remote, for the remote simulator: "ufwon <address>"
// puts the slave into update mode, "ufwcmd 0,0" finds it (its uid in a "UFW>" line), and the
// steps 1, 9, 10, 4, 3, 8, 5 and 6 connect, tell the CPU id, the bootloader version and the
// application address, reset, store base64 chunks by address, test and tell the result:
// "0x90" when the stored image is whole from the application address. "ufwoff" ends the mode.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace lwsim {

class RadioFwSlave {
public:
    bool parseOption(const std::vector<std::string>& args, size_t& i);
    static const char* usage();

    // Answers an update command (body lines through sendLine, the prompt in prompt); false for
    // any other command.
    bool answer(const std::string& word, const std::string& rest,
                const std::function<void(const std::string&)>& sendLine, std::string& prompt);

private:
    void dump() const;

    bool mOn = false;
    std::string mUid = "1A2B3C4D";
    std::string mCpu = "13000001";
    std::string mBoot = "2A24";
    uint32_t mApp = 0x8000;
    std::string mResult;
    // What the slave reports once an image passed its test (a replaced bootloader).
    std::string mCpuAfter, mBootAfter; // the test result in place of the stored image's
    std::map<int, int> mRefuse; // step -> times (-1 for ever)
    int mSearchMisses = 0;
    int mBadChunk = 0;
    int mChunkCount = 0;
    std::string mDumpPath;
    std::string mAwayPath;
    std::map<uint32_t, std::string> mChunks;
    int mResets = 0;
};

} // namespace lwsim
