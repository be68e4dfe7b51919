#pragma once
// FFmpeg is opened at its first use, not at program start: it pulls in a hundred libraries
// that the window does not need to open. The av* functions the program calls are defined by
// this layer and forward to the opened library. Callers ask first whether it is there; a
// call into a library that could not be opened ends the program. Any thread.
#include <string>

namespace platform {

// Opens FFmpeg on the first call; true when it is there.
bool ffmpegAvailable();
// Empty when FFmpeg is there; otherwise "FFmpeg could not be loaded: " and the reason.
std::string ffmpegProblem();

} // namespace platform
