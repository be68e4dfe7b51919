// A ZO2 device on USB. Every command line is answered by its lines and "OK", or "E<n>". A show
// arrives either as binary frames ("fW ", 0x7F, a 16-bit length, the data, two checksum bytes,
// "\n"), taken by their length because a checksum byte may be 0x0A, or as hexadecimal blocks
// ("fw " + text) mapped to a bank by "sm <bank> <stamp>". It keeps its factory parameters for
// the settings commands.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "FactoryParams.h"
#include "SimMain.h"

namespace {

// Every option listed here is registered by hand in main, so a new one needs an entry in both
// places. The text also carries a printf-style %s for the shared options, so a literal percent
// sign would have to be doubled.
const char* usageText =
    "lw_sim_zo2: a simulated ZO2 device on USB.\n"
    "\n"
    "Usage: lw_sim_zo2 [options]\n"
    "  --id TEXT             answer to \"v\" (default HW:ZO2;PID:F001;DT:2021020512)\n"
    "  --name TEXT           answer to \"trn\" (default ZO2)\n"
    "  --memory BYTES        total show memory (default 1048576); --no-memory answers\n"
    "                        \"fsem\" with E2\n"
    "  --bank N,KEY,NAME,SIZE  a show already stored in bank N (1-4)\n"
    "  --param NAME=VALUE    a factory parameter (repeatable; a default set is built in,\n"
    "                        with buf-sz=120)\n"
    "  --param-set newer|older  start from a whole factory parameter set (newer: two\n"
    "                        outputs with their segments; older: without segments)\n"
    "  --store DIR           write every stored show to DIR/bankN.bin\n"
    "Fault modes (each strikes once; the next show goes through):\n"
    "  --silent              read everything, answer nothing (a muted device)\n"
    "  --late MS             every answer MS milliseconds after its own question (answers\n"
    "                        keep their order: one still going out delays the next)\n"
    "  --answer-on-next      every answer held until the next question (or frame) comes\n"
    "  --mute-after N        answer the first N questions, then nothing\n"
    "  --late-announce MS    answer a show announcement MS milliseconds late\n"
    "  --refuse-announce     answer a show announcement with E3\n"
    "  --mute-block N        leave block N (from 1) of every show unanswered\n"
    "  --bad-checksum N      find the checksum of block N wrong (E7)\n"
    "  --unplug-after N      unplug once N show bytes came in\n"
    "  --clf-partial         \"clf\" answers its lines without the final OK\n"
    "  --no-config           neither \"clf\" nor \"cld\" ends with OK\n"
    "  --drop-write NAME     \"cw NAME=...\" is answered OK but not kept\n"
    "  --no-product-date     \"trp\" answers 0xFFFFFFFF (no date yet) until \"tsp\" sets one\n"
    "  --late-param NAME     the first \"cr NAME\" finds the parameter unknown (E5); \"cp\" and\n"
    "                        later reads give it (repeatable)\n"
    "Options of every simulator:\n"
    "%s"
    "\n"
    "It prints \"PORT /dev/pts/N\" once the port is ready; talk to it by hand with\n"
    "  socat - /dev/pts/N,rawer        (type v, trn, sd or cp and Return; Ctrl+C ends)\n";

// One show bank. An empty name marks the bank as free: "sd" lists only banks with a name, and
// erasing means assigning a fresh Bank(). The size is kept beside the data because "sd" and the
// free memory count read it, so both must be set together.
struct Bank {
    std::string key;
    std::string name;
    std::string data;
    int size = 0;
};

// What the command line sets and the device then changes while it runs. Device holds this by
// reference: names, parameters and banks are updated here by commands, and a fault that strikes
// once switches itself off by resetting its field. For the fields that start at -1, that value
// means off, since 0 can be a real setting.
struct Settings {
    std::string id = "HW:ZO2;PID:F001;DT:2021020512";
    std::string name = "ZO2";
    long memory = 1048576;
    bool noMemory = false;
    // Exactly four entries, bank N at index N - 1. The loops over banks count to 4 themselves, so
    // another number of banks means changing them too.
    std::vector<Bank> banks = std::vector<Bank>(4);
    std::map<std::string, std::string> params = {{"buf-sz", "120"}, {"ustr", "prop"}, {"pid", "0x46303031"},
                                                 {"ab-pos", "1"},     {"brcfg", "5"}};
    std::string storeDir;
    bool silent = false;
    int lateMs = 0;
    bool answerOnNext = false;
    int muteAfter = -1;
    int lateAnnounceMs = -1;
    bool refuseAnnounce = false;
    int muteBlock = -1;
    int badChecksumBlock = -1;
    long unplugAfter = -1;
    bool clfPartial = false;
    bool noConfig = false;
    std::string dropWrite;
    std::set<std::string> lateParams;
    std::string runTime = "3600";
    std::string productDate = "0x18030500";
};

// Replaces the whole file. The directory has to exist already, as opening a stream does not create
// one.
void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Splits at spaces; a run of spaces gives no empty words. For "fw  0a" the first space at 2 yields
// "fw", the second at 3 equals from and is skipped, and the rest from 4 yields "0a".
std::vector<std::string> words(const std::string& text)
{
    std::vector<std::string> out;
    size_t from = 0;
    while (from < text.size()) {
        const size_t end = text.find(' ', from);
        if (end != from)
            out.push_back(text.substr(from, end == std::string::npos ? std::string::npos : end - from));
        if (end == std::string::npos)
            break;
        from = end + 1;
    }
    return out;
}

// Digits and lower-case letters only: 'c' gives 12, and any other character, upper-case letters
// included, gives -1.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The device's side of the conversation. onBytes cuts the stream into command lines for handle and
// binary frames for endFrame, and their answers leave through reply. A show passes through three
// stages: an announcement fills the pending fields and sets receiving, blocks are appended if
// answerBlock lets them through, and storeShow puts the result into a bank and ends receiving.
// Binary shows are stored by their last frame, hexadecimal ones only by "sm".
class Device {
public:
    // Only references are kept, so the settings and the port must outlive the device; main
    // declares both before it.
    Device(Settings& settings, lwsim::SimPort& port) : s(settings), port(port) {}

    void onBytes(const std::string& bytes)
    {
        // A chunk may end anywhere, even inside a frame header. What is unfinished stays in line,
        // frame and frameLeft until the next call.
        for (char c : bytes) {
            if (unplugged)
                return;
            if (frameLeft > 0) {
                frame += c;
                if (--frameLeft == 0)
                    endFrame();
                continue;
            }
            line += c;
            // A frame is known by its first four bytes and read by its length, never to a newline.
            if (line.size() == 6 && line.compare(0, 4, "fW \x7F") == 0) {
                // The six header bytes stay at the front of frame, because endFrame reads the
                // length at 4 and 5 and the data from 6.
                frame = line;
                line.clear();
                // The length counts the data alone; the 3 adds two checksum bytes and the newline.
                // Length bytes 0x01 0x02 give 258 + 3 = 261 bytes still to come. Even an empty
                // frame leaves 3, so frameLeft cannot be 0 here and be mistaken for line mode. The
                // casts keep bytes above 0x7F from turning negative where char is signed.
                frameLeft = ((size_t(uint8_t(frame[4])) << 8) | uint8_t(frame[5])) + 3;
                continue;
            }
            if (c != '\n')
                continue;
            std::string text = line.substr(0, line.size() - 1);
            line.clear();
            if (!text.empty() && text.back() == '\r')
                text.pop_back();
            // An empty line goes through as well: it matches no command and is answered with E1.
            handle(text);
        }
    }

private:
    // The way out for all answers, so silence and lateness apply to each of them alike. A delay
    // given by the caller is added to the general one: with --late 200, an announcement due 500 ms
    // late leaves after 700.
    void reply(const std::string& lines, int delayMs = 0)
    {
        if (s.silent)
            return;
        if (s.lateMs > 0)
            port.sendLate(lines, delayMs + s.lateMs);
        else
            port.send(lines, delayMs);
    }
    void ok() { reply("OK\r\n"); }
    void value(const std::string& v) { reply(v + "\r\n" + "OK\r\n"); }
    void error(int n) { reply("E" + std::to_string(n) + "\r\n"); }

    long freeBytes() const
    {
        long used = 0;
        for (const Bank& bank : s.banks)
            used += bank.size;
        return s.memory - used;
    }

    // Writes all four files each time, so an erased bank leaves an empty file rather than its old
    // show.
    void store()
    {
        if (s.storeDir.empty())
            return;
        for (size_t i = 0; i < 4; ++i)
            writeFile(s.storeDir + "/bank" + std::to_string(i + 1) + ".bin", s.banks[i].data);
    }

    // Counts bytes as they came over the line, framing included, since the last announcement. A
    // frame with 120 data bytes counts 129, so a limit of 200 strikes at the second frame, at 258.
    // That block is lost: callers must check unplugged afterwards and give up.
    void countShowBytes(size_t n)
    {
        showBytes += long(n);
        if (s.unplugAfter >= 0 && showBytes >= s.unplugAfter) {
            s.unplugAfter = -1;
            port.transcript().note("unplugged by the fault mode");
            port.unplugNow();
            unplugged = true;
        }
    }

    // Answers one command line. The order of the tests matters: the branch for play and stop
    // accepts any first word beginning with "s", so "sd" and "sm" have to be tested before it.
    // Whatever neither this chain nor settingsCommand knows gets E1.
    void handle(const std::string& text)
    {
        // Comes before any answer, so that one held back for the next question can go out ahead of
        // this line's own.
        port.questionArrived();
        // With N = 2 the counter goes 2, 1, 0 over two answered lines; the third finds 0 and is
        // already left unanswered. The counter then rests at -1 and silence stays. Binary frames
        // do not pass here and are not counted.
        if (s.muteAfter >= 0 && s.muteAfter-- == 0) {
            port.transcript().note("answers nothing from now on");
            s.silent = true;
        }
        const std::vector<std::string> w = words(text);
        const std::string first = w.empty() ? std::string() : w[0];
        if (text == "v") {
            value(s.id);
        } else if (text == "trn") {
            value(s.name);
        } else if (first == "tsn") {
            // Taken from the text rather than the words, so spaces inside the name survive. "tsn"
            // alone empties the name.
            s.name = text.size() > 4 ? text.substr(4) : std::string();
            ok();
        } else if (text == "sd") {
            std::string lines;
            for (size_t i = 0; i < 4; ++i) {
                const Bank& b = s.banks[i];
                // The line for a show called Waltz in the second bank reads "2: 7 1200 1 [Waltz]":
                // bank, key, size, a fixed 1 and the name.
                if (!b.name.empty())
                    lines += std::to_string(i + 1) + ": " + b.key + " " + std::to_string(b.size) + " 1 [" + b.name +
                             "]\r\n";
            }
            reply(lines + "OK\r\n");
        } else if (text == "fsem") {
            if (s.noMemory)
                error(2);
            else
                value(std::to_string(s.memory));
        } else if (text == "fse") {
            value(std::to_string(freeBytes()));
        } else if (first == "sm" && w.size() == 3) {
            // A stamp of "0", a bank outside 1 to 4 (atoi gives 0 for text that is no number) or
            // no collected text maps nothing, yet the answer is still OK. A show that is mapped
            // has been stored before that OK is sent.
            const int bank = std::atoi(w[1].c_str());
            if (bank >= 1 && bank <= 4 && w[2] != "0" && !pendingHex.empty())
                mapHexShow(bank);
            ok();
        } else if (first == "fd" && w.size() == 2) {
            // Free banks have an empty key, which a word from the line can never equal, so they do
            // not match. An unknown key erases nothing and is answered with OK too.
            for (Bank& bank : s.banks)
                if (bank.key == w[1])
                    bank = Bank();
            store();
            ok();
        } else if (text == "fDe") {
            for (Bank& bank : s.banks)
                bank = Bank();
            store();
            ok();
        } else if (text == "p" || first.compare(0, 1, "s") == 0) {
            // Identify, play ("s1 o10000 b5") and stop ("s0").
            ok();
        } else if (first == "fW" && w.size() >= 6 && w[1] == "e") {
            announceBinary(w, text);
        } else if (first == "fw" && w.size() >= 5 && w[1] == "e") {
            announceHex(w, text);
        } else if (first == "fw" && w.size() == 2) {
            hexBlock(w[1]);
        } else if (!settingsCommand(text, w)) {
            error(1);
        }
    }

    // The show's name is the rest of the announcement after its fixed words.
    static std::string nameAfter(const std::string& text, size_t fixedWords)
    {
        // Finds the space that ends the last fixed word by counting spaces, so the words must be
        // separated by single ones. In "fw e 12 480 My show" with 4 fixed words the spaces are at
        // 2, 4, 7 and 11, and the name starts at 12. With too few spaces the name is empty.
        size_t at = 0;
        for (size_t i = 0; i < fixedWords && at != std::string::npos; ++i)
            at = text.find(' ', at + 1);
        return at == std::string::npos ? std::string() : text.substr(at + 1);
    }

    // Common end of both announcements. It has to run after the caller has set receiving, because
    // a refusal takes that back and the blocks that follow are then ignored.
    void announce()
    {
        // Block numbers and the unplug count start again with each announcement, so the fault
        // options count within one show.
        blockIndex = 0;
        showBytes = 0;
        if (s.refuseAnnounce) {
            s.refuseAnnounce = false;
            error(3);
            receiving = false;
            return;
        }
        if (s.lateAnnounceMs >= 0) {
            port.transcript().note("answers the announcement late");
            reply("OK\r\n", s.lateAnnounceMs);
        } else {
            ok();
        }
    }

    // "fW e <stamp> b<bank> <length> <name>"
    void announceBinary(const std::vector<std::string>& w, const std::string& text)
    {
        // Skips the letter in front: "b2" gives 2, and a lone "b" gives 0, which is outside the
        // banks.
        pendingBank = std::atoi(w[3].c_str() + 1);
        pendingLength = std::atol(w[4].c_str());
        pendingName = nameAfter(text, 5);
        pendingData.clear();
        receiving = pendingBank >= 1 && pendingBank <= 4;
        announce();
    }

    // "fw e <stamp> <hex length> <name>"
    void announceHex(const std::vector<std::string>& w, const std::string& text)
    {
        pendingStamp = w[2];
        // Counts hexadecimal digits here, where announceBinary counts bytes; mapHexShow compares
        // it with the length of the text.
        pendingLength = std::atol(w[3].c_str());
        pendingName = nameAfter(text, 4);
        pendingHex.clear();
        pendingData.clear();
        receiving = true;
        announce();
    }

    // Numbers the block and tells whether the caller may keep and acknowledge it. A block struck
    // by a fault is dropped, but its number is used up: with --mute-block 3 the sender's repeat
    // arrives as block 4 and goes through.
    bool answerBlock()
    {
        ++blockIndex;
        if (blockIndex == s.muteBlock) {
            s.muteBlock = -1;
            port.transcript().note("leaves block " + std::to_string(blockIndex) + " unanswered");
            return false;
        }
        if (blockIndex == s.badChecksumBlock) {
            s.badChecksumBlock = -1;
            port.transcript().note("finds the checksum of block " + std::to_string(blockIndex) + " wrong");
            error(7);
            return false;
        }
        return true;
    }

    // Runs once the whole frame is in, n + 9 bytes, so the indexes up to 8 + n below are within
    // it.
    void endFrame()
    {
        // Frames do not go through handle, so the port has to be told of them here.
        port.questionArrived();
        const size_t n = (size_t(uint8_t(frame[4])) << 8) | uint8_t(frame[5]);
        const std::string data = frame.substr(6, n);
        countShowBytes(frame.size());
        if (unplugged)
            return;
        // s1 is the sum of the bytes and s2 the sum of all s1 values so far, both modulo 256. Data
        // 01 02 03 gives s1 = 1, 3, 6 and s2 = 1, 4, 10. The frame carries s2 first, so it ends
        // with 0A 06 and the newline.
        uint8_t s1 = 0, s2 = 0;
        for (char c : data) {
            s1 = uint8_t(s1 + uint8_t(c));
            s2 = uint8_t(s2 + s1);
        }
        const bool good = uint8_t(frame[6 + n]) == s2 && uint8_t(frame[7 + n]) == s1 && frame[8 + n] == '\n';
        // The block is counted before its checksum is judged, so a damaged frame uses up a number
        // as well. Frames outside a show get no answer.
        if (!receiving || !answerBlock())
            return;
        if (!good) {
            port.transcript().note("checksum wrong");
            error(7);
            return;
        }
        pendingData += data;
        // The OK goes out before the show is stored, so the last acknowledgement does not yet mean
        // that the bank's file is written.
        ok();
        if (long(pendingData.size()) >= pendingLength)
            storeShow(pendingBank, pendingData);
    }

    void hexBlock(const std::string& hex)
    {
        // The 4 stands for "fw " and the newline, which are not part of the text.
        countShowBytes(hex.size() + 4);
        if (unplugged || !receiving || !answerBlock())
            return;
        pendingHex += hex;
        ok();
    }

    // Turns the collected text into bytes, two digits each: "0a1f" becomes 10 and 31, and needs an
    // announced length of 4. If the length differs, nothing is stored. The text is cleared either
    // way, so a repeated "sm" finds nothing to map.
    void mapHexShow(int bank)
    {
        std::string data;
        for (size_t i = 0; i + 1 < pendingHex.size(); i += 2)
            data += char(hexValue(pendingHex[i]) * 16 + hexValue(pendingHex[i + 1]));
        if (long(pendingHex.size()) == pendingLength)
            storeShow(bank, data);
        pendingHex.clear();
    }

    // The bank must be 1 to 4; both callers have checked that before. Each stored show gets the
    // next key, which is what "fd" erases by.
    void storeShow(int bank, const std::string& data)
    {
        receiving = false;
        Bank& b = s.banks[size_t(bank - 1)];
        b.key = std::to_string(nextKey++);
        b.name = pendingName;
        b.data = data;
        b.size = int(data.size());
        store();
        port.transcript().note("stored " + std::to_string(data.size()) + " bytes in bank " + std::to_string(bank));
    }

    // The commands for settings and parameters. False means that the line is none of them and
    // nothing has been answered, which leaves the E1 to handle.
    bool settingsCommand(const std::string& text, const std::vector<std::string>& w)
    {
        const std::string& first = w.empty() ? text : w[0];
        if (text == "clf") {
            if (s.noConfig)
                reply("E4\r\n");
            else if (s.clfPartial)
                reply("list\r\n");
            else
                ok();
        } else if (text == "cld") {
            if (s.noConfig)
                error(4);
            else
                ok();
        } else if (first == "cr" && w.size() == 2) {
            const auto found = s.params.find(w[1]);
            // Erasing the name is what limits this to the first read. It leaves the iterator found
            // valid, as that belongs to another container.
            if (s.lateParams.erase(w[1]) != 0) {
                port.transcript().note("answers the first read of " + w[1] + " as unknown");
                error(5);
            } else if (found == s.params.end()) {
                error(5);
            } else {
                value(found->second);
            }
        } else if (text == "cp") {
            std::string lines;
            for (const auto& [name, v] : s.params)
                lines += name + ":" + v + "\r\n";
            reply(lines + "OK\r\n");
        } else if (first == "cw") {
            // The name lies between "cw " and the first '='. In "cw buf-sz=200" that is at 9, so
            // six characters from 3 give "buf-sz" and the rest is the value. Only parameters that
            // already exist can be written.
            const size_t eq = text.find('=');
            const std::string name = eq == std::string::npos ? std::string() : text.substr(3, eq - 3);
            if (name.empty() || !s.params.count(name)) {
                error(5);
            } else {
                if (name != s.dropWrite)
                    s.params[name] = text.substr(eq + 1);
                ok();
            }
        } else if (text == "csf" || text == "cu" || text == "tst") {
            ok();
        } else if (text == "trt") {
            value(s.runTime);
        } else if (text == "trp") {
            value(s.productDate);
        } else if (first == "tsp" && w.size() == 3) {
            const unsigned long word = std::strtoul(w[1].c_str(), nullptr, 16);
            const unsigned long check = std::strtoul(w[2].c_str(), nullptr, 16);
            // The second word must be the bitwise complement of the first, so that both add up to
            // 0xFFFFFFFF: 0x18030500 goes with 0xE7FCFAFF. Anything else is E6 and keeps the old
            // date.
            if (uint32_t(word + check) != 0xFFFFFFFFu) {
                error(6);
            } else {
                char textWord[16];
                std::snprintf(textWord, sizeof textWord, "0x%08lX", word);
                s.productDate = textWord;
                ok();
            }
        } else {
            return false;
        }
        return true;
    }

    Settings& s;
    lwsim::SimPort& port;
    std::string line;
    std::string frame;
    // Bytes missing from the current frame; 0 means that lines are being read.
    size_t frameLeft = 0;
    // True from an accepted announcement until the show is stored. Blocks are ignored otherwise.
    bool receiving = false;
    bool unplugged = false;
    int pendingBank = 0;
    long pendingLength = 0;
    std::string pendingName;
    std::string pendingStamp;
    std::string pendingData;
    std::string pendingHex;
    int blockIndex = 0;
    long showBytes = 0;
    int nextKey = 7;
};

} // namespace

int main(int argc, char** argv)
{
    Settings s;
    lwsim::SimMain sim("lw_sim_zo2", usageText);
    sim.options.portDescription = "ZO2";
    sim.options.hardwareId = "USB VID:PID=1669:1026";
    auto number = [](const std::string& text) { return std::atoi(text.c_str()); };
    sim.option("--id", [&](const std::string& v) { s.id = v; });
    sim.option("--name", [&](const std::string& v) { s.name = v; });
    sim.option("--memory", [&](const std::string& v) { s.memory = std::atol(v.c_str()); });
    sim.flag("--no-memory", [&] { s.noMemory = true; });
    // Needs exactly four fields, so neither key nor name can contain a comma; anything else is
    // ignored. "2,5,Waltz,1200" fills the second bank with 1200 zero bytes under key 5.
    sim.option("--bank", [&](const std::string& v) {
        std::vector<std::string> f;
        size_t from = 0;
        for (size_t end; (end = v.find(',', from)) != std::string::npos; from = end + 1)
            f.push_back(v.substr(from, end - from));
        f.push_back(v.substr(from));
        const int n = f.size() == 4 ? number(f[0]) : 0;
        if (n >= 1 && n <= 4)
            s.banks[size_t(n - 1)] = Bank{f[1], f[2], std::string(size_t(number(f[3])), '\0'), number(f[3])};
    });
    sim.option("--param-set", [&](const std::string& v) {
        if (!lwsim::factoryParamSet(v, s.params))
            std::fprintf(stderr, "lw_sim_zo2: unknown parameter set %s (%s)\n", v.c_str(), lwsim::factoryParamSetNames());
    });
    sim.option("--param", [&](const std::string& v) {
        const size_t eq = v.find('=');
        if (eq != std::string::npos)
            s.params[v.substr(0, eq)] = v.substr(eq + 1);
    });
    sim.option("--store", [&](const std::string& v) { s.storeDir = v; });
    sim.flag("--silent", [&] { s.silent = true; });
    sim.option("--late", [&](const std::string& v) { s.lateMs = number(v); });
    sim.flag("--answer-on-next", [&] { s.answerOnNext = true; });
    sim.option("--mute-after", [&](const std::string& v) { s.muteAfter = number(v); });
    sim.option("--late-announce", [&](const std::string& v) { s.lateAnnounceMs = number(v); });
    sim.flag("--refuse-announce", [&] { s.refuseAnnounce = true; });
    sim.option("--mute-block", [&](const std::string& v) { s.muteBlock = number(v); });
    sim.option("--bad-checksum", [&](const std::string& v) { s.badChecksumBlock = number(v); });
    sim.option("--unplug-after", [&](const std::string& v) { s.unplugAfter = std::atol(v.c_str()); });
    sim.flag("--clf-partial", [&] { s.clfPartial = true; });
    sim.flag("--no-config", [&] { s.noConfig = true; });
    sim.option("--drop-write", [&](const std::string& v) { s.dropWrite = v; });
    sim.flag("--no-product-date", [&] { s.productDate = lwsim::noProductDate; });
    sim.option("--late-param", [&](const std::string& v) { s.lateParams.insert(v); });
    // A code of 0 or more ends the program with it; a negative one means carry on.
    if (const int code = sim.parse(argc, argv); code >= 0)
        return code;

    // Created after parsing, because it takes its options from what the command line set.
    lwsim::SimPort port(sim.options);
    if (!sim.start(port))
        return 1;
    port.setAnswerOnNextQuestion(s.answerOnNext);
    Device device(s, port);
    return port.run([&](const std::string& bytes) { device.onBytes(bytes); });
}
