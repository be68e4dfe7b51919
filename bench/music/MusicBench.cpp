// Music loading figures, each against a reference measured in the same run:
// - decoding a 10-minute 192 kbit/s MP3 and a FLAC of the same sound to 48 kHz stereo float,
//   against `ffmpeg -threads 1` doing the same to /dev/null (goal: ratio <= 1.1), with the
//   peak memory of the decode against 8 bytes per frame;
// - building the waveform of that buffer against one plain max-abs pass (goal: <= 6x);
// - the longest main-thread frame while a song loads at two output rates, with a cancel
//   (goal: under 16 ms).
// - a 2 GiB file of zeros named .mp3 (not music): the time and memory until it is refused, and
//   how long the reader takes to end once stopped during its probe (goals: refused within 2 s
//   and 256 MB, stopped within 1 s);
// - the longest main-thread frame while the output device switches (goal: 16 ms).
// The files are made with ffmpeg at start in a temporary folder. Timings are the best of three.
// LW_BENCH_FRAMES=1 lists every main-thread frame over 8 ms.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <atomic>
#include <thread>

#include "BenchSupport.h"
#include "core/Globals.h"
#include "media/AudioReader.h"
#include "platform/Log.h"
#include "preview/Waveform.h"
#include "preview/WaveformBuilder.h"

namespace fs = std::filesystem;

namespace {

long currentKilobytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

void run(const std::string& command) {
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
}

struct DecodeFigures {
    double seconds = 0;
    long baselineKb = 0;
    long peakKb = 0;
    size_t frames = 0;
};

// In a child process, so that each file's peak memory is its own.
DecodeFigures decodeInChild(const fs::path& file) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        std::exit(1);
    const pid_t child = fork();
    if (child == 0) {
        DecodeFigures figures;
        figures.baselineKb = currentKilobytes();
        platform::AudioBufferRef buffer;
        figures.seconds = bench::seconds([&] { buffer = AudioReader(file).loadBuffer(48000); });
        figures.peakKb = bench::peakKilobytes();
        figures.frames = buffer->getNumFrames();
        if (write(pipeEnds[1], &figures, sizeof figures) != sizeof figures)
            _exit(1);
        _exit(0);
    }
    DecodeFigures figures;
    if (read(pipeEnds[0], &figures, sizeof figures) != sizeof figures)
        std::exit(1);
    waitpid(child, nullptr, 0);
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    return figures;
}

void benchDecode(const fs::path& file) {
    // Best of three each: the machine is shared, and the best run is the one least disturbed.
    double reference = 1e9;
    DecodeFigures ours;
    ours.seconds = 1e9;
    for (int run_ = 0; run_ < 3; ++run_) {
        reference = std::min(reference, bench::seconds([&] {
            run("ffmpeg -nostdin -loglevel error -threads 1 -i '" + file.string() +
                "' -f f32le -ac 2 -ar 48000 -y /dev/null");
        }));
        const DecodeFigures figures = decodeInChild(file);
        if (figures.seconds < ours.seconds)
            ours = figures;
    }
    // What holding the song costs by itself: making and filling a buffer of its size once.
    const double holding = bench::seconds([&] {
        platform::AudioBuffer buffer(ours.frames, 2);
        for (size_t c = 0; c < 2; ++c)
            std::memset(buffer.getChannel(c), 1, ours.frames * sizeof(float));
    });
    const double bufferMb = 8.0 * double(ours.frames) / 1048576.0;
    const double usedMb = double(ours.peakKb - ours.baselineKb) / 1024.0;
    std::printf("decode %-5s  ffmpeg %.3f s  AudioReader %.3f s  ratio %.2f (goal <= 1.1)\n",
                file.extension().string().c_str() + 1, reference, ours.seconds, ours.seconds / reference);
    std::printf("              of which filling a fresh buffer of that size alone takes %.3f s; "
                "ratio without it %.2f\n",
                holding, (ours.seconds - holding) / reference);
    std::printf("              peak memory of the decode %.1f MB for %zu frames (8 bytes x frames = %.1f MB), "
                "ratio %.3f; process peak %.1f MB\n",
                usedMb, ours.frames, bufferMb, usedMb / bufferMb, double(ours.peakKb) / 1024.0);
}

struct RefusalFigures {
    double seconds = 0;
    long baselineKb = 0;
    long peakKb = 0;
    double stopSeconds = 0;
    bool refused = false;
};

// In a child process, so that the peak memory is the refusal's own.
void benchRefusal(const fs::path& dir) {
    const fs::path fake = dir / "zeros.mp3";
    std::ofstream(fake).close();
    fs::resize_file(fake, uintmax_t(2) << 30); // sparse: no disk taken
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        std::exit(1);
    const pid_t child = fork();
    if (child == 0) {
        RefusalFigures figures;
        figures.baselineKb = currentKilobytes();
        figures.seconds = bench::seconds([&] {
            try {
                AudioReader reader(fake);
            } catch (const AudioLoadingException&) {
                figures.refused = true;
            }
        });
        figures.peakKb = bench::peakKilobytes();
        // Stopped 0.2 s into its probe, as a quit would stop the loader.
        std::atomic<bool> stop{false};
        std::atomic<double> stoppedAt{0.0};
        std::thread loader([&] {
            try {
                AudioReader reader(fake, &stop);
            } catch (const std::exception&) {
            }
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        figures.stopSeconds = bench::seconds([&] {
            stop = true;
            loader.join();
        });
        if (write(pipeEnds[1], &figures, sizeof figures) != sizeof figures)
            _exit(1);
        _exit(0);
    }
    RefusalFigures figures;
    if (read(pipeEnds[0], &figures, sizeof figures) != sizeof figures)
        std::exit(1);
    waitpid(child, nullptr, 0);
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    fs::remove(fake);
    std::printf("not music     2 GiB of zeros as .mp3 %s in %.3f s (goal <= 2 s), memory %.1f MB beyond the start "
                "(goal <= 256 MB); stopped during its probe in %.3f s (goal <= 1 s)\n",
                figures.refused ? "refused" : "NOT refused", figures.seconds,
                double(figures.peakKb - figures.baselineKb) / 1024.0, figures.stopSeconds);
}

void benchWaveform(const fs::path& file) {
    const platform::AudioBufferRef buffer = AudioReader(file).loadBuffer(48000);
    const float* samples = buffer->getChannel(0);
    const size_t n = buffer->getNumFrames();
    volatile float sink = 0.0f;
    double reference = 1e9, build = 1e9;
    gm::WaveformBuilder builder;
    for (int run_ = 0; run_ < 3; ++run_) {
        reference = std::min(reference, bench::seconds([&] {
            float peak = 0.0f;
            for (size_t i = 0; i < n; ++i)
                peak = std::max(peak, std::fabs(samples[i]));
            sink = peak;
        }));
        build = std::min(build, bench::seconds([&] {
            builder.request();
            builder.start(buffer, 48000);
            while (builder.getState() != gm::WaveformBuilder::built)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        }));
    }
    size_t points = 0;
    for (const auto& segment : builder.getSegments())
        points += segment->line.size();
    std::printf("waveform      max-abs pass %.4f s  build %.4f s  ratio %.2f (goal <= 6); %zu segments, %zu points\n",
                reference, build, build / reference, builder.getSegments().size(), points);
    (void)sink;
}

void benchMainThread(const fs::path& file) {
    unsetenv("SDL_AUDIO_FREQUENCY");
    gm::Waveform waveform;
    double longest = 0.0, longestCancel = 0.0;
    size_t frames = 0;
    std::string slowest;
    double longestSwitch = 0.0, longestOther = 0.0;
    size_t switchFrames = 0;
    const auto frame = [&](auto&& work) {
        const size_t rateBefore = waveform.getOutputRate();
        const bool switchingBefore = waveform.isSwitchingOutput();
        const double took = bench::seconds(work);
        // Every frame from the one that asks for another device to the one that puts it in
        // place (SDL closes the old device and opens the new one on a worker meanwhile).
        if (waveform.getOutputRate() != rateBefore || switchingBefore || waveform.isSwitchingOutput()) {
            longestSwitch = std::max(longestSwitch, took);
            ++switchFrames;
        }
        else
            longestOther = std::max(longestOther, took);
        if (std::getenv("LW_BENCH_FRAMES") && took > 0.008)
            std::printf("  frame %zu took %.1f ms: %s\n", frames, took * 1000.0, waveform.getStatusText().c_str());
        if (took > longest) {
            longest = took;
            slowest = waveform.getStatusText() + (waveform.getPlayer() ? " (player)" : "") + " frame " +
                      std::to_string(frames);
        }
        ++frames;
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
        return took;
    };
    const size_t firstRate = waveform.getOutputRate();
    const size_t secondRate = firstRate == 44100 ? 48000 : 44100;
    waveform.loadMusic(file, false);
    frame([&] { waveform.update(); });
    // While the first rate decodes the output moves to another rate: the next poll asks for it.
    setenv("SDL_AUDIO_FREQUENCY", std::to_string(secondRate).c_str(), 1);
    const auto decoded = [&](size_t rate) {
        return waveform.getBuffers().getState() == gm::StoredBufferList::done && waveform.getPlayer() &&
               waveform.getPlayer()->getSampleRate() == rate;
    };
    while (!(decoded(secondRate) && waveform.getBuilder().getState() == gm::WaveformBuilder::built))
        frame([&] { waveform.update(); });
    // Escape during a load: the decode under way ends within one packet.
    waveform.loadMusic(file, false);
    frame([&] { waveform.update(); });
    for (int i = 0; i < 20; ++i)
        frame([&] { waveform.update(); });
    longestCancel = frame([&] { waveform.clearMusic(); });
    unsetenv("SDL_AUDIO_FREQUENCY");
    std::printf("main thread   longest frame %.2f ms over %zu frames while loading at %zu then %zu Hz "
                "(goal < 16 ms); slowest: %s\n"
                "              longest frame without an output device switch %.2f ms; cancel %.2f ms\n"
                "output switch longest main-thread frame during the switch %.2f ms over %zu frames, "
                "ratio to the goal %.2f (goal <= 16 ms)\n",
                longest * 1000.0, frames, firstRate, secondRate, slowest.c_str(), longestOther * 1000.0,
                longestCancel * 1000.0, longestSwitch * 1000.0, switchFrames, longestSwitch * 1000.0 / 16.0);
}

} // namespace

int main() {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    platform::Log::setMinimumLevel(platform::LogLevel::Warning);
    char pattern[] = "/tmp/lw-music-bench-XXXXXX";
    const fs::path dir = mkdtemp(pattern);
    const fs::path mp3 = dir / "song.mp3", flac = dir / "song.flac";
    std::printf("making 10-minute test files...\n");
    const std::string source = "-f lavfi -i anoisesrc=color=pink:duration=600:sample_rate=44100:amplitude=0.3 "
                               "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=600 "
                               "-filter_complex [0][1]amix=inputs=2,aformat=channel_layouts=stereo ";
    run("ffmpeg -nostdin -loglevel error " + source + "-c:a libmp3lame -b:a 192k -y '" + mp3.string() + "'");
    run("ffmpeg -nostdin -loglevel error " + source + "-c:a flac -y '" + flac.string() + "'");

    benchRefusal(dir);
    benchDecode(mp3);
    benchDecode(flac);
    benchWaveform(mp3);
    benchMainThread(mp3);
    fs::remove_all(dir);
    return 0;
}
