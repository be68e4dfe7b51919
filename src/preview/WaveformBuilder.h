#pragma once
// Turns the decoded music into the waveform under the timeline's lanes: channel 0, normalised
// to its peak, decimated to about 2,000 points per second of audio, with the extreme of every
// half-wave beyond the threshold kept so that short loud events show at any zoom. Built once
// per music file on a thread of its own, as polylines of 4,800 decimated points in show time
// (x in ms, y 0 to 50).
// Segments are handed over whole: the build thread publishes each finished segment under a
// short lock, and the main thread draws from a snapshot of the published ones.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <glm/vec2.hpp>

#include "platform/AudioBuffer.h"

namespace gm {

struct WaveformSegment {
    std::vector<glm::vec2> line;
    uint64_t start = 0; // ms of the first point, truncated
    uint64_t end = 0;   // ms just after the last decimated point, truncated
};

using WaveformSegmentRef = std::shared_ptr<const WaveformSegment>;

class WaveformBuilder {
public:
    enum State { idle = 0, requested = 1, running = 2, built = 3 };

    WaveformBuilder();
    ~WaveformBuilder();
    WaveformBuilder(const WaveformBuilder&) = delete;
    WaveformBuilder& operator=(const WaveformBuilder&) = delete;

    // Stops and drops a build under way, then waits for start.
    void request();
    // Builds from the buffer (kept alive by the build) at its sample rate; after request.
    void start(platform::AudioBufferRef buffer, size_t sampleRate);
    // Stops a build (within a few thousand samples), joins it and drops every segment.
    void clear();
    // The visible segments as polylines, x scaled by the zoom and moved by the position.
    void draw(const glm::vec2& position, float zoom) const;

    int getState() const { return mState; }
    bool hasSegments() const;
    // The published segments in time order.
    std::vector<WaveformSegmentRef> getSegments() const;
    float getMillisecondsPerSample() const { return mMillisecondsPerSample; }
    // Changes with every segment published and every clear, so that a cached drawing of the
    // waveform knows when it is out of date.
    unsigned getRevision() const { return mRevision; }

    static constexpr float heightScale = 25.0f;
    static constexpr int pointsPerSegment = 4800;
    static constexpr int decimation = 25; // samples per point at 48,000 Hz
    static constexpr float threshold = 0.2f;

private:
    void tBuild(platform::AudioBufferRef buffer, size_t sampleRate);
    void publish(std::shared_ptr<WaveformSegment>& segment);
    // True, after resetting the build's state, when a stop was asked for.
    bool stopped();

    std::atomic<float> mMillisecondsPerSample{0.0f};
    std::atomic<bool> mStop{false};
    std::atomic<int> mState{idle};
    std::atomic<unsigned> mRevision{0};
    std::vector<WaveformSegmentRef> mSegments;
    mutable std::mutex mSegmentsMutex;
    std::mutex mBuildMutex; // held by the build thread for the whole build
    std::thread mBuildThread;
};

} // namespace gm
