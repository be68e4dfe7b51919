#pragma once
// The simulator's record of the traffic: one line per chunk, milliseconds since start, the
// direction ("<" from the application, ">" to it, "#" for the simulator's own events) and the
// bytes with control characters escaped. Written as it goes, so that a killed simulator
// leaves what happened up to then.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace lwsim {

class Transcript {
public:
    Transcript() = default;
    ~Transcript();
    Transcript(const Transcript&) = delete;
    Transcript& operator=(const Transcript&) = delete;

    // An empty path records nothing.
    void open(const std::string& path);
    void received(const char* data, std::size_t size) { entry('<', std::string(data, size)); }
    void sent(const char* data, std::size_t size) { entry('>', std::string(data, size)); }
    void note(const std::string& text) { entry('#', text); }

    static std::string escape(const std::string& bytes);

    // A transcript read back, escapes undone; a missing file has no entries.
    struct Entry {
        double ms = 0;
        char direction = '#';
        std::string bytes;
    };
    static std::vector<Entry> read(const std::string& path);
    // Every byte of one direction, in order.
    static std::string bytesOf(const std::string& path, char direction);

private:
    void entry(char direction, const std::string& text);

    std::FILE* mFile = nullptr;
    std::chrono::steady_clock::time_point mStart = std::chrono::steady_clock::now();
};

} // namespace lwsim
