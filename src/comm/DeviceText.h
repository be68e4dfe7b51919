#pragma once
// Names a device reports about itself (its own, the shows in its banks) are kept no longer than
// a user can give them, so that a device cannot slow every frame that draws them.
#include <cstddef>
#include <string>

namespace gm::deviceText {

// A device name is sent cut to 32 bytes when it is renamed.
constexpr size_t maxNameBytes = 32;
// A show is named after its group (a track name of at most 50 characters, up to four bytes each)
// and, for a group split over devices, the device's number. The names sent are cut to this
// too, so that a show is always found under the name it was sent with.
constexpr size_t maxBankNameBytes = 256;

std::string name(const std::string& text);
std::string bankName(const std::string& text);

} // namespace gm::deviceText
