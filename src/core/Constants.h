#pragma once
// Constants every source unit shares: product identity, file extensions and composed names.
// Character arrays rather than std::string so that static initialisers elsewhere may use them.

namespace gm {

inline constexpr char productName[] = "Lumaweave "; // trailing blank: the title and about texts append the version
inline constexpr char appVersion[] = "4.0dav14";
inline constexpr char platformName[] = "Linux ";    // trailing blank, as productName

// Extensions are stored without the dot.
inline constexpr char projectExtension[] = "gmp";
inline constexpr char legacyProjectExtension[] = "kpp";
inline constexpr char kpoiExtension[] = "kpoi";
inline constexpr char zovExtension[] = "zov";
inline constexpr char projectJsonExtension[] = "gm3";
inline constexpr char qsfExtension[] = "qsf";
inline constexpr char firmwareExtension[] = "gfw";

// "project." + projectJsonExtension and "autosave." + projectExtension; the tests hold them together.
inline constexpr char projectJsonName[] = "project.gm3";
inline constexpr char autosaveName[] = "autosave.gmp";

} // namespace gm
