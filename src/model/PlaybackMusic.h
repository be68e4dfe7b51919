#pragma once
// What the playback clock needs of the music player. The timeline's music player (`Waveform`)
// implements it; without loaded music every call does nothing and the clock runs alone.
// Seeking is not part of it: the player observes seekAction itself.

namespace gm {

class PlaybackMusic {
public:
    virtual ~PlaybackMusic() = default;

    // Starts playing at the global timeCursor; when the cursor lies past the end of the music,
    // stops the player instead.
    virtual void play() = 0;
    // Halts output and keeps the playing position.
    virtual void pause() = 0;
    virtual void stop() = 0;
};

} // namespace gm
