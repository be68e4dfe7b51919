/*
 * Runs AudioReader on files made for each test in a temporary directory and checks the buffers and
 * exceptions that come back. The decoding cases build a file, open a reader, call loadBuffer()
 * with a rate and measure the result, with rms() for loudness and lastSound() for length. The
 * failure cases use files that are empty, cut, missing or without sound and check the exception's
 * type and text. Where reading has to stop early, bytesRead() is compared before and after the
 * attempt.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>

#include "media/AudioReader.h"
#include "platform/LogCaptureSink.h"
#include "support/AudioFixtures.h"

extern "C" {
#include <libavutil/error.h>
}

namespace {

using lwtest::makeMedia;
using lwtest::makeTone;
using lwtest::TempDir;

double rms(const float* samples, size_t from, size_t to) {
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += double(samples[i]) * samples[i];
    return to > from ? std::sqrt(sum / double(to - from)) : 0.0;
}

// Searches from the back and returns the position after the last audible sample, which is the
// length of the sound in frames; 0 means silence throughout. Counting with i - 1 keeps the
// unsigned index from passing below zero.
size_t lastSound(const float* samples, size_t frames) {
    for (size_t i = frames; i > 0; --i)
        if (std::fabs(samples[i - 1]) > 1e-4f)
            return i;
    return 0;
}

// The frame count the reader gives a file that decodes to its declared length.
size_t capacityFor(int64_t durationMicros, int64_t rate) {
    // Rounds the frame count up, then adds one per cent rounded to the nearest frame, all in
    // integers. Three seconds at 44100 give 132300 and then (13362300 + 50) / 100 = 133623 frames.
    const int64_t expected = (durationMicros * rate + 999999) / 1000000;
    return size_t((expected * 101 + 50) / 100);
}

struct Source {
    const char* name;
    std::string arguments; // ffmpeg inputs and output options
    double seconds;
};

class AudioReaderFiles : public ::testing::Test {
protected:
    TempDir dir;
};

TEST_F(AudioReaderFiles, DecodesAnySourceToStereoAtTheAskedRate) {
    // Covers one, two and six channels, source rates equal to and different from the asked one,
    // lossy codecs, and a file whose first stream is video.
    const Source sources[] = {
        {"mono44.wav", "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=2 -ac 1", 2},
        {"stereo48.flac", "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=2 -ac 2", 2},
        {"surround.flac", "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=2 -ac 6", 2},
        {"song.mp3", "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=2 -c:a libmp3lame", 2},
        {"clip.mp4",
         "-f lavfi -i testsrc=size=64x48:rate=10:duration=2 -f lavfi -i sine=frequency=440:sample_rate=44100:duration=2 "
         "-c:v mpeg4 -c:a aac -shortest",
         2},
    };
    for (const Source& source : sources) {
        SCOPED_TRACE(source.name);
        const auto path = makeMedia(dir, source.name, source.arguments);
        // One reader serves both rates, so the second loadBuffer() has to start again from the
        // beginning of the file.
        AudioReader reader(path);
        for (size_t rate : {44100u, 48000u}) {
            SCOPED_TRACE(rate);
            const platform::AudioBufferRef buffer = reader.loadBuffer(rate);
            ASSERT_TRUE(buffer);
            EXPECT_EQ(buffer->getNumChannels(), 2u);
            // Every source channel reaches both output channels.
            for (size_t channel : {0u, 1u})
                EXPECT_GT(rms(buffer->getChannel(channel), rate / 4, rate), 0.05) << "channel " << channel;
            // The sound lasts as long as the file, give or take the codec's padding.
            const double soundSeconds = double(lastSound(buffer->getChannel(0), buffer->getNumFrames())) / rate;
            // 0.06 s is 2646 frames at 44100, room for a little more than two MP3 frames of 1152
            // samples.
            EXPECT_NEAR(soundSeconds, source.seconds, 0.06);
            EXPECT_GE(buffer->getNumFrames(), size_t(source.seconds * rate));
        }
    }
}

TEST_F(AudioReaderFiles, LengthsAtTwoRatesAgreeAndKeepOnePerCentOfSilence) {
    const auto path = makeTone(dir, "tone.wav", 440, 44100, 3);
    AudioReader reader(path);
    EXPECT_EQ(reader.getSampleRate(), 44100);
    EXPECT_EQ(reader.getDurationMs(), 3000);

    const platform::AudioBufferRef at44 = reader.loadBuffer(44100);
    const platform::AudioBufferRef at48 = reader.loadBuffer(48000);
    // The declared length decides the size: 133623 frames at 44100 and 145440 at 48000, both 3.03
    // s.
    EXPECT_EQ(at44->getNumFrames(), capacityFor(3000000, 44100));
    EXPECT_EQ(at48->getNumFrames(), capacityFor(3000000, 48000));
    EXPECT_NEAR(double(at44->getNumFrames()) / 44100, double(at48->getNumFrames()) / 48000, 2.0 / 44100);

    // The tail beyond the file's own length is silent.
    for (const auto& [buffer, rate] : {std::pair{at44, 44100}, std::pair{at48, 48000}}) {
        // Starts one millisecond after the end of the tone to leave out what the resampler may add
        // there. At 44100 that is frame 132344 of 133623. The comparison with 0.0 is exact because
        // the tail must hold zeros, not merely quiet samples.
        EXPECT_EQ(rms(buffer->getChannel(0), size_t(3.001 * rate), buffer->getNumFrames()), 0.0);
        EXPECT_EQ(rms(buffer->getChannel(1), size_t(3.001 * rate), buffer->getNumFrames()), 0.0);
    }
}

TEST_F(AudioReaderFiles, DrainsDecoderAndResamplerAtTheEnd) {
    // Resampling holds back a few dozen samples and an MP3 decoder one frame; both are
    // written out when the file ends.
    const auto wav = makeTone(dir, "tone.wav", 440, 44100, 1);
    // The reader is a temporary and is gone after this line, so the buffer has to own its samples.
    const platform::AudioBufferRef buffer = AudioReader(wav).loadBuffer(48000);
    // One second becomes 48000 frames at the new rate. Samples left behind in the resampler would
    // end the sound earlier than the two frames allowed.
    EXPECT_GE(lastSound(buffer->getChannel(0), buffer->getNumFrames()), 48000u - 2);
    EXPECT_LE(lastSound(buffer->getChannel(0), buffer->getNumFrames()), 48000u + 2);
}

TEST_F(AudioReaderFiles, ConcatenatedMp3LoadsBothPartsBeyondItsDeclaredLength) {
    // The first file's header declares its own length only (FFmpeg trusts it while the file
    // size is within a few per cent), and the second file's tag sits between the parts as a
    // packet the decoder rejects.
    const auto first = makeTone(dir, "a.mp3", 440, 44100, 10, "-c:a libmp3lame -q:a 0");
    const auto second = makeTone(dir, "b.mp3", 880, 44100, 0.4, "-c:a libmp3lame -q:a 0");
    const auto joined = dir / "joined.mp3";
    ASSERT_EQ(lwtest::runCommand("cat '" + first.string() + "' '" + second.string() + "' > '" + joined.string() + "'"), 0);

    AudioReader reader(joined);
    // An ASSERT, because the test has a point only if the sound does not fit the size derived from
    // the declared length. For 10 s that size is 484800 frames, while 10.4 s need 499200.
    ASSERT_LT(reader.getDurationMs(), 10100); // short by more than the one per cent of headroom
    const platform::AudioBufferRef buffer = reader.loadBuffer(48000);
    ASSERT_TRUE(buffer);
    EXPECT_GE(buffer->getNumFrames(), size_t(10.4 * 48000));
    // The first range lies in the first file and the second, from 10.15 to 10.35 s, in the
    // appended one, so both parts must have been decoded. Each range reads a different channel.
    EXPECT_GT(rms(buffer->getChannel(0), 48000, 2 * 48000), 0.03);
    EXPECT_GT(rms(buffer->getChannel(1), size_t(10.15 * 48000), size_t(10.35 * 48000)), 0.03);
    EXPECT_NEAR(double(lastSound(buffer->getChannel(0), buffer->getNumFrames())) / 48000, 10.4, 0.1);
}

TEST_F(AudioReaderFiles, FileWithoutDeclaredLengthIsMeasuredFromItsPackets) {
    // A VBR MP3 without its header; a guess from the bit rate would be far off.
    const auto path = makeMedia(dir, "vbr.mp3",
                                "-f lavfi -i anoisesrc=duration=1:amplitude=1:sample_rate=44100 "
                                "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=9 "
                                "-filter_complex [0][1]concat=n=2:v=0:a=1 -c:a libmp3lame -q:a 0 -write_xing 0");
    // One second of noise comes before nine of a plain tone, so the bit rate at the start says
    // little about the rest. The length has to come out near 10 s all the same.
    AudioReader reader(path);
    EXPECT_NEAR(double(reader.getDurationMs()), 10000.0, 60.0);
    const platform::AudioBufferRef buffer = reader.loadBuffer(48000);
    ASSERT_TRUE(buffer);
    // Reads the last second, which a length guessed too short would have cut off.
    EXPECT_GT(rms(buffer->getChannel(0), 9 * 48000, size_t(9.9 * 48000)), 0.03);
    EXPECT_NEAR(double(lastSound(buffer->getChannel(0), buffer->getNumFrames())) / 48000, 10.0, 0.1);
}

TEST_F(AudioReaderFiles, SetStopFlagEndsTheDecodeWithNoBuffer) {
    const auto path = makeTone(dir, "tone.wav", 440, 44100, 2);
    AudioReader reader(path);
    std::atomic<bool> stop{true};
    // Stopping is not an error: the result is an empty buffer reference and no exception. The same
    // reader then decodes normally once the flag is cleared, so a stopped call leaves it usable.
    EXPECT_FALSE(reader.loadBuffer(48000, &stop));
    stop = false;
    EXPECT_TRUE(reader.loadBuffer(48000, &stop));
}

TEST_F(AudioReaderFiles, OpeningFailuresCarryTheirTexts) {
    const auto video = makeMedia(dir, "silent.mp4", "-f lavfi -i testsrc=size=64x48:rate=10:duration=1 -c:v mpeg4");
    lwtest::writeFile(dir / "empty.mp3", "");
    lwtest::writeFile(dir / "notes.mp3", std::string(4000, 'x'));

    struct Case {
        std::filesystem::path path;
        std::string text;
    };
    // The first file opens but has no audio stream, so its message names the path; the others
    // cannot be opened as media and share one text.
    const Case cases[] = {
        {video, "Could not find audio stream in input file " + video.string()},
        {dir / "empty.mp3", "Couldn't open audio file"},
        {dir / "notes.mp3", "Couldn't open audio file"},
        {dir.path(), "Couldn't open audio file"}, // a folder exists, so FFmpeg is asked
    };
    for (const Case& c : cases) {
        try {
            AudioReader reader(c.path);
            ADD_FAILURE() << c.path << " opened";
        } catch (const AudioLoadingException& e) {
            EXPECT_EQ(std::string(e.what()), c.text);
            // Code 0 goes with a message that has no "Error code" part.
            EXPECT_EQ(e.getErrorCode(), 0);
        }
    }
}

// Bytes this process has read from files so far.
long long bytesRead() {
    // The file consists of lines with a key and a number, which the loop reads in pairs. rchar
    // counts the bytes returned by read calls for the whole process, whether or not they came from
    // the disk, so sparse and cached files count in full. The result is -1 if the entry cannot be
    // read.
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value)
        if (key == "rchar:")
            return value;
    return -1;
}

// Large files that only claim to be music are refused once the probe's bounds are read, not
// after reading them whole: zeros named as an MP3 (which its parser would keep reading to the
// end), and (always the same) random bytes.
TEST_F(AudioReaderFiles, LargeFileWithoutSoundIsRefusedWithinTheProbeBounds) {
    // 24 MiB, twice the limit checked at the end, so reading either file whole would fail the
    // test.
    constexpr uintmax_t size = 24u << 20;
    const auto zeros = dir / "zeros.mp3";
    lwtest::writeFile(zeros, "");
    lwtest::truncateFile(zeros, size); // sparse: no disk taken
    const auto noise = dir / "noise.mp3";
    // Python writes the file in a process of its own, so making it does not add to this process's
    // count.
    ASSERT_EQ(lwtest::runCommand("python3 -c \"import random, sys; random.seed(7); "
                                 "sys.stdout.buffer.write(random.randbytes(" + std::to_string(size) + "))\" > '" +
                                 noise.string() + "'"),
              0);

    for (const auto& path : {zeros, noise}) {
        SCOPED_TRACE(path.filename().string());
        const long long before = bytesRead();
        try {
            AudioReader reader(path);
            ADD_FAILURE() << "opened";
        } catch (const AudioLoadingException& e) {
            const std::string text = e.what();
            // Either refusal will do: the probe may reject the file or accept a format in which no
            // audio stream is found.
            EXPECT_TRUE(text == "Could not find audio stream in input file " + path.string() ||
                        text == "Couldn't open audio file")
                << text;
        }
        EXPECT_LT(bytesRead() - before, 12ll << 20);
    }
}

// The loader's stop flag ends FFmpeg's reading of a file it is still probing.
TEST_F(AudioReaderFiles, SetStopFlagEndsTheOpeningBeforeItReads) {
    const auto zeros = dir / "zeros.mp3";
    lwtest::writeFile(zeros, "");
    lwtest::truncateFile(zeros, 48u << 20);
    std::atomic<bool> stop{true};
    const long long before = bytesRead();
    // Here the flag ends in an exception, as a constructor has no empty result to return;
    // loadBuffer() returns an empty buffer instead.
    EXPECT_THROW(AudioReader(zeros, &stop), AudioLoadingException);
    // The file has 48 MiB, so less than 1 MiB shows that the flag was seen near the start.
    EXPECT_LT(bytesRead() - before, 1ll << 20);
}

TEST_F(AudioReaderFiles, MissingFileFailsBeforeFfmpegWithThePlatformException) {
    try {
        AudioReader reader(dir / "nothing.mp3");
        // Reached only if the constructor returned, which for a missing file is the failure.
        ADD_FAILURE() << "opened";
    } catch (const AudioLoadingException&) {
        // Listed first, so an AudioLoadingException cannot end up in the handler below and pass as
        // the expected type.
        ADD_FAILURE() << "not the reader's own failure";
    } catch (const platform::Exception& e) {
        EXPECT_EQ(std::string(e.what()), "File does not exist.");
    }
}

TEST_F(AudioReaderFiles, UninitializedReaderRefusesToDecode) {
    // A default-constructed reader has no file: it reports -1 as its rate, and loadBuffer() throws
    // instead of returning an empty buffer, which would look like a stopped decode.
    AudioReader reader;
    EXPECT_EQ(reader.getSampleRate(), -1);
    try {
        reader.loadBuffer(48000);
        ADD_FAILURE() << "decoded";
    } catch (const AudioLoadingException&) {
        ADD_FAILURE() << "not the reader's own failure";
    } catch (const platform::Exception& e) {
        EXPECT_EQ(std::string(e.what()), "AudioReader uninitialized.");
    }
}

TEST_F(AudioReaderFiles, TruncatedFileFailsInsteadOfLoadingPartlySilent) {
    // The numeric code comes from FFmpeg's macro, so the expected text holds whatever its value
    // is.
    const std::string invalidData = "Failed to decode packet; Error code: " + std::to_string(AVERROR_INVALIDDATA) +
                                    " (Invalid data found when processing input)";
    for (const char* name : {"cut.flac", "cut.m4a"}) {
        SCOPED_TRACE(name);
        // faststart moves the MP4 index to the front of the file. Without it the cut would remove
        // the index, and the file would fail at opening instead of while decoding.
        const auto path = makeTone(dir, name, 440, 44100, 10, std::string(name) == "cut.m4a" ? "-c:a aac -movflags +faststart" : "");
        lwtest::truncateFile(path, std::filesystem::file_size(path) / 2);
        // Stands outside the try block: a file cut in half still has to open, and the failure must
        // come from loadBuffer().
        AudioReader reader(path);
        platform::LogCaptureSink::Scope log;
        try {
            reader.loadBuffer(48000);
            ADD_FAILURE() << "loaded";
        } catch (const AudioLoadingException& e) {
            // The exception carries a general text; the packet error and its code go to the log,
            // which is checked after the catch.
            EXPECT_EQ(std::string(e.what()), "Error loading audio buffer");
        }
        EXPECT_TRUE(log->contains(invalidData)) << log->text();
    }
}

TEST(AudioLoadingException, CodeAndDescriptionFollowTheMessage) {
    // A code given to the constructor is appended to the message with its description; without one
    // the message stays as it was passed, as the last line checks.
    EXPECT_EQ(std::string(AudioLoadingException("Resampling audio failed", AVERROR(EINVAL)).what()),
              "Resampling audio failed; Error code: " + std::to_string(AVERROR(EINVAL)) + " (Invalid argument)");
    EXPECT_EQ(AudioLoadingException("x", AVERROR_EOF).getErrorCode(), AVERROR_EOF);
    EXPECT_EQ(std::string(AudioLoadingException("Not an audio file").what()), "Not an audio file");
}

} // namespace
