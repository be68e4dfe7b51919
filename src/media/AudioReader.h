#pragma once
// Reads the music of one media file (an audio file, or a video container with a sound track)
// with FFmpeg: opens it at construction, picks its best audio stream, and decodes the whole
// stream into memory as stereo planar float at the sample rate asked for.
// A reader belongs to the thread that made it; it is not shared.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>

#include "media/AudioLoadingException.h"
#include "platform/AudioBuffer.h"

class AudioReader {
public:
    // Uninitialized: loadBuffer throws.
    AudioReader();
    // Throws platform::Exception "File does not exist." when nothing is at the path, and
    // AudioLoadingException when FFmpeg cannot open it as audio. stop, when given, is watched
    // while a file without a declared duration is measured: once set, opening ends early and
    // the reader must not be used further.
    explicit AudioReader(const std::filesystem::path& path, const std::atomic<bool>* stop = nullptr);
    ~AudioReader();
    AudioReader(const AudioReader&) = delete;
    AudioReader& operator=(const AudioReader&) = delete;

    // The whole stream at sampleRate: 2 channels, at least the declared duration plus one per
    // cent (silent where decoding did not reach) and longer when the stream is longer than
    // declared. A decoding failure is logged and thrown as AudioLoadingException "Error
    // loading audio buffer"; an uninitialized reader throws platform::Exception "AudioReader
    // uninitialized.". When stop is set (checked per packet) returns an empty reference.
    platform::AudioBufferRef loadBuffer(size_t sampleRate, const std::atomic<bool>* stop = nullptr) const;

    // The chosen stream's own rate; -1 for an uninitialized reader.
    int getSampleRate() const;
    // The container's duration in ms (measured at opening when the file declares none).
    int64_t getDurationMs() const;

    struct Impl;

private:
    platform::AudioBufferRef decode(size_t sampleRate, const std::atomic<bool>* stop) const;
    void open(const std::filesystem::path& path, const std::atomic<bool>* stop);
    void createConverter(size_t sampleRate) const;

    std::unique_ptr<Impl> mImpl;
};
