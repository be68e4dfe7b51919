#pragma once
// Starts SDL's video subsystem once for the process (displays, windows, clipboard).
// Throws std::runtime_error with SDL's reason when it cannot start.
namespace platform {

void ensureSdlVideo();

} // namespace platform
