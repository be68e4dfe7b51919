#pragma once
// What the project files need of the music player (`Waveform`) besides queueing a file: the
// file of the loaded music, for the snapshot a save archives. The player derives from this.
#include <filesystem>
#include <string>

#include "model/MusicLoader.h"

namespace gm {

class ProjectMusic : public MusicLoader {
public:
    // A music path is set.
    virtual bool hasMusic() const = 0;
    // A copy of the music file's path.
    virtual std::filesystem::path getMusicPath() const = 0;
    // The file name of the music path with every non-ASCII character replaced by "_"; empty
    // without music.
    virtual std::string getMusicName() const = 0;
};

} // namespace gm
