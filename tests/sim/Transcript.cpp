#include "Transcript.h"

namespace lwsim {

Transcript::~Transcript()
{
    if (mFile)
        std::fclose(mFile);
}

void Transcript::open(const std::string& path)
{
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

void Transcript::entry(char direction, const std::string& text)
{
    if (!mFile)
        return;
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - mStart).count();
    std::fprintf(mFile, "%10.3f %c %s\n", ms, direction, direction == '#' ? text.c_str() : escape(text).c_str());
    std::fflush(mFile);
}

} // namespace lwsim
