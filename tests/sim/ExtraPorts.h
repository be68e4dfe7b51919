#pragma once
// The extra-ports file that the application reads beside the system's port list (named by
// LUMAWEAVE_EXTRA_PORTS): one port a line, "PATH<TAB>DESCRIPTION<TAB>HARDWARE ID". A simulator
// keeps its own line there while it is plugged in; the tests' ExtraPortsFile writes the same
// lines.
#include <string>

namespace lwsim {

std::string extraPortLine(const std::string& path, const std::string& description, const std::string& hardwareId);

// Adds the line of path, replacing any line of the same path and keeping the others, so that
// several simulators share one file. The file is replaced whole (written beside it, then renamed
// over it), so that a listing reads either the old or the new set.
void listExtraPort(const std::string& file, const std::string& path, const std::string& description,
                   const std::string& hardwareId);
// Drops the line of path.
void unlistExtraPort(const std::string& file, const std::string& path);

} // namespace lwsim
