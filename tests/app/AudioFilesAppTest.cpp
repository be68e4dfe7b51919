// The audio file manager on the real binary: a simulated remote Pro with two stored files, key
// d, the remote, "Upload Audio", "Upload File" answered by a stand-in zenity with an mp3; the new
// file is listed and selected, linked to bank 2, and one of the first files is erased. The
// simulator's written-out store then holds exactly the uploaded bytes and the link.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "AppRunSupport.h"
#include "ScreenWaits.h"
#include "SimProcess.h"
#include "Transcript.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using apptest::AppRun;
using apptest::contains;

struct ScreenRgb {
    int r = -1, g = -1, b = -1;
    bool near(int wr, int wg, int wb) const { return std::abs(r - wr) <= 10 && std::abs(g - wg) <= 10 && std::abs(b - wb) <= 10; }
};

class AudioFilesApp : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (!oldPath.empty())
            setenv("PATH", oldPath.c_str(), 1);
    }
    std::string log() const { return lwtest::readFile(errFile); }

    void keys(const std::string& keys)
    {
        lwtest::runCommand("xdotool windowfocus --sync " + window + " >/dev/null 2>&1");
        lwtest::runCommand("xdotool key --clearmodifiers " + keys + " >/dev/null 2>&1");
    }
    // A click apart from the one before, then the pointer parked in the window's corner so that
    // no row is drawn hovered. Every click follows a wait for what the one before did.
    void clickAt(float x, float y)
    {
        apptest::pastDoubleClickTime();
        const std::string pos = std::to_string(geometry.x + int(x)) + " " + std::to_string(geometry.y + int(y));
        const std::string corner = std::to_string(geometry.x + 5) + " " + std::to_string(geometry.y + geometry.height - 5);
        lwtest::runCommand("xdotool mousemove --sync " + pos + " click 1 mousemove --sync " + corner + " >/dev/null 2>&1");
    }
    ScreenRgb pixel(float x, float y) const
    {
        unsigned char rgb[3] = {0, 0, 0};
        if (!apptest::screenPixel(geometry.x + int(x), geometry.y + int(y), rgb))
            return {};
        return {rgb[0], rgb[1], rgb[2]};
    }
    int litPixels(float x, float y, int w, int h) const
    {
        std::vector<unsigned char> rgb;
        if (!apptest::screenArea(geometry.x + int(x), geometry.y + int(y), w, h, rgb))
            return -1;
        int n = 0;
        for (size_t i = 0; i + 2 < rgb.size(); i += 3)
            n += std::max({rgb[i], rgb[i + 1], rgb[i + 2]}) > 180;
        return n;
    }

    // The service dialog: 1035 wide, half the window high but at least 530, centred; its list
    // rows 30 px high, the remote pane's buttons measured from the pane's bottom.
    float serviceX() const { return std::round((float(geometry.width) - 1035.0f) * 0.5f); }
    float serviceH() const { return std::max(530.0f, std::round(float(geometry.height) * 0.5f)); }
    float serviceY() const { return std::round((float(geometry.height) - serviceH()) * 0.5f); }
    float serviceRowY(int i) const { return serviceY() + 60.0f + 30.0f * float(i) + 15.0f; }
    int serviceRowText(int i) const { return litPixels(serviceX() + 39.0f, serviceRowY(i) - 10.0f, 200, 20); }
    float paneX() const { return serviceX() + 835.0f; }
    float paneButtonY(float offset) const { return serviceY() + serviceH() - 35.0f - offset - 12.5f; }

    // The audio file manager: 700 x 510, centred, its panel 70 below its top. The list is 500
    // wide, 100 px in, its rows of 20 px under a title row at 45.
    float musicX() const { return std::round((float(geometry.width) - 700.0f) * 0.5f); }
    float musicY() const { return std::round((float(geometry.height) - 510.0f) * 0.5f) + 70.0f; }
    float fileRowTop(int i) const { return musicY() + 65.0f + 20.0f * float(i); }
    // Clear of the name and size texts: the selection grey, or the list's own.
    bool fileRowSelected(int i) const { return pixel(musicX() + 350.0f, fileRowTop(i) + 2.0f).near(112, 112, 112); }
    int fileRowText(int i) const { return litPixels(musicX() + 104.0f, fileRowTop(i) + 2.0f, 150, 16); }
    std::string rowsSeen() const
    {
        std::string out = "rows:";
        for (int i = 0; i < 4; ++i) {
            const ScreenRgb p = pixel(musicX() + 350.0f, fileRowTop(i) + 2.0f);
            out += " " + std::to_string(fileRowText(i)) + "/" + std::to_string(p.r) + "," + std::to_string(p.g) + "," +
                   std::to_string(p.b);
        }
        return out + "\n";
    }
    ScreenRgb bankSquare(int k) const { return pixel(musicX() + 103.0f, musicY() + 274.0f + 30.0f * float(k - 1) + 3.0f); }

    apptest::PrivateDisplay display;
    lwtest::ScopedHome home;
    lwtest::TempDir outside;
    lwtest::TempDir bin;
    fs::path errFile = outside.path() / "err.txt";
    std::string oldPath;
    std::string window;
    apptest::Geometry geometry;
};

} // namespace

TEST_F(AudioFilesApp, AnUploadedMp3IsListedLinkedToBank2AndAnOldFileErasedInTheRemotesStore)
{
    ASSERT_TRUE(display.started) << "cannot start Xvfb";
    // sox makes the tone, ffmpeg encodes it: this sox has no mp3 writer.
    const fs::path wav = outside.path() / "tone.wav", mp3 = outside.path() / "song.mp3";
    ASSERT_EQ(lwtest::runCommand("sox -n -r 22050 -c 1 '" + wav.string() + "' synth 0.8 sine 440 >/dev/null 2>&1"), 0);
    ASSERT_EQ(lwtest::runCommand("ffmpeg -v error -y -i '" + wav.string() + "' -b:a 32k '" + mp3.string() + "'"), 0);
    const std::string mp3Bytes = lwtest::readFile(mp3);
    ASSERT_GT(mp3Bytes.size(), 672u * 2);

    oldPath = apptest::installZenity(bin.path(), apptest::answeringZenity(bin.path()));
    lwtest::writeFile(bin.path() / "answers", mp3.string() + "\n");

    const fs::path store = outside.path() / "store", transcript = outside.path() / "remote.transcript";
    fs::create_directories(store);
    lwsim::ExtraPortsFile ports(home.home() / "ports");
    lwsim::SimProcess remote;
    ASSERT_TRUE(remote.start(lwsim::remoteDeviceProgram(),
                             {"--no-pacing", "--kind", "pro", "--slaves", "0", "--store-file", "alpha.mp3=300",
                              "--store-file", "gone.mp3=200", "--store-dir", store.string(), "--transcript",
                              transcript.string()}))
        << remote.error();
    ports.add({remote.port(), "remote pro", "USB VID:PID=04B4:0102"});
    const auto sent = [&] { return lwsim::Transcript::bytesOf(transcript.string(), '<'); };

    AppRun run(errFile);
    ASSERT_TRUE(run.started);
    apptest::Geometry splash;
    window = apptest::waitUntilRunning(run, &splash, &geometry, apptest::finalGeometry());
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(AppRun::waitFor([&] { return contains(log(), "Remote " + remote.port() + " status: ready\n"); }))
        << log();

    // d, the remote's row, its pane's "Upload Audio".
    keys("d");
    ASSERT_TRUE(AppRun::waitFor([&] { return serviceRowText(0) > 10; })) << log();
    clickAt(paneX() - 500.0f, serviceRowY(0));
    ASSERT_TRUE(AppRun::waitFor([&] { return contains(log(), "MASTER CONTENT"); })) << log();
    const auto listings = [&] {
        size_t n = 0;
        const std::string all = sent();
        for (size_t at = all.find("pflist\n"); at != std::string::npos; at = all.find("pflist\n", at + 1))
            ++n;
        return n;
    };
    const size_t listed = listings();
    clickAt(paneX() + 80.0f, paneButtonY(152.0f));
    // The manager asks for the listing again when it opens.
    ASSERT_TRUE(AppRun::waitFor([&] { return listings() > listed; })) << sent();

    // The manager comes over the service dialog; it lists both files, the first selected.
    ASSERT_TRUE(AppRun::waitFor([&] {
        return fileRowText(0) > 10 && fileRowText(1) > 10 && fileRowText(2) == 0 && fileRowSelected(0) &&
               !fileRowSelected(1);
    })) << rowsSeen() << sent();

    // "Upload File": the stand-in dialog picks the mp3; it is listed third and selected.
    clickAt(musicX() + 100.0f + 73.0f, musicY() + 27.0f);
    ASSERT_TRUE(AppRun::waitFor([&] {
        return fileRowText(2) > 10 && fileRowSelected(2) && !fileRowSelected(0) && contains(log(), "Uploading audio file");
    })) << sent() << log();
    ASSERT_TRUE(AppRun::waitFor([&] { return fs::exists(store / "file-song.mp3"); })) << sent();
    EXPECT_TRUE(contains(lwtest::readFile(bin.path() / "asked"), "--file-selection"));

    // Bank 2's row links it: the bank's square turns its blue.
    EXPECT_TRUE(bankSquare(2).near(56, 56, 56));
    clickAt(musicX() + 200.0f, musicY() + 274.0f + 30.0f + 10.0f);
    ASSERT_TRUE(AppRun::waitFor([&] {
        return bankSquare(2).near(0, 161, 255) && lwtest::readFile(store / "links.txt") == "2 song.mp3\n";
    })) << sent() << lwtest::readFile(store / "links.txt");

    // gone.mp3 selected and erased: two rows left.
    clickAt(musicX() + 350.0f, fileRowTop(1) + 10.0f);
    ASSERT_TRUE(AppRun::waitFor([&] { return fileRowSelected(1) && !fileRowSelected(2); })) << sent();
    clickAt(musicX() + 350.0f, musicY() + 27.0f);
    ASSERT_TRUE(AppRun::waitFor([&] {
        return !fs::exists(store / "file-gone.mp3") && fileRowText(2) == 0 && fileRowText(1) > 10;
    })) << sent() << log();

    // The store: exactly the uploaded bytes, the link, and not the erased file.
    EXPECT_EQ(lwtest::readFile(store / "file-song.mp3"), mp3Bytes);
    EXPECT_EQ(lwtest::readFile(store / "links.txt"), "2 song.mp3\n");
    const std::string index = lwtest::readFile(store / "index.txt");
    EXPECT_TRUE(contains(index, "alpha.mp3\t300\n")) << index;
    EXPECT_TRUE(contains(index, "song.mp3\t" + std::to_string(mp3Bytes.size()) + "\n")) << index;
    EXPECT_FALSE(contains(index, "gone.mp3")) << index;
    EXPECT_TRUE(contains(sent(), "pfrem gone.mp3")) << sent();

    kill(run.pid, SIGTERM);
    EXPECT_EQ(run.wait(), 0);
}
