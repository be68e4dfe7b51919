// Pictures in the real binary under Xvfb: started with a folder of pictures, which becomes the
// image library as a dropped folder does, a new user imports a picture through the Media menu
// (the stand-in file dialog answers), drags its tile onto a new prop's lane, sets its scale and
// brightness in the image panel and saves; python's zipfile finds the picture in the archive
// and the edited values in the document.
#include "AppRunSupport.h"
#include "ScreenWaits.h"
#include "platform/ImageIo.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using apptest::AppRun;
using apptest::laneY;
using apptest::Geometry;

// "images/..." entries, then the scale and brightness of every image element, read by python's
// zipfile so that our own reader cannot hide a fault of our writer.
std::string savedPictures(const fs::path& archive) {
    const fs::path file = archive.parent_path() / "pictures.py";
    lwtest::writeFile(file, "import json, sys, zipfile\n"
                            "z = zipfile.ZipFile(sys.argv[1])\n"
                            "assert z.testzip() is None\n"
                            "for n in z.namelist():\n"
                            "    if n.startswith('images/'): print(n)\n"
                            "def walk(v):\n"
                            "    if isinstance(v, dict):\n"
                            "        if v.get('type') == 1 and 'startTime' in v:\n"
                            "            print('image scale %g brightness %g' % (v['scale'], v.get('adjBrightness', 1)))\n"
                            "        for c in v.values(): walk(c)\n"
                            "    elif isinstance(v, list):\n"
                            "        for c in v: walk(c)\n"
                            "walk(json.loads(z.read('project.gm3')))\n");
    std::string out;
    if (lwtest::runCommand("python3 '" + file.string() + "' '" + archive.string() + "' 2>&1", &out) != 0)
        return "error: " + out;
    return out;
}

class ImageLibraryApp : public apptest::DrivenAppTest {
protected:
    void SetUp() override { installZenity(apptest::answeringZenity(bin.path())); }
    void answer(const std::string& lines) { lwtest::writeFile(bin.path() / "answers", lines); }
    void click(float x, float y) { ASSERT_TRUE(apptest::clickApart(geometry.x + int(x), geometry.y + int(y))); }
    // Waits until the app has drawn what the last input did: a fader's field box at (x, y) of
    // the window (its blue grey) or, with field false, none there.
    bool waitForField(float x, float y, bool field) {
        unsigned char rgb[3] = {0, 0, 0};
        const bool seen = AppRun::waitFor([&] {
            if (!apptest::screenPixel(geometry.x + int(x), geometry.y + int(y), rgb)) return false;
            const bool box = rgb[0] >= 58 && rgb[0] <= 66 && rgb[2] >= 62 && rgb[2] <= 70;
            return box == field;
        }, std::chrono::seconds(lwtest::hangSeconds));
        if (!seen) ADD_FAILURE() << "pixel " << x << "," << y << " is " << int(rgb[0]) << "," << int(rgb[1]) << "," << int(rgb[2]);
        return seen;
    }
    // Click into a field, select its text, type, Enter: the field takes the keys in order.
    void type(float x, float y, const std::string& text) {
        click(x, y);
        ASSERT_TRUE(xdo("key --clearmodifiers ctrl+a type --delay 80 '" + text + "'"));
        ASSERT_TRUE(xdo("key Return"));
    }
    // The picture of a library tile whose middle is at x,y.
    std::vector<unsigned char> tileAt(float x, float y) {
        return apptest::areaNow(geometry.x + int(x) - 20, geometry.y + int(y) - 20, 40, 40);
    }
};

// Where things lie in the 1280x800 window: the Media menu and its "Import Image..." row; the
// library's tiles in three columns of 128 px (the folder's picture first, the import second);
// the new prop's lane at the bottom of the composition; the image panel's
// scale field, its "Sizing" header and, with that section closed, the "Adjustments" header and
// the brightness field.
constexpr float mediaX = 98.0f, menuY = 15.0f, menuRowX = 125.0f, importImageY = 124.0f;
constexpr float firstTileX = 64.0f, importedTileX = 192.0f, importedTileY = 84.0f;
constexpr float scaleFieldX = 92.0f, scaleFieldY = 629.0f;
constexpr float sectionX = 125.0f, sizingY = 552.0f, adjustmentsY = 612.0f;
constexpr float brightnessFieldX = 122.0f, brightnessFieldY = 649.0f;

} // namespace

TEST_F(ImageLibraryApp, AnImportedPictureIsPlacedEditedAndSaved) {
    ASSERT_TRUE(display.started) << "cannot start Xvfb";
    const fs::path picture = bin.path() / "photo.png";
    platform::Surface8u s(60, 40, false);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x) s.setPixel(x, y, uint8_t(x * 4), 80, uint8_t(y * 6));
    platform::saveImage(s, picture);
    const fs::path folder = bin.path() / "library";
    fs::create_directories(folder);
    platform::saveImage(s, folder / "first.png");
    answer(picture.string() + "\n" + archive().string() + "\n");

    AppRun run(home.home() / "stderr.txt", {folder.string()});
    ASSERT_TRUE(run.started);
    Geometry splash;
    const std::string window = apptest::waitUntilRunning(run, &splash, &geometry, apptest::finalGeometry());
    ASSERT_FALSE(window.empty()) << lwtest::readFile(home.home() / "stderr.txt");

    // Media, "Import Image...": the stand-in dialog answers with the picture. The row is clicked
    // once it shows the pointer's highlight: only then is the menu drawn over what lies beneath
    // and the pointer seen on it.
    ASSERT_TRUE(apptest::pickMenuRow(geometry.x + int(mediaX), geometry.y + int(menuY), geometry.x + int(menuRowX),
                                     geometry.y + int(importImageY)))
        << "the Media menu did not open";
    const fs::path stored = folder / "photo.png";
    ASSERT_TRUE(AppRun::waitFor([&] { return fs::exists(stored); }, std::chrono::seconds(lwtest::hangSeconds)))
        << lwtest::readFile(bin.path() / "asked");
    EXPECT_TRUE(fs::exists(home.home() / ".local/share/Lumaweave3/defaultLib/star.png")) << "the first start's library";

    ASSERT_TRUE(apptest::addStandardZoProp(geometry));
    // The imported tile shows the same picture as the folder's, beside it.
    ASSERT_TRUE(AppRun::waitFor([&] {
        const std::vector<unsigned char> imported = tileAt(importedTileX, importedTileY);
        return !imported.empty() && imported == tileAt(firstTileX, importedTileY);
    })) << "the imported picture has no tile";
    // The tile carried to the lane, released, then the click at the end time: the timeline takes
    // each motion as it comes. The click is one of its own, apart from the press on the tile.
    apptest::pastDoubleClickTime();
    ASSERT_TRUE(xdo("mousemove --sync " + at(importedTileX, importedTileY) + " mousedown 1"));
    for (int i = 1; i <= 8; ++i) {
        const float x = importedTileX + (400.0f - importedTileX) * float(i) / 8.0f;
        const float y = importedTileY + (laneY - importedTileY) * float(i) / 8.0f;
        ASSERT_TRUE(xdo("mousemove " + at(x, y)));
    }
    ASSERT_TRUE(xdo("mouseup 1"));
    for (int i = 1; i <= 4; ++i) ASSERT_TRUE(xdo("mousemove " + at(400.0f + 50.0f * float(i), laneY)));
    apptest::pastDoubleClickTime();
    ASSERT_TRUE(xdo("click 1"));

    // The placed element is selected and its panel shown: scale, then brightness.
    ASSERT_TRUE(waitForField(scaleFieldX - 18.0f, scaleFieldY, true));
    type(scaleFieldX, scaleFieldY, "2");
    click(sectionX, sizingY);
    ASSERT_TRUE(waitForField(scaleFieldX - 18.0f, scaleFieldY, false));
    click(sectionX, adjustmentsY);
    ASSERT_TRUE(waitForField(brightnessFieldX - 18.0f, brightnessFieldY, true));
    type(brightnessFieldX, brightnessFieldY, "150");

    ASSERT_TRUE(xdo("key --clearmodifiers ctrl+s"));
    const std::string expected = "images/photo.png\nimage scale 2 brightness 1.5\n";
    EXPECT_TRUE(AppRun::waitFor([&] { return fs::exists(archive()) && savedPictures(archive()) == expected; },
                                std::chrono::seconds(lwtest::hangSeconds)))
        << savedPictures(archive()) << "expected\n" << expected << "asked:\n" << lwtest::readFile(bin.path() / "asked");
    kill(run.pid, SIGTERM);
    EXPECT_NE(run.wait(std::chrono::seconds(lwtest::hangSeconds)), -1);
}

// A picture dragged from a file manager onto the window comes through the window system's drop:
// the log names it and the library folder receives it.
TEST_F(ImageLibraryApp, ADroppedPictureIsLoggedAndImported) {
    ASSERT_TRUE(display.started) << "cannot start Xvfb";
    const fs::path folder = bin.path() / "library";
    fs::create_directories(folder);
    platform::Surface8u s(30, 20, false);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x) s.setPixel(x, y, uint8_t(x * 8), uint8_t(y * 12), 40);
    platform::saveImage(s, folder / "first.png");
    const fs::path picture = bin.path() / "dropped.png";
    platform::saveImage(s, picture);

    AppRun run(home.home() / "stderr.txt", {folder.string()});
    ASSERT_TRUE(run.started);
    Geometry splash;
    const std::string window = apptest::waitUntilRunning(run, &splash, &geometry, apptest::finalGeometry());
    ASSERT_FALSE(window.empty()) << lwtest::readFile(home.home() / "stderr.txt");

    ASSERT_TRUE(apptest::dropFiles(std::stoul(window), {picture.string()}, geometry.x + 640, geometry.y + 400))
        << "the window did not take the drop";
    const fs::path logs = home.home() / ".local/share/Lumaweave3/logs";
    const std::string line = "Import image to library: " + picture.string();
    auto log = [&] {
        std::string text;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(logs, ec)) text += lwtest::readFile(entry.path());
        return text;
    };
    EXPECT_TRUE(AppRun::waitFor([&] { return log().find(line) != std::string::npos; }, std::chrono::seconds(lwtest::hangSeconds)))
        << log();
    EXPECT_TRUE(AppRun::waitFor([&] { return fs::exists(folder / "dropped.png"); }, std::chrono::seconds(lwtest::hangSeconds)));
    kill(run.pid, SIGTERM);
    EXPECT_NE(run.wait(std::chrono::seconds(lwtest::hangSeconds)), -1);
}
