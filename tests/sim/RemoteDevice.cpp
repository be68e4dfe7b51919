// A radio remote with its paired slaves, for the remote's tests: it echoes each command once
// the whole line has arrived, answers with body lines "PFX>k:v;k:v" and ends with a prompt,
// every line ending in "\r\n". Fault modes are given per command word.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "RadioUploadSlave.h"
#include "RemoteBoot.h"
#include "FactoryParams.h"
#include "RadioFwSlave.h"
#include "RemoteProStore.h"
#include "RemoteProUpdate.h"
#include "SimPort.h"

namespace {

// This text is a printf format: its single %s takes the common options in main(), so a literal
// percent sign added here has to be doubled.
const char* usageText =
    "lw_sim_remote: a simulated radio remote with paired slaves.\n"
    "\n"
    "Usage: lw_sim_remote [options]\n"
    "  --kind classic|new|pro  model: HW GMM-, VUZ- or brdl- (default classic)\n"
    "  --date YYYYMMDD         firmware date (default 20220115)\n"
    "  --group                 group mode (M:G with SB and LA); otherwise M:B\n"
    "  --status TEXT           ST value (default idle)\n"
    "  --slaves N              N slaves with generated uids (default 2)\n"
    "  --slave UID             one more slave with this uid (repeatable)\n"
    "  --model CODE            slaves' model code (default L060)\n"
    "  --slave-dt TEXT         slaves' firmware DT in ginfo (default 20210803142233)\n"
    "  --bank N=LINE           every slave's bank N (1-4) as \"key size second[name]\"\n"
    "  --memory TOTAL,FREE     every slave's show memory in bytes (default 65536,40960)\n"
    "  --fv TEXT               remote Pro's FV value in pinfo (default 1)\n"
    "  --out-of-range UID      this slave answers no radio command (glist UID, ginfo, dcmd)\n"
    "  --pairing UID           a unit found while pairing: \"gadd\" reports ST:pair and minfo\n"
    "                          lists \"GRP>R:s;DA:UID\" until \"gstop\" (repeatable)\n"
    "  --pairing-new N         hostile: while pairing, every minfo lists N more units never\n"
    "                          listed before, without end\n"
    "  --slave-params newer|older  every slave keeps this whole factory parameter set\n"
    "                          (newer: two outputs with segments; older: without segments)\n"
    "  --slave-param NAME=VALUE  one more factory parameter of every slave (repeatable)\n"
    "  --slave-drop-write NAME  \"cw NAME=...\" is answered OK but not kept\n"
    "  --slave-no-product-date  every slave answers \"trp\" with 0xFFFFFFFF (no date yet)\n"
    "                          until \"tsp\" sets one\n"
    "Fault modes, by command word or whole command, or '*' for every command (repeatable;\n"
    "-once: only the first):\n"
    "  --mute[-once] WORD      no echo and no reply\n"
    "  --delay[-once] WORD=MS  the whole reply MS milliseconds after its own command\n"
    "  --answer-on-next        every reply held until the next command comes\n"
    "  --prompt[-once] WORD=P  end the reply with P instead of CMD>OK; a 'CMD>Error ...'\n"
    "                          prompt refuses the command: no body lines, no effect\n"
    "  --silent-after WORD=N   once N commands of WORD are answered, the remote answers\n"
    "                          nothing more to any command: no echo, no reply\n"
    "  --upper-echo            echo every command in upper case\n"
    "  --short-echo            echo only the last word of every command\n"
    "  --no-echo WORD          no echo for this word, the reply as usual\n"
    "  --stray                 send 'INF>stray' and 'CMD>OK' before every echo\n"
    "  --pieces N              send every line in N pieces ...\n"
    "  --piece-gap MS          ... MS milliseconds apart (default 20)\n"
    "  --trailer WORD=LINE     send LINE 100 ms after the reply's prompt\n"
    "Options of every simulator:\n"
    "%s"
    "\n"
    "It prints \"PORT /dev/pts/N\" once the port is ready; talk to it with\n"
    "  socat - /dev/pts/N,rawer   (type minfo and Return).\n";

// What one simulated slave remembers between commands. Commands such as "gname", "cw" and "tsp"
// change it in place, and an upload changes the banks and the free memory through pointers.
struct Slave {
    std::string uid;
    // The index in the remote's list, which is also the slave's bit in a group mask and its LA
    // value.
    int slot = 0;
    std::string fl = "IG---+";
    std::string name;
    std::string model;
    std::string hw = "ZOS-HW1";
    std::string dt = "20210803142233";
    // There have to be four entries: "sd" and "slist" index 0 to 3 without asking for the size.
    std::vector<std::string> banks; // four bank lines without "DCR>"
    long total = 65536;
    long freeMemory = 40960;
    std::string productDate = "0x15080300";
    // Being a std::map, it lists the parameters in order of name for "cp", not in the order they
    // were set.
    std::map<std::string, std::string> params;
    bool outOfRange = false;
};

// The factory parameters a slave starts with: the small built-in set, or a whole named set.
std::map<std::string, std::string> slaveParams(const std::string& uid, const std::string& setName,
                                               const std::map<std::string, std::string>& extra)
{
    // Later steps win over earlier ones: the built-in values, the named set, the user text made
    // from the uid, then the single parameters. So "--slave-param ustr=Hall" replaces "User
    // 5A01C3", while a "ustr" in the named set does not survive.
    lwsim::FactoryParams params = {{"vmin", "3.0"}, {"vmax", "4.2"}, {"buf-sz", "512"}};
    lwsim::factoryParamSet(setName, params);
    params["ustr"] = "User " + uid;
    for (const auto& param : extra)
        params[param.first] = param.second;
    return params;
}

// One fault rule. A rule that has been used up stays in its map with remaining at 0 and no longer
// applies.
struct Rule {
    std::string value;
    int remaining = -1; // -1: for ever
};

// Everything the options choose. The remote works on its own copy, but the pointers in it refer to
// objects in main(), which have to live as long as the remote does.
struct Settings {
    std::string kind = "classic";
    std::string date = "20220115";
    bool group = false;
    bool answerOnNext = false;
    // Only the starting value: "gadd" and "gstop" overwrite it in the remote's copy.
    std::string status = "idle";
    int slaveCount = 2;
    std::vector<std::string> extraUids;
    std::vector<std::string> outOfRange;
    std::vector<std::string> pairingUids;
    int pairingNew = 0;
    std::string slaveParamSet;
    std::map<std::string, std::string> slaveParams;
    std::string slaveDropWrite;
    bool slaveNoProductDate = false;
    std::string model = "L060";
    // Empty leaves each slave the date it is built with.
    std::string slaveDt;
    // Keyed by the bank number as typed, counting from 1; numbers outside 1 to 4 are dropped when
    // the slaves are built.
    std::map<int, std::string> bankLines;
    long memoryTotal = 65536;
    long memoryFree = 40960;
    std::string fv = "1";
    // The key is a whole command, a command word or "*". There is one rule per key, so a second
    // option for the same key replaces the first.
    std::map<std::string, Rule> mute, delay, prompt, trailer;
    // Commands of a word still answered before the remote falls silent.
    std::map<std::string, int> silentAfter;
    // Looked up by command word only; "*" has no special meaning here, and being present is what
    // counts.
    std::map<std::string, bool> noEcho;
    bool upperEcho = false;
    bool shortEcho = false;
    bool stray = false;
    int pieces = 1;
    int pieceGapMs = 20;
    lwsim::RadioUploadSlave* upload = nullptr;
    lwsim::RadioFwSlave* firmware = nullptr;
    lwsim::RemoteProStore* store = nullptr;
    // The remote Pro's echo switch; null: always echo.
    const bool* echo = nullptr;
};

std::string word(const std::string& line)
{
    // Without a blank, find() gives npos and the whole line is the word.
    return line.substr(0, line.find(' '));
}

std::string argument(const std::string& line)
{
    const size_t blank = line.find(' ');
    // Only the first blank separates: "dcmd 5A01C3,cr vmin" gives "5A01C3,cr vmin", with the
    // second blank kept.
    return blank == std::string::npos ? std::string() : line.substr(blank + 1);
}

// Takes a rule for the word; true when one applies (its value in value).
bool take(std::map<std::string, Rule>& rules, const std::string& key, std::string& value)
{
    auto found = rules.find(key);
    if (found == rules.end() || found->second.remaining == 0)
        return false;
    // Only a counted rule is used up; -1 stays as it is and applies for ever.
    if (found->second.remaining > 0)
        --found->second.remaining;
    value = found->second.value;
    return true;
}

void addRule(std::map<std::string, Rule>& rules, const std::string& spec, bool once, bool hasValue)
{
    Rule rule;
    rule.remaining = once ? 1 : -1;
    std::string key = spec;
    if (hasValue) {
        // The last '=': a key may be a whole command holding one.
        const size_t eq = spec.rfind('=');
        // "dcmd 5A01C3,cw vmin=3.1=50" gives the key "dcmd 5A01C3,cw vmin=3.1" and the value "50".
        // The price is that a value cannot hold a "=" itself. Without any "=" the whole text is
        // the key and the value is empty.
        key = spec.substr(0, eq);
        rule.value = eq == std::string::npos ? std::string() : spec.substr(eq + 1);
    }
    rules[key] = rule;
}

// The remote in application mode. command() takes one complete line, applies the fault rules
// around the echo and the prompt, and leaves the reply itself to answer(), which sends body lines
// as it goes and returns the prompt for command() to send last.
class Remote {
public:
    Remote(lwsim::SimPort& port, Settings settings) : mPort(port), mSettings(std::move(settings))
    {
        // Generated slaves come first, then the named ones, and this order fixes their slots: with
        // the default two, the first --slave gets slot 2. The generated uids run 5A01C3, 5A02C3
        // and so on.
        for (int i = 0; i < mSettings.slaveCount; ++i)
            addSlave("5A0" + std::to_string(i + 1) + "C3");
        for (const std::string& uid : mSettings.extraUids)
            addSlave(uid);
    }

    void command(const std::string& line)
    {
        // Comes before the silent and mute checks, so the port also hears of commands that get no
        // reply. Holding replies until the next command depends on that.
        mPort.questionArrived();
        const std::string w = word(line);
        // Once set, the flag is never cleared: the remote stays silent for the rest of the run.
        if (mSilent) {
            mPort.transcript().note("silent " + line);
            return;
        }
        // Counted before the answer: the Nth command is still answered.
        for (auto& count : mSettings.silentAfter)
            if ((count.first == line || count.first == w || count.first == "*") && count.second > 0 &&
                --count.second == 0)
                mSilent = true;
        // Shared by all the rule lookups below. A lookup that finds no rule leaves the previous
        // text in it, so it may be read only after a lookup that returned true.
        std::string value;
        // A rule for the whole command wins over one for its word.
        auto rule = [&](std::map<std::string, Rule>& rules) {
            // The lookups stop at the first match, so only one rule is used up. With a once-only
            // rule for the whole command and a lasting one for its word, the first applies once
            // and the second from then on.
            return take(rules, line, value) || take(rules, w, value) || take(rules, "*", value);
        };
        if (rule(mSettings.mute)) {
            mPort.transcript().note("mute " + line);
            return;
        }
        int delayMs = 0;
        if (rule(mSettings.delay))
            delayMs = std::atoi(value.c_str());
        // Kept in a member because the delay belongs to whichever line goes out first: a stray
        // line, the echo or, without an echo, the reply.
        mDelayMs = delayMs;
        if (mSettings.stray) {
            sendLine("INF>stray");
            sendLine("CMD>OK");
        }
        // The echo switch is read through its pointer for each command, so a change made by an
        // earlier command counts at once.
        if (!mSettings.noEcho.count(w) && (!mSettings.echo || *mSettings.echo)) {
            std::string echo = line;
            if (mSettings.upperEcho)
                for (char& c : echo)
                    c = char(std::toupper(static_cast<unsigned char>(c)));
            // "dcmd 5A01C3,cr vmin" is echoed as "vmin"; a command without a blank is echoed
            // whole.
            if (mSettings.shortEcho && line.find(' ') != std::string::npos)
                echo = line.substr(line.rfind(' ') + 1);
            sendLine(echo);
        }
        // Looked up before the command is carried out, as an error prompt has to prevent its
        // effect. The value is copied because it means nothing unless a rule was found.
        const bool promptRule = rule(mSettings.prompt);
        const std::string promptValue = value;
        // A command refused with an error is not carried out and gets no body lines.
        std::string promptText;
        if (!promptRule || promptValue.rfind("CMD>Error", 0) != 0)
            promptText = answer(line);
        // Any other prompt from a rule replaces the real one after the command has taken effect:
        // "minfo=CMD>Busy" still sends the INF line, then "CMD>Busy".
        if (promptRule)
            promptText = promptValue;
        // A rule with an empty value, such as "minfo=", ends here without a prompt, so the reply
        // stays open.
        if (!promptText.empty())
            sendLine(promptText);
        // Not tied to success: a refused command gets its trailer too.
        sendTrailer(line);
    }

private:
    void addSlave(const std::string& uid)
    {
        Slave slave;
        slave.uid = uid;
        // Taken before the slave is added, so it equals the index it is about to get.
        slave.slot = int(mSlaves.size());
        slave.name = "Prop " + std::to_string(mSlaves.size() + 1);
        slave.model = mSettings.model;
        if (!mSettings.slaveDt.empty())
            slave.dt = mSettings.slaveDt;
        // Banks 1 and 3 hold a show and banks 2 and 4 are empty, so that tests meet both cases.
        // The first key is the slave's own uid, which makes it differ from slave to slave.
        slave.banks = {uid + " 10240 55[Fire show]", "0 0 0[]", "B7 2048 3[Rain]", "0 0 0[]"};
        slave.total = mSettings.memoryTotal;
        slave.freeMemory = mSettings.memoryFree;
        // A line from --bank goes to every slave alike and replaces the built-in one.
        for (const auto& bank : mSettings.bankLines)
            if (bank.first >= 1 && bank.first <= 4)
                slave.banks[size_t(bank.first - 1)] = bank.second;
        slave.params = slaveParams(uid, mSettings.slaveParamSet, mSettings.slaveParams);
        if (mSettings.slaveNoProductDate)
            slave.productDate = lwsim::noProductDate;
        for (const std::string& gone : mSettings.outOfRange)
            if (gone == uid)
                slave.outOfRange = true;
        mSlaves.push_back(slave);
    }

    // A line after the prompt, as the end of an answer the remote was still giving.
    void sendTrailer(const std::string& line)
    {
        std::string text;
        // The whole command is tried first, then its word. Unlike the other rules, "*" is not
        // looked up here.
        if (take(mSettings.trailer, line, text) || take(mSettings.trailer, word(line), text))
            mPort.send(text + "\r\n", 100);
    }

    void sendLine(const std::string& text)
    {
        const std::string bytes = text + "\r\n";
        // A count of 0 or below is treated like 1: the line goes out in one piece.
        if (mSettings.pieces <= 1 || bytes.size() < 2) {
            mPort.sendLate(bytes, mDelayMs);
            mDelayMs = 0;
            return;
        }
        // The cap at the number of bytes keeps each piece at one byte or more. "CMD>OK\r\n" has 8
        // bytes; in 3 pieces the size is 2, giving 2, 2 and 4 bytes, as the last piece takes the
        // remainder.
        const size_t pieces = std::min(size_t(mSettings.pieces), bytes.size());
        const size_t size = bytes.size() / pieces;
        for (size_t i = 0; i < pieces; ++i) {
            const size_t length = i + 1 == pieces ? std::string::npos : size;
            if (i == 0)
                mPort.sendLate(bytes.substr(i * size, length), mDelayMs);
            else
                mPort.send(bytes.substr(i * size, length), mSettings.pieceGapMs);
            // The command's delay is spent on the first piece of its first line; later pieces are
            // spaced by the piece gap alone, and later lines start without a delay.
            mDelayMs = 0;
        }
    }

    // Decides the battery field of a slave's list line: from this firmware date on it is BAT,
    // before it VCC. The date has to be plain YYYYMMDD digits to compare as a number.
    bool newList() const { return std::atoi(mSettings.date.c_str()) >= 20210803; }
    // The remote's mask has 32 bits, however many slaves it lists.
    unsigned long mask() const { return mSlaves.size() >= 32 ? 0xFFFFFFFFul : (1ul << mSlaves.size()) - 1; }

    std::string hardware() const
    {
        if (mSettings.kind == "pro")
            return "brdl-R3";
        if (mSettings.kind == "new")
            return "VUZ-R2";
        // Any other kind ends up here as well, since main() does not check the name.
        return "GMM-R1";
    }

    std::string slaveLine(const Slave& s) const
    {
        std::string line = "GRP>R:s;DA:" + s.uid + ";LA:" + std::to_string(s.slot) + ";RSSm2s:50;RSSs2m:60;";
        line += newList() ? "BAT:87;" : "VCC:262144;";
        line += "Temp:100;FL:" + s.fl + ";NMIS:0";
        return line;
    }

    // Slaves addressed by a target: a uid, or in group mode a decimal bit mask.
    std::vector<Slave*> targets(const std::string& target)
    {
        std::vector<Slave*> found;
        // In group mode "5" has bits 0 and 2 set and finds slots 0 and 2, while "0" finds none.
        // Outside group mode "0" stands for every slave. The pointers stay valid because the list
        // grows only in the constructor.
        if (mSettings.group) {
            const unsigned long bits = std::strtoul(target.c_str(), nullptr, 10);
            for (Slave& s : mSlaves)
                if (bits & (1ul << s.slot))
                    found.push_back(&s);
            return found;
        }
        for (Slave& s : mSlaves)
            if (s.uid == target || target == "0")
                found.push_back(&s);
        return found;
    }

    // For commands that need exactly one partner: null when the target matches no slave, matches
    // several, or matches one that is out of range. So "0" works outside group mode only while
    // there is a single slave.
    Slave* one(const std::string& target)
    {
        std::vector<Slave*> found = targets(target);
        if (found.size() != 1 || found.front()->outOfRange)
            return nullptr;
        return found.front();
    }

    // The body lines of the reply; returns the prompt.
    std::string answer(const std::string& line)
    {
        const std::string w = word(line);
        const std::string arg = argument(line);
        std::string fwPrompt;
        // The firmware side is asked before any built-in command, so whatever it accepts never
        // reaches the code below. Its body lines go through sendLine(), so they are delayed and
        // cut into pieces like the others.
        if (mSettings.firmware &&
            mSettings.firmware->answer(w, arg, [this](const std::string& l) { sendLine(l); }, fwPrompt))
            return fwPrompt;
        if (w == "minfo") {
            // Room for 16 hex digits and the terminating zero, the most a 64-bit unsigned long can
            // need.
            char sb[24];
            std::snprintf(sb, sizeof sb, "%lx", mask());
            sendLine("INF>HW:" + hardware() + ";DT:" + mSettings.date + "120000;NS:" + std::to_string(mSlaves.size()) +
                     ";M:" + (mSettings.group ? "G" : "B") + ";SB:" + sb + ";ST:" + mSettings.status + ";VC:3.3");
            // Depends on the status text alone, so "--status pair" lists these units from the
            // start, without a "gadd".
            if (mSettings.status == "pair")
                for (const std::string& uid : mSettings.pairingUids)
                    sendLine("GRP>R:s;DA:" + uid);
            // The counter runs on from reply to reply: with --pairing-new 2 the first "minfo"
            // lists P1 and P2, the next P3 and P4.
            if (mSettings.status == "pair")
                for (int i = 0; i < mSettings.pairingNew; ++i)
                    sendLine("GRP>R:s;DA:P" + std::to_string(mNextPairingUid++));
            return "CMD>OK";
        }
        // For the other kinds this test fails and the word goes on to the checks below.
        if (w == "pinfo" && mSettings.kind == "pro") {
            sendLine("INF>BDT:13/08/2021 10:00;FV:" + mSettings.fv);
            return "CMD>OK";
        }
        std::string storePrompt;
        // The store sees only the commands not taken above; what it declines goes on to the checks
        // below.
        if (mSettings.store && mSettings.kind == "pro" &&
            mSettings.store->answer(w, arg, [this](const std::string& l) { sendLine(l); }, storePrompt))
            return storePrompt;
        if (w == "pvfw" && mSettings.kind == "pro")
            return "CMD>OK";
        // The bare list includes slaves that are out of range, as the remote still knows them;
        // only asking for one by uid fails.
        if (w == "glist" && arg.empty()) {
            sendLine("GRP>R:m;DA:M0A1B2");
            for (const Slave& s : mSlaves)
                sendLine(slaveLine(s));
            return "CMD>OK";
        }
        std::string uploadPrompt;
        // Has to come before the "dcmd" branch, which would answer the upload's own "dcmd"
        // commands with an error.
        if (radioUpload(w, arg, uploadPrompt))
            return uploadPrompt;
        // "5A01C3,cr vmin" splits into the target "5A01C3" and the rest "cr vmin". Without a comma
        // everything is the target and the rest is empty.
        const std::string target = arg.substr(0, arg.find(','));
        const size_t comma = arg.find(',');
        const std::string rest = comma == std::string::npos ? std::string() : arg.substr(comma + 1);
        if (w == "glist") {
            Slave* s = one(target);
            if (!s)
                return "CMD>Error 2";
            sendLine(slaveLine(*s));
            return "CMD>OK";
        }
        if (w == "ginfo") {
            Slave* s = one(target);
            if (!s)
                return "CMD>Error 2";
            sendLine("INF>HW:" + s->hw + ";DT:" + s->dt + ";UN:" + s->name + ";PD:" + s->model + ";NM:" +
                     s->params["ustr"] + ";SZ:" + s->params["buf-sz"]);
            return "CMD>OK";
        }
        if (w == "gname") {
            Slave* s = one(target);
            if (!s)
                return "CMD>Error 2";
            // A name after the comma renames the slave and sends no body line; without one, or
            // with nothing after the comma, the current name is reported.
            if (!rest.empty())
                s->name = rest;
            else
                sendLine("UDN>NM:" + s->name);
            return "CMD>OK";
        }
        if (w == "gid") {
            Slave* s = one(target);
            if (!s)
                return "CMD>Error 2";
            sendLine("SID>P:" + s->model);
            return "CMD>OK";
        }
        if (w == "slist") {
            Slave* s = one(target);
            if (!s)
                return "CMD>Error 2";
            for (int i = 0; i < 4; ++i) {
                const std::string& bank = s->banks[size_t(i)];
                // For "B7 2048 3[Rain]" the brackets stand at 9 and 14, so 4 characters are taken:
                // "Rain". The list counts banks from 0, while "sd" counts the same banks from 1.
                const size_t open = bank.find('['), close = bank.find(']');
                sendLine("BNK>I:" + std::to_string(i) + ";N:\"" + bank.substr(open + 1, close - open - 1) + "\"");
            }
            return "CMD>OK";
        }
        // An unknown or unreachable target is passed on as null, and slaveCommand() turns that
        // into the error prompt.
        if (w == "dcmd")
            return slaveCommand(one(target), rest);
        if (w == "gsfcfg")
            return legacyConfig(one(target), rest);
        if (w == "gadd" || w == "gstop") {
            // The next "minfo" reports this status and, while it is "pair", the units found. The
            // target, if there is one, is not looked at.
            mSettings.status = w == "gadd" ? "pair" : "idle";
            return "CMD>OK";
        }
        // Accepted without any effect and without a look at the target, so they also succeed for a
        // slave that does not exist or is out of range.
        static const char* plain[] = {"splay", "sstart", "sstop", "lstop", "lprog", "gping", "gmute", "bright",
                                      "gadd",  "gstop",  "grem",  "goff",  "mset",  "moff"};
        for (const char* known : plain)
            if (w == known)
                return "CMD>OK";
        return "CMD>Error 3";
    }

    // The slave side of a radio upload and of a bank erase.
    bool radioUpload(const std::string& w, const std::string& arg, std::string& prompt)
    {
        if (!mSettings.upload)
            return false;
        // Null also for an out-of-range slave; the upload side is still asked and decides on the
        // answer.
        Slave* s = one(arg.substr(0, arg.find(',')));
        lwsim::UploadSlaveView view;
        // The view points into the slave itself, so changes to the banks and the free memory are
        // seen by later "sd" and "fsi" commands. It is a local and valid only during this call.
        if (s)
            view = {s->uid, &s->banks, &s->freeMemory, &s->outOfRange};
        return mSettings.upload->answer(w, arg, s ? &view : nullptr, [this](const std::string& line) { sendLine(line); },
                                        prompt);
    }

    // Carries out the part of "dcmd" after the target. Each branch sends its body lines and falls
    // through to the common OK at the end; errors return early.
    std::string slaveCommand(Slave* s, const std::string& command)
    {
        if (!s)
            return "CMD>Error 2";
        // Four bank lines numbered from 1, then one line with the total and the free memory, as in
        // "DCR>M:65536 40960".
        if (command == "sd") {
            for (int i = 0; i < 4; ++i)
                sendLine("DCR>" + std::to_string(i + 1) + ":" + s->banks[size_t(i)]);
            sendLine("DCR>M:" + std::to_string(s->total) + " " + std::to_string(s->freeMemory));
        } else if (command == "fsim" || command == "fsem") {
            sendLine("DCR>" + std::to_string(s->total));
        } else if (command == "fsi" || command == "fse") {
            sendLine("DCR>" + std::to_string(s->freeMemory));
        } else if (command.rfind("cr ", 0) == 0) {
            const std::string name = command.substr(3);
            auto found = s->params.find(name);
            if (found == s->params.end())
                return "CMD>Error 4";
            sendLine("DCR>" + found->second);
        } else if (command.rfind("cw ", 0) == 0) {
            const std::string assignment = command.substr(3);
            // The first "=" divides, so the value may contain more of them: "cw ustr=a=b" stores
            // "a=b".
            const size_t eq = assignment.find('=');
            // Like the device, a slave takes only names it holds.
            if (eq == std::string::npos || !s->params.count(assignment.substr(0, eq)))
                return "CMD>Error 4";
            // The write to be dropped skips only the store and is still answered with OK, so a
            // test sees the loss only by reading the parameter back.
            if (assignment.substr(0, eq) != mSettings.slaveDropWrite)
                s->params[assignment.substr(0, eq)] = assignment.substr(eq + 1);
        } else if (command == "ff!" || command == "fDe") {
            // The lines are emptied, not removed, because "sd" and "slist" rely on four of them.
            for (std::string& bank : s->banks)
                bank = "0 0 0[]";
        } else if (command == "trt") {
            sendLine("DCR>12345");
        } else if (command == "trp") {
            // Answered as stored, with no check of its form: after "tsp A B" the answer is
            // "DCR>A".
            sendLine("DCR>" + s->productDate);
        } else if (command.rfind("tsp ", 0) == 0) {
            // "tsp <date word> <check word>"; the check is the device's business.
            s->productDate = argument(command).substr(0, argument(command).find(' '));
        } else if (command == "cp") {
            for (const auto& param : s->params)
                sendLine("DCR>" + param.first + ":" + param.second);
        } else if (command == "clf" || command == "cld") {
            // Both report the number of parameters held, the same number of lines that "cp" sends.
            sendLine("DCR>*ln:" + std::to_string(s->params.size()));
        } else if (command != "fc0" && command != "csf" && command != "cu" && command != "tst") {
            return "CMD>Error 3";
        }
        return "CMD>OK";
    }

    // "gsfcfg target,master,list,id,count": the older slaves' configuration records, six
    // bytes each (id, then a 32-bit word), in base64 on the "CFG" prompt line.
    std::string legacyConfig(Slave* s, const std::string& args)
    {
        if (!s)
            return "CMD>Error 2";
        // The target is already cut off, so four fields are left: parts[2] is the id and parts[3]
        // the count. Empty fields are kept, so "0,,7,3" still has four.
        std::vector<std::string> parts;
        size_t from = 0;
        for (;;) {
            const size_t comma = args.find(',', from);
            parts.push_back(args.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
            if (comma == std::string::npos)
                break;
            from = comma + 1;
        }
        if (parts.size() != 4)
            return "CMD>Error 4";
        // Only two id and count pairs give records. Any other pair leaves the list empty, and the
        // reply is "CFG>" with nothing behind it.
        std::vector<std::pair<int, uint32_t>> records;
        if (parts[2] == "7" && parts[3] == "3") {
            // Asking for id 7 with count 3 gives records 11 to 13: the lowest and the highest
            // voltage in fixed point, then a zero.
            records = {{11, fixed(s->params["vmin"])}, {12, fixed(s->params["vmax"])}, {13, 0}};
        } else if (parts[2] == "11" && parts[3] == "8") {
            // Eight words of four characters each, the first character in the highest byte: "User"
            // becomes 0x55736572. Shorter texts are filled up with zeros and longer ones cut after
            // 32 bytes.
            const std::string text = s->params["ustr"];
            for (int i = 0; i < 8; ++i) {
                uint32_t value = 0;
                for (int b = 0; b < 4; ++b) {
                    const size_t at = size_t(i * 4 + b);
                    value = (value << 8) | (at < text.size() ? static_cast<unsigned char>(text[at]) : 0u);
                }
                records.emplace_back(17 + i, value);
            }
        }
        std::string bytes;
        for (const auto& record : records) {
            // Highest byte first, for the id and the word alike. Record 11 with 3.0 volts is 00 0B
            // 00 03 00 00, which reads "AAsAAwAA" in base64.
            bytes += char(record.first >> 8);
            bytes += char(record.first & 0xff);
            for (int shift = 24; shift >= 0; shift -= 8)
                bytes += char((record.second >> shift) & 0xff);
        }
        // The configuration line is the reply's prompt: no "CMD>" line follows it.
        return "CFG>" + base64(bytes);
    }

    // Volts with 16 fraction bits, rounded to the nearest step: "3.0" gives 196608 (0x30000) and
    // "4.2" gives 275251 (0x43333). Text that is no number gives 0; the value must not be
    // negative, as the conversion to unsigned would then be undefined.
    static uint32_t fixed(const std::string& volts) { return uint32_t(std::atof(volts.c_str()) * 65536.0 + 0.5); }

    static std::string base64(const std::string& bytes)
    {
        static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::string out;
        for (size_t i = 0; i < bytes.size(); i += 3) {
            // The casts matter where char is signed: a byte from 0x80 up would otherwise be
            // widened with ones and spoil its neighbours.
            uint32_t n = uint32_t(static_cast<unsigned char>(bytes[i])) << 16;
            if (i + 1 < bytes.size())
                n |= uint32_t(static_cast<unsigned char>(bytes[i + 1])) << 8;
            if (i + 2 < bytes.size())
                n |= static_cast<unsigned char>(bytes[i + 2]);
            out += digits[(n >> 18) & 63];
            out += digits[(n >> 12) & 63];
            // A last group of one byte ends in "==" and one of two bytes in a single "="; the
            // records' 18 or 48 bytes divide evenly and need neither.
            out += i + 1 < bytes.size() ? digits[(n >> 6) & 63] : '=';
            out += i + 2 < bytes.size() ? digits[n & 63] : '=';
        }
        return out;
    }

    lwsim::SimPort& mPort;
    Settings mSettings;
    // Filled in the constructor and never resized afterwards; targets() and one() hand out
    // pointers into it.
    std::vector<Slave> mSlaves;
    // The delay still owed to the current command. The first line sent uses it up and sets it back
    // to 0.
    int mDelayMs = 0;
    bool mSilent = false;
    // The next uid of a unit reported while pairing (--pairing-new).
    long mNextPairingUid = 1;
};

} // namespace

// Reads the options, opens the port, then feeds the incoming bytes to the bootloader or the remote
// until run() returns. Exit code 2 means a bad option, 1 a port that did not start.
int main(int argc, char** argv)
{
    lwsim::SimOptions options;
    std::vector<std::string> args = lwsim::parseCommonOptions(argc, argv, options);
    Settings settings;
    lwsim::RadioUploadSlave upload;
    // The settings hold pointers to these locals, which stay alive until run() is done.
    settings.upload = &upload;
    lwsim::RemoteBoot boot;
    lwsim::RadioFwSlave firmware;
    lwsim::RemoteProUpdate pro;
    lwsim::RemoteProStore store;
    settings.firmware = &firmware;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // An option that needs a value but stands last fails its own branch and, unless another
        // part takes it, ends up as an unknown option.
        const bool hasValue = i + 1 < args.size();
        if (arg == "--help" || arg == "-h") {
            std::printf(usageText, lwsim::commonUsage("USB VID:PID=04D8:00DF; with --kind pro\n"
                                                      "                      USB VID:PID=04B4:0102")
                                       .c_str());
            std::printf("%s", lwsim::RadioUploadSlave::usage());
            std::printf("%s", lwsim::RemoteBoot::usage());
            std::printf("%s", lwsim::RadioFwSlave::usage());
            std::printf("%s", lwsim::RemoteProUpdate::usage());
            std::printf("%s", lwsim::RemoteProStore::usage());
            return 0;
        } else if (arg == "--kind" && hasValue) {
            settings.kind = args[++i];
        } else if (arg == "--date" && hasValue) {
            settings.date = args[++i];
        } else if (arg == "--group") {
            settings.group = true;
        } else if (arg == "--status" && hasValue) {
            settings.status = args[++i];
        } else if (arg == "--slaves" && hasValue) {
            settings.slaveCount = std::atoi(args[++i].c_str());
        } else if (arg == "--slave" && hasValue) {
            settings.extraUids.push_back(args[++i]);
        } else if (arg == "--model" && hasValue) {
            settings.model = args[++i];
        } else if (arg == "--memory" && hasValue) {
            const std::string spec = args[++i];
            settings.memoryTotal = std::atol(spec.c_str());
            // "65536,40960" gives both numbers, as atol() stops at the comma. Without a comma,
            // npos + 1 wraps to 0 and the text is read again from its start, so the free memory
            // equals the total.
            settings.memoryFree = std::atol(spec.c_str() + spec.find(',') + 1);
        } else if (arg == "--bank" && hasValue) {
            const std::string spec = args[++i];
            // "2=B7 2048 3[Rain]" sets bank 2: atoi() stops at the "=", and the rest is kept as
            // the bank's line, unchecked.
            settings.bankLines[std::atoi(spec.c_str())] = spec.substr(spec.find('=') + 1);
        } else if (arg == "--slave-dt" && hasValue) {
            settings.slaveDt = args[++i];
        } else if (arg == "--fv" && hasValue) {
            settings.fv = args[++i];
        } else if (arg == "--pairing-new" && hasValue) {
            settings.pairingNew = std::atoi(args[++i].c_str());
        } else if (arg == "--pairing" && hasValue) {
            settings.pairingUids.push_back(args[++i]);
        } else if (arg == "--out-of-range" && hasValue) {
            settings.outOfRange.push_back(args[++i]);
        } else if (arg == "--slave-params" && hasValue) {
            settings.slaveParamSet = args[++i];
            // Filled only to test the name, so that a mistyped one stops the program here;
            // slaveParams() does not look at the result.
            lwsim::FactoryParams probe;
            if (!lwsim::factoryParamSet(settings.slaveParamSet, probe)) {
                std::fprintf(stderr, "lw_sim_remote: unknown parameter set %s (%s)\n", settings.slaveParamSet.c_str(),
                             lwsim::factoryParamSetNames());
                return 2;
            }
        } else if (arg == "--slave-param" && hasValue) {
            const std::string spec = args[++i];
            const size_t eq = spec.find('=');
            // An argument without "=" is passed over without a message.
            if (eq != std::string::npos)
                settings.slaveParams[spec.substr(0, eq)] = spec.substr(eq + 1);
        } else if (arg == "--slave-no-product-date") {
            settings.slaveNoProductDate = true;
        } else if (arg == "--slave-drop-write" && hasValue) {
            settings.slaveDropWrite = args[++i];
        } else if (arg == "--answer-on-next") {
            settings.answerOnNext = true;
        } else if ((arg == "--mute" || arg == "--mute-once") && hasValue) {
            addRule(settings.mute, args[++i], arg == "--mute-once", false);
        } else if ((arg == "--delay" || arg == "--delay-once") && hasValue) {
            addRule(settings.delay, args[++i], arg == "--delay-once", true);
        } else if (arg == "--silent-after" && hasValue) {
            const std::string spec = args[++i];
            // The last "=", as for the other rules, because the key may be a whole command with
            // one in it.
            const size_t eq = spec.rfind('=');
            if (eq != std::string::npos)
                settings.silentAfter[spec.substr(0, eq)] = std::atoi(spec.c_str() + eq + 1);
        } else if (arg == "--trailer" && hasValue) {
            addRule(settings.trailer, args[++i], false, true);
        } else if ((arg == "--prompt" || arg == "--prompt-once") && hasValue) {
            // Unescaped before it is split, so escapes work in the key as well as in the prompt.
            addRule(settings.prompt, lwsim::unescape(args[++i]), arg == "--prompt-once", true);
        } else if (arg == "--upper-echo") {
            settings.upperEcho = true;
        } else if (arg == "--short-echo") {
            settings.shortEcho = true;
        } else if (arg == "--no-echo" && hasValue) {
            settings.noEcho[args[++i]] = true;
        } else if (arg == "--stray") {
            settings.stray = true;
        } else if (arg == "--pieces" && hasValue) {
            settings.pieces = std::atoi(args[++i].c_str());
        } else if (arg == "--piece-gap" && hasValue) {
            settings.pieceGapMs = std::atoi(args[++i].c_str());
        } else if (upload.parseOption(args, i)) {
        } else if (boot.parseOption(args, i)) {
        } else if (firmware.parseOption(args, i)) {
        } else if (pro.parseOption(args, i)) {
        } else if (store.parseOption(args, i)) {
        } else {
            std::fprintf(stderr, "lw_sim_remote: unknown option %s (see --help)\n", arg.c_str());
            return 2;
        }
    }

    const bool isPro = settings.kind == "pro";
    options.portDescription = isPro ? "Remote Pro" : "Remote";
    // An id given on the command line is kept; otherwise the id follows the kind, so this has to
    // wait until all options are read.
    if (options.hardwareId.empty())
        options.hardwareId = isPro ? "USB VID:PID=04B4:0102" : "USB VID:PID=04D8:00DF";
    lwsim::SimPort port(options);
    port.setAnswerOnNextQuestion(settings.answerOnNext);
    try {
        port.start();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "lw_sim_remote: %s\n", e.what());
        return 1;
    }
    // Has to be set before the first byte arrives, as the kind decides which commands the
    // bootloader knows and whether the port is replugged.
    boot.setNewRemote(settings.kind == "new");
    // The store and the echo switch have to be in the settings before the remote is built, because
    // it takes a copy. For the other kinds both stay null: no store commands, and the echo is
    // always on.
    if (isPro) {
        pro.start(port);
        pro.setStore(&store);
        store.start();
        settings.store = &store;
        settings.echo = pro.echo();
    }
    Remote remote(port, settings);
    // Lives outside the callback, so a command that arrives over several reads is put together
    // here.
    std::string pending;
    return port.run([&](const std::string& bytes) {
        for (char c : bytes) {
            // Asked for each byte, not once per read: when a reboot request and the first firmware
            // bytes arrive together, the bytes after the request already go to the bootloader.
            if (boot.active()) {
                boot.take(port, c);
                continue;
            }
            if (c != '\n') {
                pending += c;
                continue;
            }
            std::string line = pending;
            pending.clear();
            // Only "\n" completes a command, and one "\r" before it is dropped, so both "\n" and
            // "\r\n" work. A "\r" alone completes nothing.
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            // The order decides who answers: the Pro's update side first, then the reboot request,
            // and the remote gets what neither has taken. Commands taken earlier never reach the
            // remote, so its fault rules and counts do not see them.
            if (isPro && pro.command(port, line))
                continue;
            if (!boot.command(port, line))
                remote.command(line);
        }
    });
}
