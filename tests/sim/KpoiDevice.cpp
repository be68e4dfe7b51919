// A Kpoi poi on USB: its identity line, banks, memory figures and name, the show upload (a
// header line answered by exactly "OK\r\n", then the script with no length or end mark: the
// payload ends at a short idle gap and is confirmed with "OK\r\n"), erase, format, play,
// stop, the identify colours, and the restart into its bootloader on "R55". The bootloader is
// this program again on a new pseudo-terminal: it sends its "BOOT01" line unprompted and
// acknowledges each firmware line (ended by "\r") with a single 'O'.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "SimMain.h"

// Handed to posix_spawn, so that the bootloader process inherits this one's environment.
extern char** environ;

namespace {

const char* usageText =
    "lw_sim_kpoi: a simulated Kpoi poi on USB, with its bootloader.\n"
    "\n"
    "Usage: lw_sim_kpoi [options]\n"
    "  --id TEXT            answer to \"v\" (default KPOI5_160_v0.44_A)\n"
    "  --name TEXT          answer to \"i\" (default Kpoi); --no-name answers \"ERR - Bad cmd\"\n"
    "  --memory KIB         total show memory (default 4096); --no-memory ignores \"n\"\n"
    "  --bank N,NAME,KIB    a show already stored in bank N (1-4)\n"
    "  --store DIR          write every stored script to DIR/bankN.txt and the firmware\n"
    "                       lines to DIR/firmware.txt\n"
    "  --format-delay MS    a generation 5 format answers \"OK\" after MS (default 300)\n"
    "Fault modes (an upload fault strikes once; the next upload goes through):\n"
    "  --silent             read everything, answer nothing\n"
    "  --late MS            every answer MS milliseconds after its own question (answers\n"
    "                       keep their order: one still going out delays the next)\n"
    "  --late-first WORD=MS the first answer to WORD (a command's first word) MS\n"
    "                       milliseconds after its question, the others at once\n"
    "  --answer-on-next     every answer held until the next question comes\n"
    "  --pause-mid-line MS  stop for MS milliseconds halfway through every answer, as a\n"
    "                       device whose line the USB link holds up\n"
    "  --wake-after N       answer nothing to the first N lines, as a device still starting\n"
    "  --late-header MS     answer the upload header MS milliseconds late; what came\n"
    "                       meanwhile and what follows, until the line idles, is the show\n"
    "  --refuse-header      answer the upload header \"ERR\"\n"
    "  --no-final-ok        drop a payload without confirming it\n"
    "  --late-confirm MS    store the show, but confirm it MS milliseconds after it ended\n"
    "  --stall-after N,MS   read nothing for MS milliseconds once N payload bytes came in,\n"
    "                       as a device writing its memory (the show goes on afterwards)\n"
    "  --unplug-after N     unplug once N payload bytes came in\n"
    "  --boot-line TEXT     the bootloader's first line (default BOOT01)\n"
    "  --boot-silent        the bootloader sends no first line\n"
    "  --boot-errors        the bootloader answers 'E' to every line\n"
    "  --boot-mute          the bootloader never answers\n"
    "  --boot-mute-after N  the bootloader acknowledges N lines, then answers nothing\n"
    "  --boot-vanish        the bootloader sends no first line and is unplugged at the first\n"
    "                       byte it receives (the test's nudge while the application waits)\n"
    "  --boot-chatter       the bootloader answers no line, but sends '.' without end\n"
    "                       from the first line on (as fast as the port takes them\n"
    "                       with --no-pacing)\n"
    "Options of every simulator:\n"
    "%s"
    "After \"R55\" the port goes and the bootloader's comes (its link is the --link path\n"
    "with \".boot\" appended), listed in the --extra-ports file the same way.\n"
    "\n"
    "It prints \"PORT /dev/pts/N\" once the port is ready; talk to it by hand with\n"
    "  socat - /dev/pts/N,rawer        (type v, d, n or i and Return; Ctrl+C ends)\n";

// The idle time after the last payload byte that ends a show. A sender that pauses longer in the
// middle of a show has it stored cut off, and the rest is then read as command lines.
constexpr int payloadGapMs = 100;
// The application starts the payload 500 ms after the header.
constexpr int firstPayloadWaitMs = 2000;

// An empty name marks an empty bank for the "d" answer. The size is kept apart from the script
// because a bank given with --bank has a size but no script.
struct Bank {
    std::string name;
    std::string script;
    int usedKiB = 0;
};

// Filled by the command line, then changed by the running device: names and banks follow the
// commands, and the faults that strike once reset their own field when they do. Where -1 means
// off, 0 is a usable value, so that --late-header 0 still takes the late path.
struct Settings {
    std::string id = "KPOI5_160_v0.44_A";
    std::string name = "Kpoi";
    bool noName = false;
    int memoryKiB = 4096;
    bool noMemory = false;
    std::vector<Bank> banks = std::vector<Bank>(4);
    std::string storeDir;
    int formatDelayMs = 300;
    bool silent = false;
    int lateMs = 0;
    std::map<std::string, int> lateFirst;
    bool answerOnNext = false;
    int midLinePauseMs = 0;
    int wakeAfter = 0;
    int lateHeaderMs = -1;
    bool refuseHeader = false;
    bool noFinalOk = false;
    int lateConfirmMs = -1;
    long stallAfter = -1;
    int stallMs = 0;
    long unplugAfter = -1;
    std::string bootLine = "BOOT01";
    bool bootSilent = false;
    bool bootErrors = false;
    bool bootMute = false;
    int bootMuteAfter = -1;
    bool bootChatter = false;
    bool bootVanish = false;
    bool bootloader = false;
};

void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Rounds up to whole KiB: 0 bytes give 0, 1 and 1024 bytes give 1, 1025 bytes give 2.
int kiBFor(const std::string& script)
{
    return int((script.size() + 1023) / 1024);
}

// The device proper, which is in one of two modes: it collects command lines, or it collects a
// show's payload. onBytes() feeds both; a valid upload header switches to the payload, and since
// no byte marks the end of a show, tick() switches back by the clock. Without regular ticks an
// upload would not finish. The settings and the port are held by reference and must outlive it.
class Device {
public:
    Device(Settings& settings, lwsim::SimPort& port, std::vector<std::string> argv)
        : s(settings), port(port), argv(std::move(argv))
    {
    }

    void onBytes(const std::string& bytes)
    {
        // The mode is checked for every byte, because one read can hold the end of a header and
        // the start of the show.
        for (char c : bytes) {
            // A device busy before its late header answer keeps what comes meanwhile.
            if (inPayload || headerPending) {
                payload += c;
                lastPayloadByte = Clock::now();
                // Resetting the threshold first makes the stall strike once. With --stall-after
                // 5000,300 the 5000th payload byte starts a pause of 300 ms.
                if (s.stallAfter >= 0 && long(payload.size()) >= s.stallAfter) {
                    s.stallAfter = -1;
                    port.stallReading(s.stallMs);
                    // The pause is the device's own: it does not end the show.
                    pausedUntil = Clock::now() + std::chrono::milliseconds(s.stallMs);
                }
                if (s.unplugAfter >= 0 && long(payload.size()) >= s.unplugAfter) {
                    s.unplugAfter = -1;
                    port.transcript().note("unplugged by the fault mode");
                    port.unplugNow();
                    // Leaving the payload mode keeps tick() from storing the partial show; the
                    // rest of this read is dropped with the return.
                    inPayload = false;
                    return;
                }
                continue;
            }
            if (c != '\n') {
                line += c;
                continue;
            }
            // A command ends at "\n", and one "\r" before it is dropped, so "v\n" and "v\r\n" are
            // the same question.
            std::string text = line;
            line.clear();
            if (!text.empty() && text.back() == '\r')
                text.pop_back();
            handle(text);
        }
    }

    // The payload ends at an idle gap; a header answered but followed by nothing is dropped.
    void tick()
    {
        // Bytes that came before the late answer already count as payload. If the last of them is
        // older than the gap by now, the checks below end the show in this same call and the
        // confirmation directly follows the header's answer.
        if (headerPending && Clock::now() >= headerDue) {
            headerPending = false;
            port.transcript().note("answers the header late");
            port.send("OK\r\n");
            inPayload = true;
            payloadFrom = Clock::now();
        }
        if (!inPayload || Clock::now() < pausedUntil)
            return;
        // Measures the gap from the end of the stall, so that bytes held up meanwhile still have
        // time to arrive: with the last byte at 0 ms and a stall until 300 ms, the show ends at
        // 400 ms at the earliest.
        lastPayloadByte = std::max(lastPayloadByte, pausedUntil);
        // Before the first byte the wait runs from the accepted header, since lastPayloadByte may
        // still belong to an earlier upload.
        if (payload.empty() ? Clock::now() - payloadFrom < std::chrono::milliseconds(firstPayloadWaitMs)
                            : Clock::now() - lastPayloadByte < std::chrono::milliseconds(payloadGapMs))
            return;
        if (payload.empty()) {
            inPayload = false;
            port.transcript().note("no payload came");
        } else {
            endPayload();
        }
    }

    ~Device()
    {
        // Ends the bootloader together with the device and waits for it, so that no zombie process
        // is left. The test for a positive pid matters: kill() with -1 would signal every process
        // it may reach.
        if (bootloaderPid > 0) {
            ::kill(bootloaderPid, SIGTERM);
            int status = 0;
            ::waitpid(bootloaderPid, &status, 0);
        }
    }

private:
    using Clock = std::chrono::steady_clock;

    // Sends an answer with the delay faults applied. The extra delay for a command word adds to
    // the general one and is used up by the first answer: with --late 50 and --late-first v=300,
    // the first "v" is answered after 350 ms and the next after 50 ms.
    void answer(const std::string& text)
    {
        int lateMs = s.lateMs;
        const auto first = s.lateFirst.find(question);
        if (first != s.lateFirst.end()) {
            lateMs += first->second;
            s.lateFirst.erase(first);
        }
        // An answer of fewer than two characters cannot be halved; this includes the empty "d"
        // answer. "OK\r\n" is split into "OK" and "\r\n".
        if (s.midLinePauseMs <= 0 || text.size() < 2) {
            port.sendLate(text, lateMs);
            return;
        }
        port.sendLate(text.substr(0, text.size() / 2), lateMs);
        port.send(text.substr(text.size() / 2), s.midLinePauseMs);
    }

    // Carries out one command line. The port is told of the question before the silent and wake
    // checks, so lines that get no answer count as questions too. A line swallowed by those checks
    // has no effect at all: an upload header among them starts no payload.
    void handle(const std::string& text)
    {
        port.questionArrived();
        // Stays set through a following payload, so the confirmation of an upload is still looked
        // up under the header's first word.
        question = text.substr(0, text.find(' '));
        if (s.silent)
            return;
        if (s.wakeAfter > 0) {
            --s.wakeAfter;
            port.transcript().note("still starting: no answer");
            return;
        }
        if (text == "v") {
            answer(s.id + "\r\n");
        } else if (text == "d") {
            // Empty banks are left out but the numbers stay: with shows in banks 1 and 3 the lines
            // start with "1:" and "3:".
            std::string reply;
            for (size_t i = 0; i < 4; ++i)
                if (!s.banks[i].name.empty())
                    reply += std::to_string(i + 1) + ":" + s.banks[i].name + "\r\n";
            answer(reply);
        } else if (text == "n") {
            if (s.noMemory)
                return;
            // The total comes first, then the four banks in order, empty ones as 0: "MEM[kB]:
            // 4096,12,0,0,0" for 12 KiB in bank 1.
            std::string reply = "MEM[kB]: " + std::to_string(s.memoryKiB);
            for (const Bank& bank : s.banks)
                reply += "," + std::to_string(bank.usedKiB);
            answer(reply + "\r\n");
        } else if (text == "i") {
            answer((s.noName ? std::string("ERR - Bad cmd") : s.name) + "\r\n");
        } else if (text[0] == 'j') {
            // Renames the device without an answer; the next "i" returns the new name, unless
            // --no-name is set.
            s.name = text.substr(1);
        } else if (text[0] == 'w') {
            startUpload(text.substr(1));
        } else if (text == "e0") {
            for (Bank& bank : s.banks)
                bank = Bank();
            // Also overwrites the stored script files with empty ones, so that the folder matches
            // the banks.
            store();
            // Only generation 5 confirms; the older ones restart.
            if (s.id.compare(0, 5, "KPOI5") == 0)
                port.send("OK\r\n", s.formatDelayMs);
        } else if (text[0] == 'e' && text.size() == 2 && text[1] >= '1' && text[1] <= '4') {
            s.banks[size_t(text[1] - '1')] = Bank();
            store();
            answer("OK\r\n");
        } else if (text[0] == 't' || text == "s0" || text.compare(0, 3, "l0x") == 0) {
            // Play, stop and the identify colours are only seen in the transcript.
        } else if (text == "R55") {
            restartIntoBootloader();
        } else {
            // An empty line ends up here as well, since text[0] of an empty string reads as a null
            // character and matches none of the letters above.
            answer("ERR - Bad cmd\r\n");
        }
    }

    void startUpload(const std::string& header)
    {
        // Expects "BANK,NAME" with a single digit for the bank: "2,Show" selects bank 2, while
        // "12,Show" has its comma at position 2 and is refused as bank 0. Only the first comma
        // separates, so a name may hold further ones.
        const size_t comma = header.find(',');
        const int bank = comma == 1 ? header[0] - '0' : 0;
        if (bank < 1 || bank > 4 || s.refuseHeader) {
            // Cleared on any refusal, so the header of the next attempt is accepted if it is
            // valid.
            s.refuseHeader = false;
            answer("ERR\r\n");
            return;
        }
        uploadBank = bank;
        uploadName = header.substr(comma + 1);
        // Has to happen before either way into the payload, because the late path collects bytes
        // from now on, before the header is answered.
        payload.clear();
        if (s.lateHeaderMs >= 0) {
            headerPending = true;
            headerDue = Clock::now() + std::chrono::milliseconds(s.lateHeaderMs);
            s.lateHeaderMs = -1;
            // Returns without an answer; tick() sends it once headerDue has passed and starts the
            // payload mode then.
            return;
        }
        inPayload = true;
        payloadFrom = Clock::now();
        answer("OK\r\n");
    }

    // Closes the upload and returns to command lines. The bank changes here and not while the
    // bytes arrive, so an upload that is dropped or unplugged leaves the earlier show in place.
    void endPayload()
    {
        inPayload = false;
        if (s.noFinalOk) {
            s.noFinalOk = false;
            port.transcript().note("drops the payload of " + std::to_string(payload.size()) + " bytes");
            return;
        }
        Bank& bank = s.banks[size_t(uploadBank - 1)];
        bank.name = uploadName;
        bank.script = payload;
        bank.usedKiB = kiBFor(payload);
        store();
        port.transcript().note("stored " + std::to_string(payload.size()) + " bytes in bank " +
                               std::to_string(uploadBank));
        // The show is already stored at this point; just the confirmation is held back, and only
        // for this one upload.
        if (s.lateConfirmMs >= 0) {
            port.send("OK\r\n", s.lateConfirmMs);
            s.lateConfirmMs = -1;
            return;
        }
        answer("OK\r\n");
    }

    void store()
    {
        if (s.storeDir.empty())
            return;
        // Rewrites all four files each time, so they mirror the banks after any change. A bank
        // filled with --bank has no script and gives an empty file.
        for (size_t i = 0; i < 4; ++i)
            writeFile(s.storeDir + "/bank" + std::to_string(i + 1) + ".txt", s.banks[i].script);
    }

    // The device restarts: its port goes away and the bootloader's appears with the same ids.
    void restartIntoBootloader()
    {
        port.transcript().note("restarts into the bootloader");
        // The bootloader gets the device's own command line plus one flag, so it keeps the same
        // ids, store folder and fault modes.
        std::vector<std::string> args = argv;
        args.push_back("--bootloader");
        std::vector<char*> raw;
        // These pointers lead into the strings of args, which must therefore not change until the
        // spawn is done.
        for (std::string& a : args)
            raw.push_back(a.data());
        // posix_spawn needs the null pointer as the end of the argument list. It takes raw[0] as a
        // path and does not search PATH, so the simulator has to be started by a path that is
        // valid from its working directory.
        raw.push_back(nullptr);
        if (::posix_spawn(&bootloaderPid, raw[0], nullptr, nullptr, raw.data(), environ) != 0)
            bootloaderPid = -1;
        // The port goes even if the spawn failed; the application then sees the device vanish and
        // no bootloader appear.
        port.unplugNow();
    }

    Settings& s;
    lwsim::SimPort& port;
    std::vector<std::string> argv;
    // The unfinished command line, kept between reads.
    std::string line;
    // The first word of the question being answered.
    std::string question;
    bool inPayload = false;
    std::string payload;
    Clock::time_point lastPayloadByte;
    Clock::time_point payloadFrom;
    Clock::time_point pausedUntil;
    bool headerPending = false;
    Clock::time_point headerDue;
    // From 1 to 4 once a header was accepted; endPayload() subtracts 1 for the index.
    int uploadBank = 0;
    std::string uploadName;
    pid_t bootloaderPid = -1;
};

// Plays the bootloader in its own process until its port ends. It collects firmware lines and
// acknowledges them one by one, with the boot faults applied on the way. The options must be
// changed before the port is made from them, since the suffixes keep its transcript and link apart
// from those of the device process.
int runBootloader(Settings& s, lwsim::SimMain& sim)
{
    // Ends with the device program that started it.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (!sim.options.transcriptPath.empty())
        sim.options.transcriptPath += ".boot";
    if (!sim.options.linkPath.empty())
        sim.options.linkPath += ".boot";
    sim.options.portDescription = "Kpoi bootloader";
    lwsim::SimPort port(sim.options);
    if (!sim.start(port))
        return 1;
    std::string firmware;
    std::string pending;
    int acknowledged = 0;
    bool chattering = false;
    // The vanish fault also suppresses the announcement, as the port is to go at the first byte
    // received.
    if (!s.bootSilent && !s.bootVanish) {
        port.transcript().note("bootloader announces itself");
        port.send(s.bootLine + "\r\n", 50);
    }
    return port.run([&](const std::string& bytes) {
        if (s.bootVanish) {
            s.bootVanish = false;
            port.transcript().note("bootloader unplugged by the fault mode");
            port.unplugNow();
            return;
        }
        for (char c : bytes) {
            // Only "\r" ends a firmware line; a "\n" would stay as part of the next one. In the
            // stored file the lines end with "\n" instead.
            if (c != '\r') {
                pending += c;
                continue;
            }
            firmware += pending + "\n";
            pending.clear();
            if (!s.storeDir.empty())
                writeFile(s.storeDir + "/firmware.txt", firmware);
            // The flag keeps the tick from being installed again at each further line. From then
            // on the dots come from the tick, whether or not more lines arrive.
            if (s.bootChatter && !chattering) {
                chattering = true;
                port.setTick([&port] { port.send(std::string(256, '.')); }, 10);
            }
            if (s.bootMute || s.bootChatter || (s.bootMuteAfter >= 0 && acknowledged >= s.bootMuteAfter))
                continue;
            port.send(s.bootErrors ? "E" : "O");
            ++acknowledged;
        }
    });
}

} // namespace

// One program for both roles: the options fill the settings, then --bootloader decides between the
// bootloader and the device.
int main(int argc, char** argv)
{
    Settings s;
    lwsim::SimMain sim("lw_sim_kpoi", usageText);
    sim.options.portDescription = "Kpoi";
    sim.options.hardwareId = "USB VID:PID=1669:1026";
    // Text that is not a number gives 0.
    auto number = [](const std::string& text) { return std::atoi(text.c_str()); };
    sim.option("--id", [&](const std::string& v) { s.id = v; });
    sim.option("--name", [&](const std::string& v) { s.name = v; });
    sim.flag("--no-name", [&] { s.noName = true; });
    sim.option("--memory", [&](const std::string& v) { s.memoryKiB = number(v); });
    sim.flag("--no-memory", [&] { s.noMemory = true; });
    sim.option("--bank", [&](const std::string& v) {
        // The first and the last comma delimit the name, so it may contain commas: "2,Red,Blue,12"
        // stores "Red,Blue" with 12 KiB in bank 2. With one comma or none both positions are equal
        // and the option is ignored.
        const size_t a = v.find(','), b = v.rfind(',');
        const int n = number(v.substr(0, a));
        if (n >= 1 && n <= 4 && a != b)
            s.banks[size_t(n - 1)] = Bank{v.substr(a + 1, b - a - 1), std::string(), number(v.substr(b + 1))};
    });
    sim.option("--store", [&](const std::string& v) { s.storeDir = v; });
    sim.option("--format-delay", [&](const std::string& v) { s.formatDelayMs = number(v); });
    sim.flag("--silent", [&] { s.silent = true; });
    sim.option("--late", [&](const std::string& v) { s.lateMs = number(v); });
    sim.option("--late-first", [&](const std::string& v) {
        const size_t eq = v.find('=');
        if (eq != std::string::npos)
            s.lateFirst[v.substr(0, eq)] = number(v.substr(eq + 1));
    });
    sim.flag("--answer-on-next", [&] { s.answerOnNext = true; });
    sim.option("--pause-mid-line", [&](const std::string& v) { s.midLinePauseMs = number(v); });
    sim.option("--wake-after", [&](const std::string& v) { s.wakeAfter = number(v); });
    sim.option("--late-header", [&](const std::string& v) { s.lateHeaderMs = number(v); });
    sim.flag("--refuse-header", [&] { s.refuseHeader = true; });
    sim.flag("--no-final-ok", [&] { s.noFinalOk = true; });
    sim.option("--late-confirm", [&](const std::string& v) { s.lateConfirmMs = number(v); });
    sim.option("--stall-after", [&](const std::string& v) {
        const size_t comma = v.find(',');
        // atol stops at the comma, so "5000,300" gives 5000 here; without a comma the stall lasts
        // 0 ms.
        s.stallAfter = std::atol(v.c_str());
        s.stallMs = comma == std::string::npos ? 0 : number(v.substr(comma + 1));
    });
    sim.option("--unplug-after", [&](const std::string& v) { s.unplugAfter = std::atol(v.c_str()); });
    sim.option("--boot-line", [&](const std::string& v) { s.bootLine = v; });
    sim.flag("--boot-silent", [&] { s.bootSilent = true; });
    sim.flag("--boot-errors", [&] { s.bootErrors = true; });
    sim.flag("--boot-mute", [&] { s.bootMute = true; });
    sim.option("--boot-mute-after", [&](const std::string& v) { s.bootMuteAfter = number(v); });
    sim.flag("--boot-chatter", [&] { s.bootChatter = true; });
    sim.flag("--boot-vanish", [&] { s.bootVanish = true; });
    // Missing from the usage text because the device passes it to itself in
    // restartIntoBootloader().
    sim.flag("--bootloader", [&] { s.bootloader = true; });
    if (const int code = sim.parse(argc, argv); code >= 0)
        return code;

    if (s.bootloader) {
        const int code = runBootloader(s, sim);
        return code;
    }
    lwsim::SimPort port(sim.options);
    if (!sim.start(port))
        return 1;
    port.setAnswerOnNextQuestion(s.answerOnNext);
    // Declared after the port, so it is destroyed first, while the port it refers to still exists.
    // It takes a copy of the whole command line for the later restart.
    Device device(s, port, std::vector<std::string>(argv, argv + argc));
    port.setTick([&] { device.tick(); }, 10);
    return port.run([&](const std::string& bytes) { device.onBytes(bytes); });
}
