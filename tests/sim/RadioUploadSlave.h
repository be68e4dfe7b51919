#pragma once
// The slave side of a radio show upload, for the remote simulator: the "hswr" file commands
// (init, data at an offset, check "s", close "h") answered with "HFT>R:<next>;S:<size>", the
// bank mapping and erase through "dcmd" ("sm", "fd"), and the older "lds" sequence with its
// "loprc" follow-ups. Each slave keeps the bytes it was sent at the offsets it asked for, so a
// test can compare them with the show; --upload-dump writes them out when a show is mapped.
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace lwsim {

// The parts of a simulated slave the upload reads and changes.
struct UploadSlaveView {
    std::string uid;
    // Four lines "key size second[name]".
    std::vector<std::string>* banks = nullptr;
    long* freeMemory = nullptr;
    bool* outOfRange = nullptr;
};

class RadioUploadSlave {
public:
    // Takes an upload option at args[i] (and its value); false when it is none of them.
    bool parseOption(const std::vector<std::string>& args, size_t& i);
    static const char* usage();

    // Answers word + rest for the slave (null: no such slave or out of range) when it is an
    // upload or erase command: body lines through sendLine, the prompt in prompt. False for any
    // other command.
    bool answer(const std::string& word, const std::string& rest, UploadSlaveView* slave,
                const std::function<void(const std::string&)>& sendLine, std::string& prompt);

private:
    struct File {
        bool open = false;
        std::string stamp;
        std::string name;
        int bank = 0;
        long total = 0;
        std::string bytes;
        std::vector<bool> received;
        int hswrCount = 0;
        int dataReplies = 0;
        // The older form: 12-byte records by index.
        std::map<long, std::string> records;
        // Shows unmapped from their bank but still in memory, by key.
        std::map<std::string, long> unmapped;
    };

    std::string hswr(UploadSlaveView& slave, File& file, const std::string& args,
                     const std::function<void(const std::string&)>& sendLine);
    std::string eraseCommand(UploadSlaveView& slave, File& file, const std::string& command);
    std::string legacy(const std::string& word, UploadSlaveView& slave, File& file, const std::string& args);
    long nextMissing(const File& file) const;
    void dump(const std::string& name, const std::string& bytes) const;

    std::map<std::string, File> mFiles;
    std::string mDumpDir;
    bool mNoR = false;
    bool mRBeyond = false;
    bool mSameOffset = false;
    bool mNoRoom = false;
    bool mCloseUnmapped = false;
    int mSilentAfter = -1;
    bool mLdsError1 = false;
    // The fault modes hold for the first upload only, so that a second one shows recovery.
    int mUploadsStarted = 0;
    bool faulty() const { return mUploadsStarted <= 1; }
};

} // namespace lwsim
