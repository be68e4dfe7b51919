/*
 * Writes a timestamped log of the traffic, one entry a line, and reads such a log back. entry
 * escapes the bytes so that line breaks in the traffic cannot split a line, and read reverses this
 * with unescape. Times count from open, which therefore has to come before the first entry.
 */
#include "Transcript.h"

#include <cstdlib>
#include <fstream>

#include "SimPort.h"

namespace lwsim {

Transcript::~Transcript()
{
    if (mFile)
        std::fclose(mFile);
}

void Transcript::open(const std::string& path)
{
    // With an empty path mFile stays unset and entry returns at once.
    if (!path.empty())
        mFile = std::fopen(path.c_str(), "w");
    mStart = std::chrono::steady_clock::now();
}

std::string Transcript::escape(const std::string& bytes)
{
    std::string out;
    for (unsigned char c : bytes) {
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\\')
            out += "\\\\";
        else if (c < 0x20 || c >= 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else
            out += char(c);
    }
    return out;
}

std::vector<Transcript::Entry> Transcript::read(const std::string& path)
{
    std::vector<Entry> entries;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        const size_t start = line.find_first_not_of(' ');
        // In "     1.000 # text" mark is the space after the number, the direction follows at mark
        // + 1 and the text begins at mark + 3. Shorter lines are skipped.
        const size_t mark = start == std::string::npos ? start : line.find(' ', start);
        if (mark == std::string::npos || line.size() < mark + 3)
            continue;
        Entry entry;
        entry.ms = std::atof(line.c_str() + start);
        entry.direction = line[mark + 1];
        const std::string text = line.substr(mark + 3);
        // Notes were written unescaped, so a backslash in them must be left alone.
        entry.bytes = entry.direction == '#' ? text : unescape(text);
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::string Transcript::bytesOf(const std::string& path, char direction)
{
    std::string bytes;
    for (const Entry& entry : read(path))
        if (entry.direction == direction)
            bytes += entry.bytes;
    return bytes;
}

void Transcript::entry(char direction, const std::string& text)
{
    if (!mFile)
        return;
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - mStart).count();
    std::fprintf(mFile, "%10.3f %c %s\n", ms, direction, direction == '#' ? text.c_str() : escape(text).c_str());
    // Flushed per entry, so the log can be read while the simulator still runs.
    std::fflush(mFile);
}

} // namespace lwsim
