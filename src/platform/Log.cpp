/*
 * Formats log entries into single lines and hands them to the registered sinks, and builds the
 * texts used for logging exceptions. An entry passes the level check, is formatted, and is then
 * written to the sinks one after another under one mutex. That same mutex covers changes to the
 * sink list. Function names are cut out of the compiler's signature text, and type names are
 * demangled through the C++ ABI.
 */
#include "platform/Log.h"

#include "platform/LogConsoleSink.h"

#include <cxxabi.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <vector>

namespace platform {

namespace {

// The mutex guards the sink list only; the level is atomic so that isEnabled() can run without
// locking.
struct LogState {
    std::mutex mutex;
    std::vector<std::shared_ptr<LogSink>> sinks {std::make_shared<LogConsoleSink>()};
    std::atomic<int> minimumLevel {static_cast<int>(LogLevel::Verbose)};
};

// Never destroyed, so objects logging from static destructors still find it.
LogState& state() {
    static LogState* s = new LogState;
    return *s;
}

bool isIdentifierChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

} // namespace

void Log::addSink(std::shared_ptr<LogSink> sink) {
    if (!sink)
        return;
    std::lock_guard<std::mutex> lock(state().mutex);
    state().sinks.push_back(std::move(sink));
}

void Log::removeSink(const std::shared_ptr<LogSink>& sink) {
    std::lock_guard<std::mutex> lock(state().mutex);
    auto& sinks = state().sinks;
    // Compares pointers, so a sink added twice loses both entries and one that was not added
    // changes nothing.
    sinks.erase(std::remove(sinks.begin(), sinks.end(), sink), sinks.end());
}

void Log::removeAllSinks() {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().sinks.clear();
}

void Log::setMinimumLevel(LogLevel level) {
    state().minimumLevel = static_cast<int>(level);
}

bool Log::isEnabled(LogLevel level) {
    // Relies on LogLevel being declared in rising severity: with Warning (3) as minimum, Info (2)
    // is dropped and Error (4) passes.
    return static_cast<int>(level) >= state().minimumLevel.load();
}

void Log::write(LogLevel level, const char* prettyFunction, int line, const std::string& text) {
    LogEntry entry;
    entry.level = level;
    entry.function = functionName(prettyFunction ? prettyFunction : "");
    entry.line = line;
    entry.text = text;
    entry.time = std::chrono::system_clock::now();
    write(entry);
}

void Log::write(const LogEntry& entry) {
    // Callers that skip the LW_LOG macros are filtered here.
    if (!isEnabled(entry.level))
        return;
    // Formatted before locking, so other threads wait only for the sinks' own work.
    const std::string line = formatLine(entry);
    // Held across all sinks to keep lines whole and in the same order everywhere. The mutex is not
    // recursive, so a sink must not call back into functions that lock it.
    std::lock_guard<std::mutex> lock(state().mutex);
    for (const auto& sink : state().sinks) {
        try {
            sink->write(entry, line);
        } catch (...) {
            // A failing sink must not take the caller down; the other sinks still get the line.
        }
    }
}

std::string Log::levelTag(LogLevel level) {
    switch (level) {
    case LogLevel::Verbose: return "|verbose|";
    case LogLevel::Debug: return "|debug  |";
    case LogLevel::Info: return "|info   |";
    case LogLevel::Warning: return "|warning|";
    case LogLevel::Error: return "|error  |";
    case LogLevel::Fatal: return "|fatal  |";
    }
    return "|unknown|";
}

std::string Log::formatLine(const LogEntry& entry) {
    std::time_t t = std::chrono::system_clock::to_time_t(entry.time);
    std::tm local {};
    // The _r form fills the caller's struct, as threads format at the same time without the lock.
    localtime_r(&t, &local);
    char stamp[64];
    // On a 0 result the buffer's contents are unspecified, so it is made an empty string.
    if (std::strftime(stamp, sizeof stamp, "%Y-%m-%d.%X", &local) == 0)
        stamp[0] = '\0';
    std::string line = levelTag(entry.level);
    line += ' ';
    line += stamp;
    line += ' ';
    line += entry.function;
    line += '[' + std::to_string(entry.line) + "] ";
    line += entry.text;
    line += '\n';
    return line;
}

// Scans for the first '(' outside angle brackets and returns what follows the last space before
// it. In "void gm::Foo::bar(int) const" the space moves nameStart to 5 and the '(' ends the name.
// Spaces inside template arguments are skipped, so "std::map<int, int> f()" gives "f".
std::string Log::functionName(const std::string& pretty) {
    std::string s = pretty;
    std::size_t with = s.find(" [with ");
    if (with != std::string::npos)
        s.resize(with);
    int angle = 0;
    std::size_t nameStart = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Operator names hold '<', '>' and '(' of their own.
        if (s.compare(i, 8, "operator") == 0 && (i == 0 || !isIdentifierChar(s[i - 1])) &&
            (i + 8 >= s.size() || !isIdentifierChar(s[i + 8]))) {
            i += 8;
            // The first "()" of a call operator belongs to its name; the next '(' opens the
            // parameters.
            if (s.compare(i, 2, "()") == 0)
                i += 2;
            while (i < s.size() && s[i] != '(')
                ++i;
            return s.substr(nameStart, i - nameStart);
        }
        char c = s[i];
        if (c == '<')
            ++angle;
        else if (c == '>' && angle > 0)
            --angle;
        else if (c == ' ' && angle == 0)
            nameStart = i + 1;
        else if (c == '(' && angle == 0)
            return s.substr(nameStart, i - nameStart);
    }
    // Without a parameter list, the text after the last space outside brackets is the name.
    return s.substr(nameStart);
}

std::string demangle(const char* mangledName) {
    if (!mangledName)
        return "unknown";
    int status = 0;
    char* readable = abi::__cxa_demangle(mangledName, nullptr, nullptr, &status);
    // A name that cannot be demangled is returned as it came.
    if (status != 0 || !readable)
        return mangledName;
    std::string name = readable;
    // __cxa_demangle allocates the result with malloc, so it is released with free after copying.
    std::free(readable);
    return name;
}

std::string failureText(const std::string& message, const std::exception& e) {
    return message + ", exception type: " + typeName(e) + ", what: " + e.what();
}

std::string currentFailureText(const std::string& message) {
    // A bare throw with no exception in flight would end the program.
    if (!std::current_exception())
        return message + ", exception type: unknown, what: ";
    try {
        // Rethrowing lets the handlers below sort the exception by type.
        throw;
    } catch (const std::exception& e) {
        return failureText(message, e);
    } catch (...) {
        // An exception outside std::exception has no what(), so only its type is given: a thrown
        // 42 reports "int".
        const std::type_info* type = abi::__cxa_current_exception_type();
        return message + ", exception type: " + (type ? demangle(type->name()) : std::string("unknown")) + ", what: ";
    }
}

} // namespace platform
