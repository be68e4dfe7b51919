// A plain line device for the serial transport's tests: it reads lines ended by "\n" (a "\r"
// before it is dropped) and answers each from a table. Fault modes: silence, a device that
// stops reading, answers without newline (a table entry without one), answers sent in pieces.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

#include "SimMain.h"

namespace {

const char* usageText =
    "lw_sim_line: a simulated serial device that answers lines from a table.\n"
    "\n"
    "Usage: lw_sim_line [options]\n"
    "  --answer 'LINE=REPLY'  answer LINE with REPLY (escapes \\r \\n \\t \\\\ \\xHH; repeatable)\n"
    "  --table PATH           more answers, one a line: LINE, a tab, REPLY (same escapes)\n"
    "  --default REPLY        the answer to any other line (default: none)\n"
    "  --echo                 send every line back, with \"\\r\\n\", before its answer\n"
    "  --silent               read everything, answer nothing\n"
    "  --stop-reading         never read: the application's writes stall once the kernel's\n"
    "                         buffer is full\n"
    "  --pieces N             send every answer in N pieces ...\n"
    "  --piece-gap MS         ... MS milliseconds apart (default 20)\n"
    "  An answer may hold \"<pause MS>\": the rest follows MS milliseconds later.\n"
    "Lines for the harness itself:\n"
    "  !sim stall MS          read nothing for MS milliseconds (negative: for ever)\n"
    "  !sim stats             answer \"bytes=N fnv=XXXXXXXX\": the bytes received before this line\n"
    "  !sim bulk N            answer N bytes in lines of 64, then \"OK\\r\\n\"\n"
    "Options of every simulator:\n"
    "%s"
    "\n"
    "It prints \"PORT /dev/pts/N\" once the port is ready. To talk to it by hand:\n"
    "  lw_sim_line --answer 'v=HW:LINE 1.0\\r\\nOK\\r\\n' &\n"
    "  socat - /dev/pts/N,rawer        (type v and Return; Ctrl+C ends)\n"
    "or picocom -b 115200 --omap crlf /dev/pts/N.\n";

struct Settings {
    // Keyed by the line without its line end. The handlers assign by key, so a LINE given twice
    // keeps the later reply.
    std::map<std::string, std::string> answers;
    // Tells a default reply that was given, even an empty one, from none at all.
    bool hasDefault = false;
    std::string defaultAnswer;
    bool echo = false;
    bool silent = false;
    bool stopReading = false;
    int pieces = 1;
    int pieceGapMs = 20;
};

void readTable(const std::string& path, Settings& settings)
{
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        // The first tab splits the line, so LINE may hold "=" here, which --answer cannot express.
        // A line without a tab is passed over. Only REPLY is unescaped; LINE is taken as it
        // stands.
        const size_t tab = line.find('\t');
        if (tab != std::string::npos)
            settings.answers[line.substr(0, tab)] = lwsim::unescape(line.substr(tab + 1));
    }
}

// Builds whole 64-byte lines until the wanted count is reached, then cuts to exactly that count:
// 100 gives one full line and 36 bytes of the second, with "OK\r\n" straight after them and not
// counted.
std::string bulk(long bytes)
{
    std::string out;
    long line = 0;
    while (long(out.size()) < bytes) {
        char head[16];
        // The remainder keeps the number at five digits, so the head stays 7 characters long
        // however many lines are asked for.
        std::snprintf(head, sizeof head, "D%05ld ", line++ % 100000);
        std::string text = head;
        text.resize(62, char('a' + line % 26));
        text += "\r\n";
        out += text;
    }
    out.resize(size_t(bytes));
    return out + "OK\r\n";
}

// Sends one stretch of an answer, split when --pieces asks for it. Ten bytes in 3 pieces go as 3,
// 3 and 4, because the division rounds down and the last piece takes the rest. delayMs holds back
// the first piece only.
void answerPart(lwsim::SimPort& port, const Settings& settings, const std::string& text, int delayMs)
{
    if (settings.pieces <= 1 || text.size() < 2) {
        port.send(text, delayMs);
        return;
    }
    // No more pieces than bytes, so that size is at least 1 and no piece is empty.
    const size_t pieces = std::min(size_t(settings.pieces), text.size());
    const size_t size = text.size() / pieces;
    for (size_t i = 0; i < pieces; ++i) {
        const size_t from = i * size;
        const size_t length = i + 1 == pieces ? std::string::npos : size;
        port.send(text.substr(from, length), i == 0 ? delayMs : settings.pieceGapMs);
    }
}

// "<pause MS>" inside an answer holds the rest back for MS milliseconds.
void answer(lwsim::SimPort& port, const Settings& settings, const std::string& text)
{
    static const std::string mark = "<pause ";
    size_t from = 0;
    int delayMs = 0;
    for (;;) {
        const size_t at = text.find(mark, from);
        // A mark without its ">" is plain text: close stays npos and the rest goes out unchanged.
        const size_t close = at == std::string::npos ? at : text.find('>', at);
        if (close == std::string::npos) {
            answerPart(port, settings, text.substr(from), delayMs);
            return;
        }
        // With "A<pause 50>B", "A" goes out first and "B" follows with a delay of 50. Two pauses
        // side by side have no text between them, so an empty send carries the first wait;
        // otherwise the second would replace it.
        if (at > from)
            answerPart(port, settings, text.substr(from, at - from), delayMs);
        else if (delayMs > 0)
            port.send("", delayMs);
        delayMs = std::atoi(text.substr(at + mark.size(), close - at - mark.size()).c_str());
        from = close + 1;
    }
}

} // namespace

int main(int argc, char** argv)
{
    Settings settings;
    lwsim::SimMain sim("lw_sim_line", usageText);
    sim.options.portDescription = "Line device";
    sim.option("--answer", [&](const std::string& spec) {
        // The first "=" splits, so REPLY may hold more of them but LINE none.
        const size_t eq = spec.find('=');
        if (eq != std::string::npos)
            settings.answers[spec.substr(0, eq)] = lwsim::unescape(spec.substr(eq + 1));
    });
    sim.option("--table", [&](const std::string& path) { readTable(path, settings); });
    sim.option("--default", [&](const std::string& reply) {
        settings.hasDefault = true;
        settings.defaultAnswer = lwsim::unescape(reply);
    });
    sim.flag("--echo", [&] { settings.echo = true; });
    sim.flag("--silent", [&] { settings.silent = true; });
    sim.flag("--stop-reading", [&] { settings.stopReading = true; });
    sim.option("--pieces", [&](const std::string& n) { settings.pieces = std::atoi(n.c_str()); });
    sim.option("--piece-gap", [&](const std::string& ms) { settings.pieceGapMs = std::atoi(ms.c_str()); });
    if (const int code = sim.parse(argc, argv); code >= 0)
        return code;

    lwsim::SimPort port(sim.options);
    if (!sim.start(port))
        return 1;
    // Set before run(), so that not even the first bytes are read.
    if (settings.stopReading)
        port.stallReading(-1);

    // The unfinished line and the counters live outside the handler, since one line may arrive
    // over several calls.
    std::string pending;
    // "!sim stats" reports what came before its own line: the running count and hash are
    // noted at the first byte of every line.
    uint64_t count = 0, countAtLineStart = 0;
    uint32_t hash = 2166136261u, hashAtLineStart = hash;
    bool atLineStart = true;
    return port.run([&](const std::string& bytes) {
        for (char c : bytes) {
            if (atLineStart) {
                countAtLineStart = count;
                hashAtLineStart = hash;
                atLineStart = false;
            }
            ++count;
            // FNV-1a in 32 bits; the product wraps by design. Without the cast a byte from 0x80 up
            // could be sign-extended and change the upper bits of the hash.
            hash = (hash ^ uint8_t(c)) * 16777619u;
            if (c != '\n') {
                pending += c;
                continue;
            }
            atLineStart = true;
            std::string line = pending;
            pending.clear();
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            const uint64_t before = countAtLineStart;
            const uint32_t hashBefore = hashAtLineStart;
            // Harness lines are handled before --silent, --echo and the table, so they still work
            // on a silent device and are not echoed. An unknown "!sim" command gets no answer.
            if (line.rfind("!sim ", 0) == 0) {
                const std::string command = line.substr(5);
                if (command.rfind("stall ", 0) == 0)
                    port.stallReading(std::atoi(command.substr(6).c_str()));
                else if (command == "stats") {
                    char text[64];
                    // After "v\r\n" alone this gives bytes=3. Earlier harness lines count too, as
                    // their bytes pass through the same counters.
                    std::snprintf(text, sizeof text, "bytes=%llu fnv=%08X\r\n", (unsigned long long)before,
                                  hashBefore);
                    port.send(text);
                } else if (command.rfind("bulk ", 0) == 0)
                    answer(port, settings, bulk(std::atol(command.substr(5).c_str())));
                continue;
            }
            if (settings.silent)
                continue;
            if (settings.echo)
                port.send(line + "\r\n");
            // The whole line must match, case included; an empty line is looked up like any other.
            const auto found = settings.answers.find(line);
            if (found != settings.answers.end())
                answer(port, settings, found->second);
            else if (settings.hasDefault)
                answer(port, settings, settings.defaultAnswer);
        }
    });
}
