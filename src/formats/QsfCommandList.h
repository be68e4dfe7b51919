#pragma once
// The QSF show of the ZO1 radio slaves, compiled from ZO script text: two header records,
// then one record per command, the file checksum in the last record.
#include "formats/QsfCommand.h"

#include <array>
#include <string>
#include <vector>

namespace gm {

class QsfCommandList {
public:
    static constexpr size_t kBlockRecords = 18;

    QsfCommandList() = default;
    // Throws std::invalid_argument / std::out_of_range for a number that cannot be read.
    explicit QsfCommandList(const std::string& script);

    void compile(std::string script);

    std::string toHex() const;
    unsigned long getBlockCount() const;
    // "bank,first record," followed by the base64 forms of one block of 18 records.
    std::string getBlockText(unsigned long blockIndex, int bank) const;
    std::string hexText() const;
    void printHex() const;

    // A new name: the name record and the checksum follow it.
    void rename(const std::string& newName);

    static std::array<uint32_t, 3> packShowName(const std::string& name);
    static int findSection(const std::vector<std::string>& lines);

    // Pieces of the compiler, usable alone.
    static uint32_t parseTimeToken(const std::string& token);
    static int commandCode(const std::vector<std::string>& tokens);
    static uint32_t parseColour(const std::vector<std::string>& tokens);
    static std::vector<std::string> tokenize(const std::string& line);

    std::vector<QsfCommand> commands;
    std::string name;

private:
    using TokenLines = std::vector<std::vector<std::string>>;
    static uint32_t lineTime(const TokenLines& lines, size_t index);
    static int lineCode(const TokenLines& lines, size_t index);
    static bool isSectionLine(const TokenLines& lines, size_t index);
    static uint32_t loopSpan(const TokenLines& lines, size_t loopLine);
    static QsfCommand resolveFork(const TokenLines& lines, size_t forkLine, uint32_t time,
                                  uint32_t commandsBefore);
    static uint32_t totalTime(const TokenLines& lines);
    void writeChecksum();
};

} // namespace gm
