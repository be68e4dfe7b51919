#include "PngFile.h"
#include "support/TestSupport.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace {

enum class Ink {
    Tint,   // white on transparent: the widgets colour it
    Colour, // drawn as it is
};

struct Expected {
    const char* name;
    uint32_t width, height;
    Ink ink;
};

// Every picture the application loads by name, with the pixel size it is generated at:
// twice the points it is drawn at, except the splash (the 700 x 400 start window) and the
// placeholder and club masks, whose size is free.
const std::vector<Expected> kPictures = {
    {"bClose.png", 32, 32, Ink::Tint},           {"bPlay.png", 40, 40, Ink::Tint},
    {"bPause.png", 40, 40, Ink::Tint},           {"bStop.png", 40, 40, Ink::Tint},
    {"bUndo.png", 32, 32, Ink::Tint},            {"bRedo.png", 32, 32, Ink::Tint},
    {"bMinus.png", 32, 32, Ink::Tint},           {"bPlus.png", 32, 32, Ink::Tint},
    {"bLoadMusic.png", 62, 60, Ink::Tint},       {"bSwapCols.png", 32, 32, Ink::Tint},
    {"bReset.png", 32, 32, Ink::Tint},           {"bUpdate.png", 36, 36, Ink::Tint},
    {"bFilter.png", 32, 32, Ink::Tint},          {"bTriangle.png", 28, 32, Ink::Tint},
    {"bCheckedOn.png", 24, 24, Ink::Tint},       {"bCheckedOff.png", 24, 24, Ink::Tint},
    {"iconCheckbox.png", 28, 28, Ink::Tint},     {"bAccordionOpen.png", 24, 24, Ink::Colour},
    {"bAccordionClose.png", 24, 24, Ink::Colour}, {"tri01.png", 20, 20, Ink::Colour},
    {"tri02.png", 20, 20, Ink::Colour},          {"toggleSwitchBckg.png", 80, 36, Ink::Tint},
    {"toggleSwitchOff.png", 80, 36, Ink::Tint},  {"toggleSwitchOn.png", 80, 36, Ink::Colour},
    {"handleUsb.png", 54, 38, Ink::Tint},        {"handleRemote.png", 54, 38, Ink::Tint},
    {"handleNotInRange.png", 54, 38, Ink::Tint}, {"handleWaiting.png", 54, 38, Ink::Tint},
    {"handleWarning.png", 54, 38, Ink::Tint},    {"filterUsb.png", 50, 60, Ink::Tint},
    {"filterRemote.png", 50, 60, Ink::Tint},     {"serviceBattery.png", 42, 22, Ink::Tint},
    {"iconSignal.png", 32, 32, Ink::Tint},       {"warning.png", 36, 36, Ink::Tint},
    {"alert.png", 28, 26, Ink::Colour},          {"zoChip.png", 36, 36, Ink::Colour},
    {"iconLockLocked.png", 28, 28, Ink::Tint},   {"iconLockUnlocked.png", 28, 28, Ink::Tint},
    {"iconLockOutlined.png", 24, 24, Ink::Colour}, {"iconKeepOriginalSize.png", 28, 28, Ink::Tint},
    {"iconKeepOriginalSizeOutlined.png", 20, 20, Ink::Colour}, {"iconFpsOutlined.png", 26, 24, Ink::Colour},
    {"iconBrightness.png", 32, 32, Ink::Tint},   {"cHori.png", 40, 28, Ink::Colour},
    {"cVerti.png", 26, 38, Ink::Colour},         {"cDiagonalA.png", 40, 40, Ink::Colour},
    {"cText.png", 18, 36, Ink::Colour},          {"cDragTrack.png", 64, 40, Ink::Colour},
    {"cDragTrackDup.png", 64, 40, Ink::Colour},  {"cConvSolid.png", 38, 30, Ink::Colour},
    {"cConvGradient.png", 38, 30, Ink::Colour},  {"cConvFlash.png", 38, 30, Ink::Colour},
    {"cConvCrossfade.png", 38, 30, Ink::Colour}, {"cDragCrossfade.png", 68, 44, Ink::Colour},
    {"splash.png", 700, 400, Ink::Colour},       {"nope.png", 64, 64, Ink::Colour},
    {"thumbCrossfade.png", 160, 160, Ink::Colour}, {"clubMask.png", 160, 512, Ink::Colour},
    {"clubAnimatedMask.png", 80, 256, Ink::Colour}, {"circle.png", 128, 128, Ink::Tint},
    {"ufwimgRemote.png", 466, 458, Ink::Colour}, {"ufwimgRemotePro.png", 644, 376, Ink::Colour},
    {"ufwimgSuccess.png", 102, 100, Ink::Colour}, {"ufwimgFailed.png", 102, 100, Ink::Colour},
    {"ufwimgRemoteConnect.png", 532, 272, Ink::Colour}, {"ufwimgRemoteTurnOn.png", 424, 244, Ink::Colour},
    {"ufwimgUnitTurnOn.png", 460, 380, Ink::Colour}, {"ufwimgUnitMoveCloser.png", 908, 308, Ink::Colour},
    {"ufwimgUnitAfterBouper.png", 1036, 230, Ink::Colour}, {"ufwimgKpoiTurnOn.png", 588, 248, Ink::Colour},
    {"ufwimgKpoiAfterBouper.png", 1036, 230, Ink::Colour}, {"ufwimgKpoiBootmode.png", 616, 356, Ink::Colour},
    {"ufwimgCubeBootmode.png", 616, 356, Ink::Colour},
};

lwtest::PngImage load(const fs::path& path) { return lwtest::decodePng(lwtest::readFile(path)); }

size_t countAlpha(const lwtest::PngImage& image, bool (*test)(uint8_t)) {
    size_t n = 0;
    for (size_t i = 3; i < image.rgba.size(); i += 4) n += test(image.rgba[i]);
    return n;
}

std::set<std::string> stampNames(const fs::path& folder) {
    std::istringstream in(lwtest::readFile(folder / "pictures.stamp"));
    std::set<std::string> names;
    std::string name, size;
    while (in >> name >> size) names.insert(name);
    return names;
}

} // namespace

TEST(Pictures, EveryNamedPictureIsAValidPngOfItsSize) {
    for (const Expected& e : kPictures) {
        SCOPED_TRACE(e.name);
        fs::path path = fs::path(LW_ASSET_DIR) / e.name;
        ASSERT_TRUE(fs::exists(path));
        lwtest::PngImage image;
        ASSERT_NO_THROW(image = load(path));
        EXPECT_EQ(image.width, e.width);
        EXPECT_EQ(image.height, e.height);
        EXPECT_GT(countAlpha(image, [](uint8_t a) { return a > 0; }), 0u) << "nothing drawn";
    }
}

TEST(Pictures, GeneratorMakesExactlyTheNamedPictures) {
    std::set<std::string> expected;
    for (const Expected& e : kPictures) expected.insert(e.name);
    EXPECT_EQ(stampNames(LW_ASSET_DIR), expected);
}

TEST(Pictures, TintedPicturesAreWhiteOnTransparent) {
    for (const Expected& e : kPictures) {
        if (e.ink != Ink::Tint) continue;
        SCOPED_TRACE(e.name);
        lwtest::PngImage image = load(fs::path(LW_ASSET_DIR) / e.name);
        size_t coloured = 0;
        for (size_t i = 0; i < image.rgba.size(); i += 4)
            if (image.rgba[i + 3] > 0 && (image.rgba[i] != 255 || image.rgba[i + 1] != 255 || image.rgba[i + 2] != 255))
                ++coloured;
        EXPECT_EQ(coloured, 0u) << "a tint would not reach these pixels";
        // A shape, not a filled square: the tint colours only the drawing.
        EXPECT_GT(countAlpha(image, [](uint8_t a) { return a == 0; }), 0u);
    }
}

// Each cursor image is stretched over a rectangle that puts the mouse at a fixed point
// of it; that point must be on the drawing, or the cursor points beside its own picture.
TEST(Pictures, CursorsAreInkedAtTheirHotSpots) {
    struct HotSpot {
        const char* name;
        float x, y;  // in points from the image's top-left corner
    };
    const HotSpot spots[] = {
        {"cHori.png", 10, 7},      {"cVerti.png", 6.5f, 9.5f},      {"cDiagonalA.png", 10, 10},
        {"cText.png", 4.5f, 9},    {"cDragTrack.png", 10, 10},     {"cDragTrackDup.png", 10, 10},
        {"cConvSolid.png", 1, 1},  {"cConvGradient.png", 1, 1},    {"cConvFlash.png", 1, 1},
        {"cConvCrossfade.png", 1, 1}, {"cDragCrossfade.png", 10, 7},
    };
    for (const HotSpot& s : spots) {
        SCOPED_TRACE(s.name);
        lwtest::PngImage image = load(fs::path(LW_ASSET_DIR) / s.name);
        EXPECT_EQ(image.pixel(uint32_t(s.x * 2), uint32_t(s.y * 2))[3], 255);
    }
}

TEST(Pictures, ShapesThatOtherCodeRelyOn) {
    fs::path dir = LW_ASSET_DIR;
    // The renderer tints this disc for every circle: opaque centre, clear corners.
    lwtest::PngImage circle = load(dir / "circle.png");
    EXPECT_EQ(circle.pixel(64, 64)[3], 255);
    EXPECT_EQ(circle.pixel(0, 0)[3], 0);
    EXPECT_EQ(circle.pixel(127, 127)[3], 0);
    EXPECT_EQ(circle.pixel(64, 1)[3], 255);

    // The signal bars are drawn by whole quarters of the width.
    lwtest::PngImage signal = load(dir / "iconSignal.png");
    EXPECT_EQ(signal.width % 4, 0u);

    // The battery's charge fills the inside (1 point in from the edge), which must stay clear.
    lwtest::PngImage battery = load(dir / "serviceBattery.png");
    EXPECT_EQ(battery.pixel(18, 11)[3], 0);
    EXPECT_EQ(battery.pixel(0, 11)[3], 255);

    // The static club mask hides everything around the club and leaves the lit body clear.
    lwtest::PngImage mask = load(dir / "clubMask.png");
    EXPECT_EQ(mask.pixel(0, 0)[3], 255);
    EXPECT_EQ(mask.pixel(mask.width - 1, mask.height / 2)[3], 255);
    EXPECT_EQ(mask.pixel(mask.width / 2, mask.height / 4)[3], 0);
    EXPECT_EQ(mask.pixel(mask.width / 2, mask.height * 3 / 4)[3], 255);

    // The animated mask is the club's silhouette: solid inside, clear around it.
    lwtest::PngImage animated = load(dir / "clubAnimatedMask.png");
    EXPECT_EQ(animated.pixel(0, 0)[3], 0);
    EXPECT_EQ(animated.pixel(animated.width / 2, animated.height / 4)[3], 255);

    // The splash fills the whole start window.
    lwtest::PngImage splash = load(dir / "splash.png");
    EXPECT_EQ(countAlpha(splash, [](uint8_t a) { return a < 255; }), 0u);
}

// A second run must give the same bytes as the build's run, so rebuilding never
// changes the assets.
TEST(Pictures, GeneratorIsDeterministic) {
    lwtest::TempDir again;
    ASSERT_EQ(lwtest::runCommand(std::string("'") + LW_PICTURE_GENERATOR + "' '" + again.path().string() + "'"), 0);
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(again.path())) {
        std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        EXPECT_EQ(lwtest::readFile(entry.path()), lwtest::readFile(fs::path(LW_ASSET_DIR) / name));
        ++files;
    }
    EXPECT_EQ(files, kPictures.size() + 1);  // and the stamp
}

TEST(Pictures, GeneratorFailsWhenItCannotWrite) {
    lwtest::TempDir dir;
    lwtest::writeFile(dir / "blocked", "a file where the folder should be");
    std::string out;
    EXPECT_NE(lwtest::runCommand(std::string("'") + LW_PICTURE_GENERATOR + "' '" + (dir / "blocked").string() + "'", &out), 0);
    EXPECT_FALSE(fs::exists(dir / "blocked" / "pictures.stamp"));
    EXPECT_NE(lwtest::runCommand(std::string("'") + LW_PICTURE_GENERATOR + "'", &out), 0);
    EXPECT_NE(out.find("usage"), std::string::npos);
}
