#include "formats/QsfCommandList.h"

#include "core/TextUtils.h"
#include "platform/Log.h"

#include <cctype>

namespace gm {

namespace {

constexpr uint32_t kOperandMask = 0x00FFFFFF;

enum Code : int {
    codeNone = 0,
    codeLoop = 0x01,
    codeChannel = 0x02,
    codeFork = 0x08,
    codeSetA = 0x82,
    codeSetB = 0x42,
    codeSetAB = 0xC2,
    codeEnd = 0xFF,
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return std::isalpha(uint8_t(c)) != 0; }

// Keeps an operand from spilling into the opcode byte.
uint32_t command(int opcode, uint32_t operand)
{
    return uint32_t(opcode & 0xFF) << 24 | (operand & kOperandMask);
}

} // namespace

QsfCommandList::QsfCommandList(const std::string& script)
{
    compile(script);
}

std::vector<std::string> QsfCommandList::tokenize(const std::string& line)
{
    return utils::split(line, ",:>/ \t");
}

// A bare number is taken as milliseconds, and the lower-case units h, m, s and ms scale it: "2m"
// gives 120000. An unknown unit gives 0, while a token that ends in a digit or a known unit but
// does not start with a number makes std::stoi throw.
uint32_t QsfCommandList::parseTimeToken(const std::string& token)
{
    if (token.empty())
        return 0;
    const char last = token.back();
    if (isDigit(last))
        return uint32_t(std::stoi(token));
    if (!isLetter(last) || token.size() == 1)
        return 0;
    uint64_t factor = 0;
    size_t unitLength = 1;
    // Tested before the single letters, since "250ms" also ends in s and would otherwise count as
    // 250 seconds.
    if (token.size() > 2 && token.compare(token.size() - 2, 2, "ms") == 0) {
        factor = 1;
        unitLength = 2;
    } else if (last == 'h') {
        factor = 3600000;
    } else if (last == 'm') {
        factor = 60000;
    } else if (last == 's') {
        factor = 1000;
    } else {
        return 0;
    }
    const long long value = std::stoi(token.substr(0, token.size() - unitLength));
    // Device times are 32-bit; a larger product wraps as it would on the device.
    return uint32_t(uint64_t(value) * factor);
}

// Token 0 is the time, so the command word is token 1, compared without regard to case. A setrgb
// for a device other than a, b or ab yields codeNone, and compile then writes no record for it.
int QsfCommandList::commandCode(const std::vector<std::string>& tokens)
{
    if (tokens.size() < 2)
        return codeNone;
    const std::string word = utils::toLowerAscii(tokens[1]);
    const std::string device = tokens.size() > 2 ? utils::toLowerAscii(tokens[2]) : std::string();
    if (word == "loop")
        return codeLoop;
    if (word == "fork")
        return codeFork;
    if (word == "setch")
        return codeChannel;
    if (word == "end")
        return codeEnd;
    if (word == "setrgb") {
        if (device == "a")
            return codeSetA;
        if (device == "b")
            return codeSetB;
        if (device == "ab")
            return codeSetAB;
    }
    return codeNone;
}

// Tokens 4 to 6 are the components, the first in the lowest byte: 255, 128, 0 gives 0x0080FF. With
// fewer than seven tokens the colour is 0.
uint32_t QsfCommandList::parseColour(const std::vector<std::string>& tokens)
{
    if (tokens.size() < 7)
        return 0;
    uint32_t operand = 0;
    for (int i = 0; i < 3; ++i) {
        int component = std::stoi(tokens[size_t(4 + i)]);
        // A component outside a byte would otherwise change its neighbours or the opcode.
        component = component < 0 ? 0 : (component > 255 ? 255 : component);
        operand |= uint32_t(component) << (8 * i);
    }
    return operand;
}

std::array<uint32_t, 3> QsfCommandList::packShowName(const std::string& name)
{
    std::array<uint32_t, 3> words{};
    // Filling from the low byte up makes the name read in order in the file: "Show" packs to
    // 0x776f6853. Bytes past the twelfth are dropped, and unused ones stay zero.
    for (size_t i = 0; i < name.size() && i < 12; ++i)
        words[i / 4] |= uint32_t(uint8_t(name[i])) << (8 * (i % 4));
    return words;
}

int QsfCommandList::findSection(const std::vector<std::string>& lines)
{
    for (size_t i = 0; i < lines.size(); ++i) {
        const auto tokens = tokenize(lines[i]);
        if (!tokens.empty() && tokens[0][0] == '@')
            return int(i);
    }
    return -1;
}

uint32_t QsfCommandList::lineTime(const TokenLines& lines, size_t index)
{
    return lines[index].empty() ? 0 : parseTimeToken(lines[index][0]);
}

int QsfCommandList::lineCode(const TokenLines& lines, size_t index)
{
    return commandCode(lines[index]);
}

bool QsfCommandList::isSectionLine(const TokenLines& lines, size_t index)
{
    return !lines[index].empty() && lines[index][0][0] == '@';
}

uint32_t QsfCommandList::loopSpan(const TokenLines& lines, size_t loopLine)
{
    int depth = 1;
    size_t j = loopLine + 1;
    for (; j < lines.size(); ++j) {
        const int code = lineCode(lines, j);
        if (code == codeLoop)
            ++depth;
        else if (code == codeEnd && --depth == 0)
            break;
    }
    return uint32_t(j - loopLine);
}

// Finds the label below the fork and stores the record index where its section begins, not
// counting the two headers. The counter includes the fork line itself: with 4 records before the
// fork and 3 command lines between it and the label, the target is 4 + 4 = 8. The middle word
// receives the time of the section's last line. If the label is not found, the third word stays 0
// and the time is that of the script's last line.
QsfCommand QsfCommandList::resolveFork(const TokenLines& lines, size_t forkLine, uint32_t time,
                                       uint32_t commandsBefore)
{
    const std::vector<std::string>& tokens = lines[forkLine];
    const bool hasLabel = tokens.size() >= 3;
    const std::string wanted = hasLabel ? "@" + tokens[2] : std::string();
    QsfCommand record(time, 0, 0);
    bool found = false;
    uint32_t counter = 0;
    for (size_t j = forkLine; j < lines.size(); ++j) {
        if (!isSectionLine(lines, j)) {
            ++counter;
            continue;
        }
        // Reached at the first section line after the target, so the line before it closes the
        // target section.
        if (found) {
            record.words[1] = lineTime(lines, j - 1);
            return record;
        }
        if (hasLabel && lines[j][0] == wanted) {
            record.words[2] = command(codeFork, commandsBefore + counter);
            found = true;
        }
    }
    record.words[1] = lineTime(lines, lines.size() - 1);
    return record;
}

// Without sections the show lasts until its last line, provided that is an end. With sections, the
// first end standing directly before a section line gives the time; an end that closes the final
// section is not considered. Otherwise the result is 0.
uint32_t QsfCommandList::totalTime(const TokenLines& lines)
{
    if (lines.empty())
        return 0;
    bool anySection = false;
    for (size_t i = 0; i < lines.size() && !anySection; ++i)
        anySection = isSectionLine(lines, i);
    if (!anySection) {
        const size_t last = lines.size() - 1;
        return lineCode(lines, last) == codeEnd ? lineTime(lines, last) : 0;
    }
    // The name line has nothing before it, so a section there cannot end the show.
    for (size_t i = 1; i < lines.size(); ++i)
        if (isSectionLine(lines, i) && lineCode(lines, i - 1) == codeEnd)
            return lineTime(lines, i - 1);
    return 0;
}

void QsfCommandList::compile(std::string script)
{
    TokenLines lines;
    for (const std::string& line : utils::split(script, "\r\n"))
        if (line[0] != '#')
            lines.push_back(tokenize(line));

    commands.clear();
    // Holds the places of the two headers, so that commands.size() - 2 is the number of command
    // records so far. If a number further down cannot be read, the exception leaves these headers
    // blank and name unchanged.
    commands.resize(2);
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string>& tokens = lines[i];
        if (tokens.empty())
            continue;
        const uint32_t time = parseTimeToken(tokens[0]);
        const int code = commandCode(tokens);
        switch (code) {
        case codeSetA:
        case codeSetB:
        case codeSetAB:
            commands.emplace_back(time, tokens.size() >= 4 ? parseTimeToken(tokens[3]) : 0,
                                  command(code, parseColour(tokens)));
            break;
        case codeLoop:
            // The loop argument goes through the time parser, which passes a plain number on
            // unchanged.
            commands.emplace_back(time, tokens.size() >= 3 ? parseTimeToken(tokens[2]) : 0,
                                  command(code, loopSpan(lines, i)));
            break;
        case codeFork:
            commands.push_back(resolveFork(lines, i, time, uint32_t(commands.size() - 2)));
            break;
        case codeEnd:
            commands.emplace_back(time, 0, command(code, 0));
            break;
        default:
            break;
        }
    }

    commands[0] = QsfCommand(QsfCommand::kMagic, uint32_t(commands.size() - 2), totalTime(lines));

    name.clear();
    // The tokens are joined by single spaces, so separators inside the name are lost: "My:Show"
    // becomes "My Show".
    if (!lines.empty())
        for (const std::string& token : lines[0])
            name += (name.empty() ? "" : " ") + token;
    const auto nameWords = packShowName(name);
    commands[1] = QsfCommand(nameWords[0], nameWords[1], nameWords[2]);

    writeChecksum();
}

void QsfCommandList::rename(const std::string& newName)
{
    name = newName;
    // A list that was never compiled has no name record, so only the name itself changes.
    if (commands.size() < 2)
        return;
    const auto words = packShowName(newName);
    commands[1] = QsfCommand(words[0], words[1], words[2]);
    writeChecksum();
}

void QsfCommandList::writeChecksum()
{
    // Without a command record the last record is the name header; the checksum would
    // overwrite name bytes 4-7, so such a show carries none.
    if (commands.size() < 3)
        return;
    uint32_t x = 0;
    // The added 1 makes zero bytes count as well: from 0, a byte 5 gives 6 ^ 5 = 3, and a
    // following 0 gives 4.
    auto add = [&x](uint8_t b) { x = (x + b + 1u) ^ b; };
    const std::string h1 = commands[0].fileBytes();
    // Starts after the magic, so the bank that getBlockText puts there does not affect the
    // checksum.
    for (size_t i = 4; i < 12; ++i)
        add(uint8_t(h1[i]));
    // Stops before the last record, which receives the result in its second word. Running it again
    // after a rename therefore never sums the old checksum.
    for (size_t r = 1; r + 1 < commands.size(); ++r)
        for (char c : commands[r].fileBytes())
            add(uint8_t(c));
    commands.back().words[1] = x;
}

std::string QsfCommandList::toHex() const
{
    std::string text;
    text.reserve(commands.size() * 24);
    for (const QsfCommand& record : commands)
        text += record.toHex();
    return text;
}

unsigned long QsfCommandList::getBlockCount() const
{
    // Rounds up: 19 records need 2 blocks, and an empty list needs none.
    return (commands.size() + kBlockRecords - 1) / kBlockRecords;
}

std::string QsfCommandList::getBlockText(unsigned long blockIndex, int bank) const
{
    const size_t first = blockIndex * kBlockRecords;
    std::string text = std::to_string(bank) + "," + std::to_string(first) + ",";
    for (size_t r = first; r < commands.size() && r < first + kBlockRecords; ++r) {
        // Works on a copy, so the stored magic keeps its value. Its low byte is already 0x30, and
        // for banks 0 to 15 the OR gives 0x30 + bank. A block index past the end returns only the
        // prefix.
        QsfCommand record = commands[r];
        // The older slave firmware reads the bank from the magic's first file byte.
        if (r == 0)
            record.words[0] |= uint32_t(0x30 + bank) & 0xFF;
        text += record.toBase64();
    }
    return text;
}

std::string QsfCommandList::hexText() const
{
    std::string text = "Hexdata: ";
    for (const QsfCommand& record : commands)
        text += record.toHex() + "|";
    return text;
}

void QsfCommandList::printHex() const
{
    LW_LOG_I(hexText());
}

} // namespace gm
