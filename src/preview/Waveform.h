#pragma once
// The music of the show: loads one music file, plays it through the audio output in step with
// the playback clock, chooses the output device, and provides the waveform and the load button
// that the timeline's music row draws. One instance, made at start-up and shared.
// A new file replaces the music only once it has decoded at the output's rate: until then the
// music loaded before keeps playing, drawing and belonging to the project, and a file that
// fails leaves it as it was.
// The decoded buffers (one per output rate) and the waveform come from worker threads; this
// object is used on the main thread, except loadMusic, which any thread may call.
// The clock never reads the player's position back: the player is set to the cursor on play,
// on every seek and after an output change, and runs freely in between.
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <atomic>
#include <thread>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <glm/vec2.hpp>

#include "core/Rect.h"
#include "core/TextureRef.h"
#include "model/PlaybackMusic.h"
#include "model/ProjectMusic.h"
#include "platform/Audio.h"
#include "preview/StoredBufferList.h"
#include "preview/WaveformBuilder.h"

namespace gm {

class Waveform : public PlaybackMusic, public ProjectMusic {
public:
    // One choice of audio output.
    struct OptionsOutput {
        std::string name = "Use system setup";
        std::string key;       // empty for "Use system setup"
        size_t sampleRate = 0; // 0 for "Use system setup"
        bool useSystemSetup = true;

        OptionsOutput() = default;
        // No device: "Use system setup".
        explicit OptionsOutput(const std::optional<platform::AudioOutputDevice>& device);
        bool operator==(const OptionsOutput& other) const;
        bool operator!=(const OptionsOutput& other) const { return !(*this == other); }
    };

    // Application clock in seconds, for the output polling; the program's elapsed time when
    // none is given.
    using Clock = std::function<double()>;

    explicit Waveform(Clock clock = {});
    ~Waveform() override;
    Waveform(const Waveform&) = delete;
    Waveform& operator=(const Waveform&) = delete;

    // Per frame, from the music row: status text, output polling, the player once its buffer
    // is decoded, the waveform build, and the queued load request.
    void update();
    // Any thread: queues the file for the next update; a later call replaces it.
    void loadMusic(const std::filesystem::path& path, bool rememberFolder) override;
    void clearMusic();
    // Escape during a load: a file still decoding is dropped; the music loaded before stays.
    void cancelLoad();

    void play() override;
    void pause() override;
    void stop() override;
    void setVolume(float percent);
    // Applies selectedOutput to the audio graph. SDL waits for a device's audio thread when
    // closing it, so the old device is closed and the new one opened on a worker; update puts
    // the new one in place once it is open. A change asked for meanwhile follows that one.
    void changeOutput();
    bool isSwitchingOutput() const { return bool(mSwitch); }
    // Each returns its flag and clears it.
    bool outputsChanged();
    bool newRender();

    bool hasWaveform() const;
    // Whether drawStatus draws anything: a status text or the load button, both fixed in the row.
    bool drawsStatus() const;
    bool hasMusic() const override;
    bool isLoadingMusic() const;
    std::filesystem::path getMusicPath() const override;
    std::string getMusicName() const override;
    // The rate of the output in use; 48,000 while no output device is known, so that music
    // still decodes and shows its waveform.
    size_t getOutputRate() const;
    // Whole seconds of the player's length, in ms; 0 without a player.
    int getMusicLengthMs() const;
    void seekPlayer(int ms);
    void printOutputs() const;
    std::string getStatusText() const;

    void draw(const glm::vec2& position);
    void drawStatus(const glm::vec2& position);
    void drawPlayerPosition(const glm::vec2& position);

    OptionsOutput selectedOutput; // bound to the audio panel's drop-down
    OptionsOutput currentOutput;  // with "Use system setup": the default device as last seen
    std::vector<OptionsOutput> outputs;
    Rectf loadButtonRect{10.0f, 10.0f, 41.0f, 40.0f};
    bool loadButtonHovered = false;

    // For the audio panel's meters and for tests.
    const platform::BufferPlayerNodeRef& getPlayer() const { return mPlayer; }
    const platform::GainNodeRef& getGain() const { return mGain; }
    const StoredBufferList& getBuffers() const { return *mBuffers; }
    // The file decoding to replace the music.
    const StoredBufferList& getIncoming() const { return *mIncoming; }
    const WaveformBuilder& getBuilder() const { return mBuilder; }

private:
    void checkOutputs();
    void rebuildOutputs(const std::vector<platform::AudioOutputDevice>& devices);
    std::set<size_t> getOutputRates() const;
    void openMusic(const std::filesystem::path& path, bool rememberFolder);
    // The incoming file becomes the music once its output rate has decoded; a failed one is
    // dropped.
    void takeIncoming();
    void unloadMusic();
    platform::BufferPlayerNodeRef makePlayer(const platform::AudioBufferRef& buffer);
    // Main thread, once the worker of changeOutput has ended.
    void finishOutputSwitch();

    struct OutputSwitch {
        platform::AudioOutputDevice device;
        size_t previousRate = 0;
        std::thread worker;
        std::atomic<bool> done{false};
        // Set by the worker: the opened device, else the previous one opened again, else none.
        platform::OutputDeviceNodeRef opened;
        std::string failure;
    };

    std::unique_ptr<OutputSwitch> mSwitch;
    bool mSwitchAgain = false;
    bool mOutputsChanged = false;
    platform::AudioContext* mContext = nullptr;
    platform::GainNodeRef mGain;
    platform::BufferPlayerNodeRef mPlayer;
    std::unique_ptr<StoredBufferList> mBuffers;
    std::unique_ptr<StoredBufferList> mIncoming;
    double mLastOutputCheck = 0.0;
    bool mResumePending = false;
    WaveformBuilder mBuilder;
    TextureRef mLoadButtonTexture;
    std::string mStatusText;
    std::string mDots;
    int mDotCounter = 0;
    bool mTextChanged = true;
    unsigned mDrawnRevision = 0; // the builder's revision the music row was last told of

    bool mLoadRequestDone = true;
    std::filesystem::path mLoadRequestPath;
    bool mLoadRequestRememberFolder = false;
    std::mutex mLoadRequestMutex;

    Clock mClock;
    // seekAction keeps its callbacks for the whole run; this dies with the object.
    std::shared_ptr<Waveform*> mSeekTarget;
};

} // namespace gm
