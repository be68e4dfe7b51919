/*
 * Plays the remote's side of a firmware update, one command line at a time. command() answers the
 * words it knows and returns false for the rest, so the caller can answer those. The boot phase
 * runs from "rst2boot" over hex lines to "=r", while "pfwr" blocks are checked, collected and
 * passed to the store if there is one. "pufw" answers first and then arms a restart, which tick()
 * carries out by unplugging the port and plugging it in again. start() must run after the options
 * are parsed, as it fills in default progress lines and sets up the tick.
 */
#include "RemoteProUpdate.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "RemoteProStore.h"

namespace lwsim {

namespace {

// The common reflected CRC-32, as in zlib: starts with all bits set and is inverted at the end, so
// empty input gives 0.
uint32_t crc32Of(const std::string& bytes)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : bytes) {
        crc ^= c;
        // The subtraction turns the low bit into a mask of all ones or all zeros, so the
        // polynomial is applied only when that bit was 1.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Appends to out, which may hold part of the data when false is returned. "TWE=" gives 18 bits
// from three letters: two bytes, "Ma", and 2 leftover bits that are dropped.
bool decodeBase64(const std::string& text, std::string& out)
{
    if (text.size() % 4 != 0)
        return false;
    uint32_t bits = 0;
    int count = 0;
    size_t pad = 0;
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
        else if (c == '=') {
            ++pad;
            continue;
        } else
            return false;
        // Padding may stand only at the end; a letter after '=' makes the text invalid.
        if (pad)
            return false;
        // Old bits run off the top of the unsigned value; at most the low 12 are still needed
        // here.
        bits = (bits << 6) | uint32_t(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out += char((bits >> count) & 0xff);
        }
    }
    return pad <= 2;
}

std::string word(const std::string& line) { return line.substr(0, line.find(' ')); }

} // namespace

const char* RemoteProUpdate::usage()
{
    return "Remote Pro firmware update:\n"
           "  --pro-refuse-s N        refuse the first N \"=s\" after rst2boot\n"
           "  --pro-verify TEXT       the verifying \"=s\" line (default 90 00)\n"
           "  --pro-ufw TEXT          an install progress line after UFW> (repeatable)\n"
           "  --pro-verify \"\"         the verifying \"=s\" gets the prompt alone\n"
           "  --pro-fail WORD         answer WORD (\":\" for hex lines; pinfo and pvfw after the\n"
           "                          install's restart) with CMD>Error 5\n"
           "  --pro-silent WORD       no answer to WORD\n"
           "  --pro-never-back        no port after the install's restart\n"
           "  --pro-store PATH        write the file of the blocks there at \"pufw\"\n";
}

bool RemoteProUpdate::parseOption(const std::vector<std::string>& args, size_t& i)
{
    const std::string& arg = args[i];
    if (arg == "--pro-never-back") {
        mNeverBack = true;
        return true;
    }
    if (i + 1 >= args.size())
        return false;
    const std::string& value = args[i + 1];
    if (arg == "--pro-refuse-s")
        mRefuseS = std::atoi(value.c_str());
    else if (arg == "--pro-verify")
        mVerify = value;
    else if (arg == "--pro-ufw")
        mUfw.push_back(value);
    else if (arg == "--pro-fail")
        mFail[value] = true;
    else if (arg == "--pro-silent")
        mSilent[value] = true;
    else if (arg == "--pro-store")
        mStorePath = value;
    else
        return false;
    ++i;
    return true;
}

void RemoteProUpdate::start(SimPort& port)
{
    // The defaults stand in only when no progress line was given, so given lines replace them
    // instead of adding to them.
    if (mUfw.empty())
        mUfw = {"T:200;W:0", "T:200;W:100"};
    port.setTick([this, &port] { tick(port); }, 20);
}

// Stages of the restart: 0 none, 1 the port is about to go, 2 it is about to come back. "pufw"
// sets 1 with a 300 ms delay, and the return follows at least 300 ms after the unplug.
void RemoteProUpdate::tick(SimPort& port)
{
    if (mRestartStage == 0 || std::chrono::steady_clock::now() < mRestartAt)
        return;
    if (mRestartStage == 1) {
        port.unplugNow();
        // Stage 0 here means that no later tick plugs the port in again.
        mRestartStage = mNeverBack ? 0 : 2;
        mRestartAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        return;
    }
    mRestartStage = 0;
    // Set before the port returns, so the first command after the restart is echoed again and
    // meets the "pinfo" and "pvfw" faults.
    mEcho = true;
    mRestarted = true;
    port.plugNow();
}

void RemoteProUpdate::reply(SimPort& port, const std::string& line, const std::vector<std::string>& body, bool ok)
{
    std::string bytes;
    if (mEcho)
        bytes += line + "\r\n";
    for (const std::string& b : body)
        bytes += b + "\r\n";
    bytes += ok ? "CMD>OK\r\n" : "CMD>Error 5\r\n";
    port.send(bytes);
}

bool RemoteProUpdate::command(SimPort& port, const std::string& line)
{
    // Hex lines hold no separate command word, so in boot mode they share the word ":", which is
    // also their key for the fail and silent options. Outside boot mode a line such as ":10" is
    // its own word and is left to the caller.
    const bool hexLine = mBoot && !line.empty() && line[0] == ':';
    const std::string w = hexLine ? ":" : word(line);
    // The restarted remote's checks: its faults here, its answers those of the remote.
    if ((w == "pinfo" || w == "pvfw") && !(mRestarted && (mFail.count(w) || mSilent.count(w))))
        return false;
    static const char* const words[] = {"plck", "pulck", "mecho", "rst2boot", "=s", ":", "=t", "=r", "pfwr",
                                        "pufw", "pfrem", "pinfo", "pvfw"};
    bool mine = false;
    for (const char* candidate : words)
        mine = mine || w == candidate;
    if (!mine)
        return false;
    // The faults come before the handlers, so a silent or failed command changes no state: a
    // failed "rst2boot" does not enter boot mode, and a silent "pufw" starts no restart. Silence
    // wins when both name the same word.
    if (mSilent.count(w)) {
        port.transcript().note("silent " + w);
        return true;
    }
    if (mFail.count(w)) {
        reply(port, line, {}, false);
        return true;
    }
    if (w == "mecho") {
        // The echo of a command is decided when it arrives: "mecho 0" is still echoed, "mecho 1"
        // not yet; the switch applies from the next command on.
        reply(port, line, {}, true);
        mEcho = line != "mecho 0";
        return true;
    }
    if (w == "rst2boot") {
        mBoot = true;
        mHexLines = 0;
        reply(port, line, {}, true);
        return true;
    }
    if (w == "=s") {
        // The count of hex lines tells the two uses of "=s" apart. Before the first one it opens
        // the session, and with mRefuseS at 2 the answers are error, error, OK; after it, "=s"
        // asks for the verify line.
        if (mHexLines == 0 && mRefuseS > 0) {
            --mRefuseS;
            reply(port, line, {}, false);
        } else if (mHexLines == 0) {
            reply(port, line, {}, true);
        } else {
            reply(port, line, mVerify.empty() ? std::vector<std::string>() : std::vector<std::string>{mVerify}, true);
        }
        return true;
    }
    if (w == ":") {
        ++mHexLines;
        reply(port, line, {}, true);
        return true;
    }
    if (w == "=r") {
        mBoot = false;
        reply(port, line, {}, true);
        return true;
    }
    if (w == "pfwr") {
        // name,i,count,crc,data
        std::vector<std::string> fields;
        // Skips "pfwr " with its blank. After four commas from stands at the start of the data,
        // which is taken to the end of the line.
        size_t from = 5;
        for (int k = 0; k < 4; ++k) {
            const size_t comma = line.find(',', from);
            if (comma == std::string::npos)
                break;
            fields.push_back(line.substr(from, comma - from));
            from = comma + 1;
        }
        std::string block;
        // The order matters: the field count guards the accesses, and the decoding must fill block
        // before its checksum and size are compared. The limit counts decoded bytes; 672 of them
        // are 896 base64 characters.
        bool ok = fields.size() == 4 && !fields[0].empty() && decodeBase64(line.substr(from), block) &&
                  std::strtoul(fields[3].c_str(), nullptr, 10) == crc32Of(block) && block.size() <= 672;
        const unsigned long index = ok ? std::strtoul(fields[1].c_str(), nullptr, 10) : 0;
        // The faults are asked only for a valid block, so a damaged one does not use them up. The
        // unplug comes first: with both set to block 3, its first arrival unplugs without an
        // answer, the second is refused and the third is stored.
        if (ok && mStore && mStore->unplugsAtBlock(index)) {
            port.transcript().note("unplug at block " + std::to_string(index));
            port.unplugNow();
            return true;
        }
        if (ok && mStore && mStore->refusesBlock(index)) {
            port.transcript().note("refused block " + std::to_string(index));
            ok = false;
        } else if (ok) {
            // Keyed by index, so a block sent again replaces the earlier one and "pufw" joins them
            // in order.
            mBlocks[index] = block;
            if (mStore)
                mStore->takeBlock(fields[0], index, std::strtoul(fields[2].c_str(), nullptr, 10), block);
        } else {
            port.transcript().note("bad block");
        }
        reply(port, line, {}, ok);
        return true;
    }
    if (w == "pufw") {
        if (!mStorePath.empty()) {
            std::string file;
            for (const auto& block : mBlocks)
                file += block.second;
            if (std::FILE* out = std::fopen(mStorePath.c_str(), "wb")) {
                std::fwrite(file.data(), 1, file.size(), out);
                std::fclose(out);
            }
        }
        std::vector<std::string> body;
        for (const std::string& u : mUfw)
            body.push_back("UFW>" + u);
        reply(port, line, body, true);
        // Armed after the reply, so the progress lines and the prompt are sent before the port
        // goes.
        mRestartStage = 1;
        mRestartAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        return true;
    }
    // The result of remove() is not used: a name that is not stored is answered with OK too.
    // "plck", "pulck" and "=t" also end here, with nothing but the OK.
    if (w == "pfrem" && mStore)
        mStore->remove(line.substr(6));
    reply(port, line, {}, true);
    return true;
}

} // namespace lwsim
