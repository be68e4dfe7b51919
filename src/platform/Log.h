#pragma once
// The process-wide logger: levels, the fixed line layout and the sinks lines go to.
// A line reads "|info   | 2024-05-01.13:45:10 gm::Foo::bar[42] text"; the text is written
// as given, so a text holding the continuation mark " \n|       | " continues under the
// level column. Any thread may log; each line reaches every sink whole.
// Sinks: LogConsoleSink (stderr, installed at start), LogFileSink (the rotating per-run
// file), LogCaptureSink (memory, for tests).
#include <chrono>
#include <exception>
#include <memory>
#include <sstream>
#include <string>
#include <typeinfo>

namespace platform {

enum class LogLevel { Verbose, Debug, Info, Warning, Error, Fatal };

struct LogEntry {
    LogLevel level = LogLevel::Info;
    std::string function; // qualified function name, without return type and parameters
    int line = 0;
    std::string text;
    std::chrono::system_clock::time_point time;
};

class LogSink {
public:
    virtual ~LogSink() = default;
    // Called with the logger's lock held, one entry at a time; line is the formatted
    // line ending in "\n". Must not log itself.
    virtual void write(const LogEntry& entry, const std::string& line) = 0;
};

class Log {
public:
    static void addSink(std::shared_ptr<LogSink> sink);
    static void removeSink(const std::shared_ptr<LogSink>& sink);
    // Removes every sink, the console one included.
    static void removeAllSinks();
    // Entries below the level are dropped before their text is built. Default: Verbose.
    static void setMinimumLevel(LogLevel level);
    static bool isEnabled(LogLevel level);

    // prettyFunction is the compiler's signature text (__PRETTY_FUNCTION__).
    static void write(LogLevel level, const char* prettyFunction, int line, const std::string& text);
    static void write(const LogEntry& entry);

    // "|info   |", "|warning|" ...
    static std::string levelTag(LogLevel level);
    static std::string formatLine(const LogEntry& entry);
    // "void gm::Foo::bar(int) const" -> "gm::Foo::bar"; lambdas report their enclosing function.
    static std::string functionName(const std::string& prettyFunction);
};

// The readable name of a type as the compiler mangled it ("platform::JsonTree::ExcChildNotFound").
std::string demangle(const char* mangledName);

template <typename T>
std::string typeName(const T& value) {
    return demangle(typeid(value).name());
}

// The one form failures are logged in: message + ", exception type: " + type + ", what: " + text.
std::string failureText(const std::string& message, const std::exception& e);
// The same for the exception being handled; for use inside a catch block (also catch (...)).
std::string currentFailureText(const std::string& message);

} // namespace platform

// Stream-style logging with the calling function and line: LW_LOG_I("opened " << path);
#define LW_LOG(level, expr)                                                                    \
    do {                                                                                       \
        if (::platform::Log::isEnabled(level)) {                                               \
            std::ostringstream lwLogStream_;                                                   \
            lwLogStream_ << expr;                                                              \
            ::platform::Log::write(level, __PRETTY_FUNCTION__, __LINE__, lwLogStream_.str()); \
        }                                                                                      \
    } while (false)
#define LW_LOG_V(expr) LW_LOG(::platform::LogLevel::Verbose, expr)
#define LW_LOG_D(expr) LW_LOG(::platform::LogLevel::Debug, expr)
#define LW_LOG_I(expr) LW_LOG(::platform::LogLevel::Info, expr)
#define LW_LOG_W(expr) LW_LOG(::platform::LogLevel::Warning, expr)
#define LW_LOG_E(expr) LW_LOG(::platform::LogLevel::Error, expr)
#define LW_LOG_F(expr) LW_LOG(::platform::LogLevel::Fatal, expr)
// Error line in the failure form for a caught exception: LW_LOG_EXC("Failed to save.", e);
#define LW_LOG_EXC(message, exc) LW_LOG_E(::platform::failureText(message, exc))
// The same inside any catch block, including catch (...).
#define LW_LOG_CURRENT_EXC(message) LW_LOG_E(::platform::currentFailureText(message))
