#pragma once
// What the project readers need of the music player (`Waveform`): queue a music file by path.
// The player lives above the model and derives from this.
#include <filesystem>

namespace gm {

class MusicLoader {
public:
    virtual ~MusicLoader() = default;

    // Queues the file; the player loads it at its next update (a missing file ends there in
    // "Music loading cancelled."). rememberFolder: the file's folder becomes the music folder.
    virtual void loadMusic(const std::filesystem::path& path, bool rememberFolder) = 0;
};

} // namespace gm
