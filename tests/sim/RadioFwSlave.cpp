/*
 * Plays a slave that takes a firmware image over text commands, with faults that can be switched
 * on. parseOption() sets identity and faults; after that answer() does all the work, one command
 * at a time. Update mode must be on before any step is served. Step 3 empties the chunk store,
 * step 8 fills it by address, and step 6 judges it and writes the dump. The state lasts between
 * commands, so a passed image can change what later steps report.
 */
#include "RadioFwSlave.h"

#include <cstdio>
#include <sys/stat.h>
#include <cstdlib>

namespace lwsim {

namespace {

// Collects 6 bits a character and emits a byte whenever 8 are there. "TQ==" gives 12 bits: one
// byte, 'M', and 4 left over that are dropped. Any character outside the alphabet ends the data
// just as "=" does.
std::string decodeBase64(const std::string& text)
{
    std::string out;
    uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        int v;
        if (c >= 'A' && c <= 'Z')
            v = c - 'A';
        else if (c >= 'a' && c <= 'z')
            v = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            v = c - '0' + 52;
        else if (c == '+')
            v = 62;
        else if (c == '/')
            v = 63;
        else
            break; // '=' ends the data
        bits = (bits << 6) | uint32_t(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out += char((bits >> count) & 0xff);
        }
    }
    return out;
}

} // namespace

const char* RadioFwSlave::usage()
{
    return "Slave firmware update:\n"
           "  --fw-uid TEXT           the uid the slave answers the search with (default 1A2B3C4D)\n"
           "  --fw-cpu TEXT           its CPU id (default 13000001, a ZO2)\n"
           "  --fw-boot TEXT          its bootloader version (default 2A24)\n"
           "  --fw-app HEX            its application address (default 8000)\n"
           "  --fw-cpu-after TEXT     the CPU id after the first image passed its test\n"
           "  --fw-boot-after TEXT    the bootloader version after the first image passed its test\n"
           "  --fw-result TEXT        the test result in place of the stored image's\n"
           "  --fw-refuse STEP[=N]    answer step STEP (1, 9, 10, 4, 3, 5, 6) with an error, N times\n"
           "  --fw-miss N             the first N searches find nothing\n"
           "  --fw-bad-chunk N        answer the Nth chunk (from 1) with a line that is no prompt\n"
           "  --fw-dump PATH          write the stored image from the application address\n"
           "  --fw-away PATH          while PATH exists the slave answers no search (out of range)\n";
}

bool RadioFwSlave::parseOption(const std::vector<std::string>& args, size_t& i)
{
    const std::string& arg = args[i];
    // Every option here takes a value, so an option in last place is refused like an unknown one.
    if (i + 1 >= args.size())
        return false;
    const std::string& value = args[i + 1];
    if (arg == "--fw-uid")
        mUid = value;
    else if (arg == "--fw-cpu")
        mCpu = value;
    else if (arg == "--fw-boot")
        mBoot = value;
    else if (arg == "--fw-app")
        mApp = uint32_t(std::strtoul(value.c_str(), nullptr, 16));
    else if (arg == "--fw-cpu-after")
        mCpuAfter = value;
    else if (arg == "--fw-boot-after")
        mBootAfter = value;
    else if (arg == "--fw-result")
        mResult = value;
    else if (arg == "--fw-refuse") {
        // "4=2" refuses step 4 twice, as atoi stops at the "="; "4" alone stores -1, which is for
        // ever.
        const size_t eq = value.find('=');
        mRefuse[std::atoi(value.c_str())] = eq == std::string::npos ? -1 : std::atoi(value.c_str() + eq + 1);
    } else if (arg == "--fw-miss")
        mSearchMisses = std::atoi(value.c_str());
    else if (arg == "--fw-bad-chunk")
        mBadChunk = std::atoi(value.c_str());
    else if (arg == "--fw-dump")
        mDumpPath = value;
    else if (arg == "--fw-away")
        mAwayPath = value;
    else
        return false;
    // Leaves i on the value, so the caller's own step moves past it.
    ++i;
    return true;
}

void RadioFwSlave::dump() const
{
    if (mDumpPath.empty())
        return;
    std::string image;
    uint32_t at = mApp;
    // Follows the chunks by their end addresses: 0x100 bytes at 0x8000 lead to a lookup at 0x8100.
    // A gap ends the file there, so an incomplete image is written up to its first hole.
    for (auto found = mChunks.find(at); found != mChunks.end(); found = mChunks.find(at)) {
        image += found->second;
        at += uint32_t(found->second.size());
    }
    if (std::FILE* file = std::fopen(mDumpPath.c_str(), "wb")) {
        std::fwrite(image.data(), 1, image.size(), file);
        std::fclose(file);
    }
}

// When it returns true the prompt has been set; when false, prompt is untouched and nothing was
// sent.
bool RadioFwSlave::answer(const std::string& word, const std::string& rest,
                          const std::function<void(const std::string&)>& sendLine, std::string& prompt)
{
    if (word == "ufwon") {
        mOn = true;
        prompt = "CMD>OK";
        return true;
    }
    if (word == "ufwoff") {
        mOn = false;
        prompt = "CMD>OK";
        return true;
    }
    if (word != "ufwcmd")
        return false;
    // In "8,uid,0x8000,..." atoi stops at the first comma and gives 8; args keeps what follows it.
    const int step = std::atoi(rest.c_str());
    const size_t comma = rest.find(',');
    const std::string args = comma == std::string::npos ? std::string() : rest.substr(comma + 1);
    if (!mOn) {
        prompt = "CMD>Error 2";
        return true;
    }
    // Checked before the step runs, so a refused step changes nothing in the store. A positive
    // count goes down to 0 and the step then works; -1 is never counted down.
    auto refused = mRefuse.find(step);
    if (refused != mRefuse.end() && refused->second != 0) {
        if (refused->second > 0)
            --refused->second;
        sendLine("UFW>0x3" + std::to_string(step));
        prompt = "CMD>Error 3";
        return true;
    }
    prompt = "CMD>OK";
    switch (step) {
    case 0: {
        struct stat away;
        // The file is looked for at every search, so a test can move the slave out of range and
        // back while the simulator runs. A search made while away does not use up one of the
        // misses.
        if (!mAwayPath.empty() && ::stat(mAwayPath.c_str(), &away) == 0) {
            prompt = "CMD>Error 2";
        } else if (mSearchMisses > 0) {
            --mSearchMisses;
            prompt = "CMD>Error 2";
        } else {
            sendLine("UFW>" + mUid);
        }
        break;
    }
    case 9:
        sendLine("UFW>" + mCpu);
        break;
    case 10:
        sendLine("UFW>" + mBoot);
        break;
    case 4: {
        char text[16];
        std::snprintf(text, sizeof text, "%x", mApp);
        sendLine(std::string("UFW>") + text);
        break;
    }
    case 3:
        // An image starts from an empty store; chunks left from an earlier one could otherwise
        // fail the check in step 6.
        mChunks.clear();
        ++mResets;
        break;
    case 8: {
        // uid,0xADDRESS,base64
        const size_t a = args.find(',');
        const size_t b = a == std::string::npos ? a : args.find(',', a + 1);
        if (b == std::string::npos) {
            prompt = "CMD>Error 4";
            break;
        }
        const uint32_t address = uint32_t(std::strtoul(args.substr(a + 1, b - a - 1).c_str(), nullptr, 16));
        // A chunk sent again to the same address replaces the first.
        mChunks[address] = decodeBase64(args.substr(b + 1));
        sendLine("UFW>0");
        // The count starts at 1 and goes on across step 3, so only one chunk in the whole run gets
        // the bad line and a repeated upload passes. With the default 0 it never matches. The
        // chunk is stored all the same.
        if (++mChunkCount == mBadChunk)
            prompt = "UFW>0";
        break;
    }
    case 6: {
        // A fixed result ends the step before the dump and before the new CPU id and bootloader
        // version take effect.
        if (!mResult.empty()) {
            sendLine("UFW>" + mResult);
            break;
        }
        // Whole: the chunks follow one another from the application address.
        bool whole = !mChunks.empty() && mChunks.begin()->first == mApp;
        // The map runs in address order, whatever order the chunks came in. With 0x100 bytes at
        // 0x8000 the next must start at 0x8100; one at 0x8200 leaves a gap and gives 0x91.
        uint32_t at = mApp;
        for (const auto& chunk : mChunks) {
            whole = whole && chunk.first == at;
            at += uint32_t(chunk.second.size());
        }
        dump();
        sendLine(whole ? "UFW>0x90" : "UFW>0x91");
        if (whole) {
            if (!mCpuAfter.empty())
                mCpu = mCpuAfter;
            if (!mBootAfter.empty())
                mBoot = mBootAfter;
        }
        break;
    }
    // Steps without data of their own, such as 1 and 5, just get the "CMD>OK" set above.
    default:
        break;
    }
    return true;
}

} // namespace lwsim
