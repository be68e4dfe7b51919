// Music in the real binary under Xvfb: loaded from the music row's button, the Media menu and the
// command line, replaced by a file that is not music, removed and loaded again, and played on a
// machine without a sound card. The waveform is read back from the screen, the show from the
// archive the application saves (read by python's zipfile), the messages from its log.
#include "AppRunSupport.h"
#include "ScreenWaits.h"
#include "media/AudioReader.h"
#include "support/AudioFixtures.h"
#include "support/TestSupport.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using apptest::AppRun;
using apptest::contains;
using apptest::Geometry;

// Where things lie in the 1280x800 window: the menu bar's "Media" title and its two music rows,
// and the music row under the lanes, whose time 0 lies at the options panel's right edge.
constexpr float mediaX = 98.0f, menuY = 15.0f;
constexpr float menuRowX = 125.0f, loadMusicY = 182.0f, removeMusicY = 206.0f;
constexpr float musicTop = 710.0f, musicBottom = 760.0f;
constexpr float timeZeroX = 250.0f;
constexpr float loadButtonX = 275.0f; // the button lies 10 px into the row, which starts at time 0
constexpr float cursorHandleY = 478.0f; // the blue diamond over the ruler that marks the play cursor

// One rectangle of the screen, read from the X server.
class Screenshot {
public:
    Screenshot(int x, int y, int width, int height) : width(width), height(height) {
        Display* display = XOpenDisplay(nullptr);
        if (!display) return;
        XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, unsigned(width), unsigned(height),
                                  AllPlanes, ZPixmap);
        if (image) {
            pixels.reserve(size_t(width) * size_t(height));
            for (int row = 0; row < height; ++row)
                for (int column = 0; column < width; ++column)
                    pixels.push_back(uint32_t(XGetPixel(image, column, row)));
            XDestroyImage(image);
        }
        XCloseDisplay(display);
    }
    bool valid() const { return !pixels.empty(); }
    int red(int x, int y) const { return int(pixels[size_t(y) * size_t(width) + size_t(x)] >> 16) & 0xff; }
    int green(int x, int y) const { return int(pixels[size_t(y) * size_t(width) + size_t(x)] >> 8) & 0xff; }
    int blue(int x, int y) const { return int(pixels[size_t(y) * size_t(width) + size_t(x)]) & 0xff; }

    int width, height;

private:
    std::vector<uint32_t> pixels;
};

class MusicApp : public apptest::DrivenAppTest {
protected:
    void SetUp() override {
        std::filesystem::create_directories(bin.path());
        installZenity(apptest::answeringZenity(bin.path()));
    }
    void answer(const fs::path& path) {
        lwtest::writeFile(bin / "answers", lwtest::readFile(bin / "answers") + path.string() + "\n");
    }
    std::string asked() { return lwtest::readFile(bin / "asked"); }

    void start(const std::vector<std::string>& args = {}) {
        ASSERT_TRUE(display.started) << "cannot start Xvfb";
        run = std::make_unique<AppRun>(home.home() / "stderr.txt", args);
        ASSERT_TRUE(run->started);
        Geometry splash;
        window = apptest::waitUntilRunning(*run, &splash, &geometry, apptest::finalGeometry());
        ASSERT_FALSE(window.empty()) << lwtest::readFile(home.home() / "stderr.txt");
    }
    void stop() {
        kill(run->pid, SIGTERM);
        EXPECT_NE(run->wait(std::chrono::seconds(lwtest::hangSeconds)), -1);
    }
    void click(float x, float y) {
        xdo("mousemove --sync " + at(x, y));
        xdo("click 1");
    }
    void keys(const std::string& keys) {
        xdo("windowfocus --sync " + window);
        xdo("key --clearmodifiers " + keys);
    }
    // Opens the Media menu and clicks one of its rows once it shows its highlight. The click on
    // the menu bar keeps apart from the last click, which a quick step before can leave within
    // the double-click time: taken as a double click, it opens no menu.
    void media(float rowY) {
        apptest::pastDoubleClickTime();
        click(mediaX, menuY);
        ASSERT_TRUE(apptest::hoverRow(geometry.x + int(menuRowX), geometry.y + int(rowY))) << "the Media row at " << rowY;
        xdo("click 1");
    }

    // Columns of the music row, from time 0 to the given time, in which the waveform is drawn.
    int waveformColumns(int untilMs) {
        const int from = int(timeZeroX), to = int(timeZeroX + float(untilMs) * 0.01f);
        const Screenshot shot(geometry.x + from, geometry.y + int(musicTop), to - from, int(musicBottom - musicTop));
        if (!shot.valid()) return -1;
        int columns = 0;
        for (int x = 0; x < shot.width; ++x)
            for (int y = 0; y < shot.height; ++y)
                // The waveform's teal over the row's dark green.
                if (shot.green(x, y) > 100 && shot.green(x, y) > shot.red(x, y) + 60) {
                    ++columns;
                    break;
                }
        return columns;
    }
    // Waits until the waveform covers the music of the given length from its start, all but a
    // few columns (a pixel may fall between two points of a line).
    bool waveformShows(int lengthMs) {
        const int wanted = int(float(lengthMs) * 0.01f) - 3;
        return AppRun::waitFor([&] { return waveformColumns(lengthMs) >= wanted; }, std::chrono::seconds(lwtest::hangSeconds));
    }

    // The x of the play cursor's handle in the window, or -1 when it is not found.
    int cursorX() {
        const Screenshot shot(geometry.x + int(timeZeroX) - 10, geometry.y + int(cursorHandleY), 1000, 1);
        if (!shot.valid()) return -1;
        int first = -1, last = -1;
        for (int x = 0; x < shot.width; ++x)
            if (shot.red(x, 0) < 20 && std::abs(shot.green(x, 0) - 122) < 20 && std::abs(shot.blue(x, 0) - 203) < 20) {
                if (first < 0) first = x;
                last = x;
            }
        return first < 0 ? -1 : int(timeZeroX) - 10 + (first + last) / 2;
    }

    // "music|end" of a saved archive, read by python's zipfile: the music's file name in the
    // document (empty without music) and whether the archive holds it, then the end mark.
    std::string savedMusic(const fs::path& archive) {
        const fs::path script = bin / "music.py";
        lwtest::writeFile(script, "import json, sys, zipfile\n"
                                  "z = zipfile.ZipFile(sys.argv[1])\n"
                                  "assert z.testzip() is None\n"
                                  "d = json.loads(z.read('project.gm3'))\n"
                                  "name = d['music'].get('filename', '')\n"
                                  "held = any(n.endswith('/' + name) or n == name for n in z.namelist()) if name else False\n"
                                  "print('%s %s|%d' % (name, 'held' if held else 'absent', d['solution']['end']))\n");
        std::string out;
        if (lwtest::runCommand("python3 '" + script.string() + "' '" + archive.string() + "' 2>&1", &out) != 0)
            return "error: " + out;
        while (!out.empty() && out.back() == '\n') out.pop_back();
        return out;
    }
    // Saves with Ctrl+S, answering the dialog of a new show with the archive's path.
    std::string saveAndRead() {
        answer(archive());
        keys("ctrl+s");
        if (!AppRun::waitFor([&] { return fs::exists(archive()) && savedMusic(archive()).rfind("error", 0) != 0; }))
            return "not saved: " + savedMusic(archive());
        return savedMusic(archive());
    }
    std::string log() {
        std::string all;
        const fs::path logs = home.home() / ".local" / "share" / "Lumaweave3" / "logs";
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(logs, error))
            all += lwtest::readFile(entry.path());
        return all;
    }

    lwtest::TempDir media_;
    std::unique_ptr<AppRun> run;
    std::string window;
};

// The end mark the first music of a show sets: its decoded length at the output's 48,000 Hz.
int endMarkOf(const fs::path& song) {
    const platform::AudioBufferRef buffer = AudioReader(song).loadBuffer(48000);
    return int(double(buffer->getNumFrames()) / 48000.0 * 1000.0);
}

} // namespace

// The row is drawn from a cache: the waveform must show whole after every load, not only after
// a zoom or a scroll. A short song is built within a frame or two, after the status text has
// stopped changing, which is where a redraw was missed.
TEST_F(MusicApp, TheWaveformShowsWholeAfterEachLoad) {
    const fs::path song = lwtest::makeTone(media_, "song.mp3", 440, 44100, 1.0, "-c:a libmp3lame");
    start();
    for (int load = 0; load < 4; ++load) {
        SCOPED_TRACE("load " + std::to_string(load));
        answer(song);
        if (load == 0) {
            click(loadButtonX, (musicTop + musicBottom) / 2.0f); // the row's load button
        } else {
            media(removeMusicY);
            ASSERT_TRUE(AppRun::waitFor([&] { return waveformColumns(1000) < int(1000 * 0.01f) - 3; }))
                << "the music was not removed";
            media(loadMusicY);
        }
        EXPECT_TRUE(waveformShows(1000)) << waveformColumns(1000) << " columns";
    }
    EXPECT_TRUE(contains(asked(), "--file-filter=Music files | ")) << asked().substr(0, 300);
    stop();
}

// A file that is not music, picked as the show's music, leaves the music as it was: playing,
// drawn, and saved with the show.
TEST_F(MusicApp, AFileThatIsNotMusicLeavesTheMusicAsItWas) {
    const fs::path song = lwtest::makeTone(media_, "song.mp3", 440, 44100, 5.0, "-c:a libmp3lame");
    const fs::path notes = media_ / "notes.mp3";
    lwtest::writeFile(notes, std::string(4000, 'x'));
    start({song.string()});
    ASSERT_TRUE(waveformShows(5000));
    answer(notes);
    media(loadMusicY);
    ASSERT_TRUE(AppRun::waitFor([&] { return contains(log(), "Music loading exception"); })) << log();
    // The save is handled after the failed load: by then the music is what it is left as.
    EXPECT_EQ(saveAndRead(), "song.mp3 held|" + std::to_string(endMarkOf(song)));
    EXPECT_TRUE(waveformShows(5000));
    stop();
}

// Without any audio output the music plays silently on SDL's dummy driver: it is drawn, sets the
// end mark and the clock runs, and one message says so. Two ways to have no output: a driver
// that cannot start, and one that starts but opens no device.
TEST_F(MusicApp, WithoutAnAudioOutputMusicPlaysSilently) {
    const fs::path song = lwtest::makeTone(media_, "song.mp3", 440, 44100, 5.0, "-c:a libmp3lame");
    const fs::path emptyAlsa = media_ / "alsa.conf";
    lwtest::writeFile(emptyAlsa, "\n");
    struct Case {
        const char* driver;
        const char* alsaConfig;
    };
    const char* oldDriver = std::getenv("SDL_AUDIODRIVER");
    const std::string keep = oldDriver ? oldDriver : "";
    for (const Case& c : {Case{"no-such-driver", nullptr}, Case{"alsa", emptyAlsa.c_str()}}) {
        SCOPED_TRACE(c.driver);
        setenv("SDL_AUDIODRIVER", c.driver, 1);
        if (c.alsaConfig) setenv("ALSA_CONFIG_PATH", c.alsaConfig, 1);
        fs::remove_all(home.home() / ".local");
        fs::remove(archive());
        start({song.string()});
        unsetenv("ALSA_CONFIG_PATH");
        if (keep.empty()) unsetenv("SDL_AUDIODRIVER"); else setenv("SDL_AUDIODRIVER", keep.c_str(), 1);
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_TRUE(waveformShows(5000));
        EXPECT_TRUE(AppRun::waitFor([&] { return contains(log(), "No audio output: music plays silently"); }))
            << log();
        // Space plays: the cursor runs from time 0 (a second is 10 px at this zoom).
        const int startX = cursorX();
        EXPECT_EQ(startX, int(timeZeroX) - 1);
        keys("space");
        EXPECT_TRUE(AppRun::waitFor([&] { return cursorX() > startX + 10; })) << cursorX();
        keys("space");
        EXPECT_EQ(saveAndRead(), "song.mp3 held|" + std::to_string(endMarkOf(song)));
        stop();
    }
}
