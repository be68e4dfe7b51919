/*
 * Plays the slave's side of a show upload, in a newer form ("hswr") and an older one ("lds..."),
 * plus the erase commands. answer() picks out the commands it knows, finds the upload state by the
 * slave's uid and hands over to one of three handlers, each of which returns the prompt. An upload
 * is opened by an init, filled by offset in any order, and mapped to a bank by the close once no
 * byte is missing. Bank lines and free memory belong to the caller and are changed in place
 * through the view. The fault modes bend single answers on the way.
 */
#include "RadioUploadSlave.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <utility>

namespace lwsim {

namespace {

// Splits at commas into at most maxFields, the last of which keeps any further commas: "a,b,c,d"
// with 3 gives "a", "b" and "c,d". There is always at least one field, even for empty text, so
// back() on the result is valid.
std::vector<std::string> splitFields(const std::string& text, size_t maxFields)
{
    std::vector<std::string> fields;
    size_t from = 0;
    while (fields.size() + 1 < maxFields) {
        const size_t comma = text.find(',', from);
        if (comma == std::string::npos)
            break;
        fields.push_back(text.substr(from, comma - from));
        from = comma + 1;
    }
    fields.push_back(text.substr(from));
    return fields;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Lowercase only: the upload writes lowercase digits, and anything else is a fault to show.
bool decodeHex(const std::string& text, std::string& bytes)
{
    // Two digits make a byte, so an odd length means a cut chunk. On false, bytes may hold the
    // part decoded so far; the caller must drop it.
    if (text.size() % 2)
        return false;
    for (size_t i = 0; i < text.size(); i += 2) {
        const int high = hexValue(text[i]), low = hexValue(text[i + 1]);
        if (high < 0 || low < 0)
            return false;
        bytes += char(high * 16 + low);
    }
    return true;
}

bool decodeBase64(const std::string& text, std::string& bytes)
{
    // Stricter than a decoder that stops at the first odd character: a wrong length or a foreign
    // character fails the whole text.
    static const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    if (text.size() % 4)
        return false;
    for (size_t i = 0; i < text.size(); i += 4) {
        unsigned n = 0;
        int pad = 0;
        for (size_t k = 0; k < 4; ++k) {
            const char c = text[i + k];
            // Shifted before the "=" check, so that padding counts as zero bits and n is 24 bits
            // wide after every group. "TQ==" gives 0x4D0000 with pad 2, so only the top byte, 'M',
            // is kept.
            n <<= 6;
            if (c == '=') {
                ++pad;
                continue;
            }
            const size_t at = digits.find(c);
            if (at == std::string::npos)
                return false;
            n |= unsigned(at);
        }
        bytes += char((n >> 16) & 0xff);
        if (pad < 2)
            bytes += char((n >> 8) & 0xff);
        if (pad < 1)
            bytes += char(n & 0xff);
    }
    return true;
}

// A bank line reads "<key> <size> 0[<name>]"; the key is the part before the first blank and is
// what "fd" names a show by.
std::string bankKey(const std::string& line)
{
    return line.substr(0, line.find(' '));
}

long bankSize(const std::string& line)
{
    const size_t blank = line.find(' ');
    // For "L2 36 0[Show]" this reads 36, as atol stops at the next blank.
    return blank == std::string::npos ? 0 : std::atol(line.c_str() + blank + 1);
}

bool bankNamed(const std::string& line)
{
    const size_t open = line.find('[');
    // The empty bank "0 0 0[]" has "[" at 5 and a length of 7, which is not above 7; a single
    // character of name makes it longer.
    return open != std::string::npos && line.size() > open + 2;
}

} // namespace

bool RadioUploadSlave::parseOption(const std::vector<std::string>& args, size_t& i)
{
    const std::string& arg = args[i];
    // Only two of the options take a value. Without one they fall through to false, and flags
    // leave i where it is.
    const bool hasValue = i + 1 < args.size();
    if (arg == "--upload-dump" && hasValue)
        mDumpDir = args[++i];
    else if (arg == "--upload-no-r")
        mNoR = true;
    else if (arg == "--upload-r-beyond")
        mRBeyond = true;
    else if (arg == "--upload-same-offset")
        mSameOffset = true;
    else if (arg == "--upload-no-room")
        mNoRoom = true;
    else if (arg == "--upload-close-unmapped")
        mCloseUnmapped = true;
    else if (arg == "--upload-lds-error1")
        mLdsError1 = true;
    else if (arg == "--upload-silent-after" && hasValue)
        mSilentAfter = std::atoi(args[++i].c_str());
    else
        return false;
    return true;
}

const char* RadioUploadSlave::usage()
{
    return "Radio upload (the slave side of \"hswr\", \"dcmd ..,sm|fd\" and \"lds...\"):\n"
           "  --upload-dump DIR        write every show mapped to a bank to DIR/<uid>-b<1-4>.bin\n"
           "                           (older form: DIR/<uid>-lds<0-3>.bin)\n"
           "  --upload-no-r            data answers carry no R: \"HFT>S:<size>\"\n"
           "  --upload-r-beyond        the first data answer asks for an offset far behind the end\n"
           "  --upload-same-offset     every data answer asks for offset 0 again\n"
           "  --upload-no-room         data answers fail (CMD>Error 6) and S is half the size\n"
           "  --upload-close-unmapped  the close is answered OK, but the show is dropped: its bank\n"
           "                           keeps what it held\n"
           "  --upload-silent-after N  after N hswr commands the slave answers nothing more\n"
           "  --upload-lds-error1      every \"ldswrite\" is answered CMD>Error 1\n"
           "  The fault modes hold for the first upload (\"hswr\" init or \"ldson\") only.\n";
}

// Gives the offset of the first byte not yet received, or the total when none is missing. With
// 0-39 and 60-99 of 100 received it gives 40. The same number serves as the R of the answers and
// as the test for completeness at the close.
long RadioUploadSlave::nextMissing(const File& file) const
{
    for (long i = 0; i < file.total; ++i)
        if (!file.received[size_t(i)])
            return i;
    return file.total;
}

void RadioUploadSlave::dump(const std::string& name, const std::string& bytes) const
{
    if (mDumpDir.empty())
        return;
    // The directory must exist, as a file stream does not create it. A later show for the same
    // slave and bank overwrites the file.
    std::ofstream out(mDumpDir + "/" + name, std::ios::binary);
    out << bytes;
}

// False means the command is none of these, and nothing was touched. The slave may be null and so
// may its outOfRange, but banks and freeMemory are used without a check and must be set, with four
// banks.
bool RadioUploadSlave::answer(const std::string& word, const std::string& rest, UploadSlaveView* slave,
                              const std::function<void(const std::string&)>& sendLine, std::string& prompt)
{
    // The first field of rest is dropped; the handlers see only what follows it.
    const size_t comma = rest.find(',');
    const std::string args = comma == std::string::npos ? std::string() : rest.substr(comma + 1);
    const bool isErase = word == "dcmd" && (args.rfind("sm ", 0) == 0 || args.rfind("fd", 0) == 0);
    const bool isLegacy = word == "ldson" || word == "ldsclear" || word == "ldswrite" || word == "ldsupdate" ||
                          word == "ldsoff" || word == "loprc";
    if (word != "hswr" && !isErase && !isLegacy)
        return false;
    // Comes before the lookup by uid, since there may be no slave to take it from.
    if (!slave || (slave->outOfRange && *slave->outOfRange)) {
        prompt = "CMD>Error 2";
        return true;
    }
    // Made on first use and kept per uid, so uploads to different slaves do not mix.
    File& file = mFiles[slave->uid];
    if (word == "hswr")
        prompt = hswr(*slave, file, args, sendLine);
    else if (isErase)
        prompt = eraseCommand(*slave, file, args);
    else
        prompt = legacy(word, *slave, file, args);
    return true;
}

std::string RadioUploadSlave::hswr(UploadSlaveView& slave, File& file, const std::string& args,
                                   const std::function<void(const std::string&)>& sendLine)
{
    // Counts only while the mode is on. With N = 3 three commands are answered; the fourth gets
    // the error and marks the slave as out of range, so answer() then refuses the other commands
    // too.
    if (mSilentAfter >= 0 && faulty() && ++file.hswrCount > mSilentAfter) {
        if (slave.outOfRange)
            *slave.outOfRange = true;
        return "CMD>Error 2";
    }
    const bool noRoom = mNoRoom && faulty();
    const long size = noRoom ? file.total / 2 : file.total;
    auto answerOffset = [&](long r) {
        std::string line = "HFT>";
        if (!(mNoR && faulty()))
            line += "R:" + std::to_string(r) + ";";
        sendLine(line + "S:" + std::to_string(size));
    };
    if (args == "s") {
        if (!file.open)
            return "CMD>Error 5";
        // R is given here even with --upload-no-r, so a sender that got none in the data answers
        // can still ask for it.
        sendLine("HFT>R:" + std::to_string(nextMissing(file)) + ";S:" + std::to_string(size));
        return "CMD>OK";
    }
    if (args == "h") {
        // An upload with a hole cannot be closed; the sender has to fill it first.
        if (!file.open || nextMissing(file) != file.total)
            return "CMD>Error 5";
        if (mCloseUnmapped && faulty()) {
            file.open = false;
            return "CMD>OK";
        }
        // The init admits only banks 1 to 4, so the index stays within 0 to 3.
        std::string& line = (*slave.banks)[size_t(file.bank - 1)];
        if (bankNamed(line))
            file.unmapped[bankKey(line)] = bankSize(line);
        // The old line had to be read before this overwrites it. The show it named still takes up
        // memory: only the new size is subtracted here, and the old one is given back when "fd"
        // names its key.
        line = file.stamp + " " + std::to_string(file.total) + " 0[" + file.name + "]";
        *slave.freeMemory -= file.total;
        file.open = false;
        dump(slave.uid + "-b" + std::to_string(file.bank) + ".bin", file.bytes);
        return "CMD>OK";
    }
    if (!args.empty() && args[0] == 'o') {
        const size_t comma = args.find(',');
        if (!file.open || comma == std::string::npos)
            return "CMD>Error 4";
        // "o128,0a1b" puts two bytes at 128 and 129.
        const long offset = std::atol(args.c_str() + 1);
        std::string bytes;
        // All checks come before the first change, so a refused chunk leaves the received bytes as
        // they were. A chunk may end exactly at the total but not beyond it.
        if (!decodeHex(args.substr(comma + 1), bytes) || offset < 0 || offset + long(bytes.size()) > file.total)
            return "CMD>Error 4";
        // Same length in and out, so the file never changes size; a chunk sent twice just writes
        // over itself.
        file.bytes.replace(size_t(offset), bytes.size(), bytes);
        for (size_t i = 0; i < bytes.size(); ++i)
            file.received[size_t(offset) + i] = true;
        ++file.dataReplies;
        long next = nextMissing(file);
        if (mSameOffset && faulty())
            next = 0;
        // Only the first data answer is bent, so the sender can recover with the next one.
        if (mRBeyond && faulty() && file.dataReplies == 1)
            next = file.total + 100000;
        answerOffset(next);
        return noRoom ? "CMD>Error 6" : "CMD>OK";
    }
    // The init: stamp, mode letter, "b" and the bank 1-4, the byte count, the show name.
    const std::vector<std::string> fields = splitFields(args, 5);
    // "b3" is bank 3. The name comes last, so it may hold commas.
    if (fields.size() != 5 || fields[0].size() != 8 || (fields[1] != "i" && fields[1] != "e") ||
        fields[2].size() != 2 || fields[2][0] != 'b' || fields[2][1] < '1' || fields[2][1] > '4')
        return "CMD>Error 4";
    ++mUploadsStarted;
    file.open = true;
    file.stamp = fields[0];
    file.bank = fields[2][1] - '0';
    file.total = std::atol(fields[3].c_str());
    file.name = fields[4];
    // Size and received marks start afresh, so an init also drops whatever an unfinished upload
    // had stored.
    file.bytes.assign(size_t(file.total), '\0');
    file.received.assign(size_t(file.total), false);
    file.dataReplies = 0;
    // Worked out again, because the size computed at the top came from the upload before this one.
    sendLine("HFT>R:0;S:" + std::to_string(mNoRoom && faulty() ? file.total / 2 : file.total));
    return "CMD>OK";
}

std::string RadioUploadSlave::eraseCommand(UploadSlaveView& slave, File& file, const std::string& command)
{
    if (command.rfind("sm ", 0) == 0) {
        const int bank = std::atoi(command.c_str() + 3);
        if (bank < 1 || bank > 4)
            return "CMD>Error 4";
        std::string& line = (*slave.banks)[size_t(bank - 1)];
        // "sm" only takes the show out of its bank. Its key and size are remembered and free
        // memory stays the same until "fd" follows.
        if (bankNamed(line))
            file.unmapped[bankKey(line)] = bankSize(line);
        line = "0 0 0[]";
        return "CMD>OK";
    }
    const std::string key = command.size() > 3 ? command.substr(3) : std::string();
    // An unmapped show is looked for first; if there is one, a bank with the same key is left
    // alone.
    auto found = file.unmapped.find(key);
    if (found != file.unmapped.end()) {
        *slave.freeMemory += found->second;
        file.unmapped.erase(found);
        return "CMD>OK";
    }
    // A show still mapped is freed along with its bank. A key that is found nowhere is answered OK
    // as well.
    for (std::string& line : *slave.banks)
        if (!key.empty() && bankNamed(line) && bankKey(line) == key) {
            *slave.freeMemory += bankSize(line);
            line = "0 0 0[]";
        }
    return "CMD>OK";
}

std::string RadioUploadSlave::legacy(const std::string& word, UploadSlaveView& slave, File& file,
                                     const std::string& args)
{
    if (word == "ldson") {
        ++mUploadsStarted;
        return "CMD>OK";
    }
    if (word == "ldsoff" || word == "loprc")
        return "CMD>OK";
    if (word == "ldsclear") {
        // Empties the bank, as the older erase relies on.
        const std::vector<std::string> fields = splitFields(args, 2);
        // Banks count from 0 to 3 in this older form, against 1 to 4 in the newer one.
        const int bank = std::atoi(fields.back().c_str());
        if (fields.size() != 1 || bank < 0 || bank > 3)
            return "CMD>Error 4";
        std::string& line = (*slave.banks)[size_t(bank)];
        // Memory is given back at once here, with no separate "fd" as in the newer form.
        if (bankNamed(line))
            *slave.freeMemory += bankSize(line);
        line = "0 0 0[]";
        file.records.clear();
        return "CMD>OK";
    }
    if (word == "ldswrite") {
        // bank, first record, then 16 base64 characters per 12-byte record.
        const std::vector<std::string> fields = splitFields(args, 3);
        if (fields.size() != 3 || fields[2].size() % 16)
            return "CMD>Error 4";
        if (mLdsError1 && faulty())
            return "CMD>Error 1";
        // Records are numbered from this one: with first = 10, 48 characters fill records 10, 11
        // and 12.
        const long first = std::atol(fields[1].c_str());
        for (size_t i = 0; i < fields[2].size(); i += 16) {
            std::string record;
            // Padding would make a record shorter than 12 bytes, so it is refused. Records stored
            // before the bad one stay.
            if (!decodeBase64(fields[2].substr(i, 16), record) || record.size() != 12)
                return "CMD>Error 4";
            // Words come most significant byte first; the slave keeps them as the show file
            // holds them, least significant first.
            for (size_t w = 0; w < 12; w += 4)
                std::swap(record[w], record[w + 3]), std::swap(record[w + 1], record[w + 2]);
            // The bytes 12 34 56 78 of a word are now 78 56 34 12. A record written again replaces
            // the earlier one.
            file.records[first + long(i / 16)] = record;
        }
        return "CMD>OK";
    }
    // ldsupdate bank,-1: the records become the bank's show, named by its second record.
    const int bank = std::atoi(args.c_str());
    // Only "ldsupdate" gets this far. atoi reads the bank up to the comma, and with no records
    // there is no show to make.
    if (bank < 0 || bank > 3 || file.records.empty())
        return "CMD>Error 4";
    std::string bytes;
    // Joined in order of record number, whatever order they came in; a missing number leaves no
    // gap in the bytes.
    for (const auto& record : file.records)
        bytes += record.second;
    std::string name;
    // Asked first, because operator[] would add an empty record 1 if there were none.
    if (file.records.count(1))
        for (char c : file.records[1]) {
            if (c == '\0')
                break;
            // Brackets would break the bank line, where they mark off the name; they become "?"
            // like anything outside printable ASCII.
            name += (c >= 0x20 && c < 0x7f && c != '[' && c != ']' && c != '"') ? c : '?';
        }
    if (name.empty())
        name = "Show";
    (*slave.banks)[size_t(bank)] = "L" + std::to_string(bank) + " " + std::to_string(bytes.size()) + " 0[" + name + "]";
    *slave.freeMemory -= long(bytes.size());
    // The records are kept after this; "ldsclear" is what empties them for the next show.
    dump(slave.uid + "-lds" + std::to_string(bank) + ".bin", bytes);
    return "CMD>OK";
}

} // namespace lwsim
