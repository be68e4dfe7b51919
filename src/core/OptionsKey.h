#pragma once
// The key of the panel the options window shows last: an element type, 0 for no selection,
// 1000 the track panel, 1001 the custom device panel, 1002 the audio panel. Written by the
// options window only. Main thread.
namespace gm {

inline constexpr int trackOptionsKey = 1000;

extern int currentOptionsKey;

} // namespace gm
