#pragma once
// Opening a web page in the user's browser: xdg-open (or the program installed for tests)
// started without a shell, with the address as its one argument. Only https addresses go
// out; the launcher is not waited for. Main thread or any other.
#include <string>

namespace platform {

// Percent-escapes, as UTF-8 bytes, what may not stand in a URL (blanks, control and
// non-ASCII characters, '"' '<' '>' '\' '^' '`' '{' '|' '}'); reserved characters and '%'
// stay, so an address escaped once is not changed by a second pass.
std::string escapeUrl(const std::string& url);

// Starts the browser launcher on url. False, starting nothing, when url is not an https
// address (isHttpsUrl), or when the launcher could not be started.
bool openUrl(const std::string& url);

// The launcher program, looked up on PATH unless it contains a '/'; "xdg-open" by default.
void setBrowserProgram(const std::string& program);
std::string browserProgram();

} // namespace platform
