// The picture tiles and the image library on pictures the tests write: the tile's geometry,
// drawing and badge; opening folders on the loading thread; imports; the default library
// unpacked from its archive.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "UiGlTest.h"
#include "core/EventCodes.h"
#include "core/EventQueue.h"
#include "core/Globals.h"
#include "core/StatusMessages.h"
#include "formats/ZipArchiveWriter.h"
#include "library/ImageLibrary.h"
#include "library/ImgThumbnail.h"
#include "library/LibraryWindow.h"
#include "platform/Files.h"
#include "platform/Gl.h"
#include "platform/GlScoped.h"
#include "platform/ImageIo.h"
#include "platform/LogCaptureSink.h"
#include "project/Settings.h"
#include "support/HeldAt.h"
#include "support/PixelChecks.h"
#include "support/TestSupport.h"

using namespace gm;
namespace fs = std::filesystem;

namespace {

// A w x h picture: the left half of every repeat of `period` columns red, the right half blue.
platform::Surface8u stripes(int w, int h, int period) {
    platform::Surface8u s(w, h, false);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Integer columns decide the colour: with period 50, x 0 to 24 are red, 25 to 49 blue,
            // and x 50 starts again with red.
            const bool left = (x % period) < period / 2;
            s.setPixel(x, y, left ? 255 : 0, 0, left ? 0 : 255);
        }
    return s;
}

// The period equals the width, so the picture holds one red half and one blue half.
void writePicture(const fs::path& path, int w, int h) {
    platform::saveImage(stripes(w, h, w), path);
}

// Used under a picture's extension too (fake.png), to get a file that has the right name but
// cannot be decoded.
void writeText(const fs::path& path) {
    std::ofstream(path) << "not a picture";
}

// Names come in the order of the library's tiles, so comparing the list checks the order as well
// as the set.
std::vector<std::string> tileNames(const Library& library) {
    std::vector<std::string> names;
    for (const ThumbnailRef& tile : library.getTiles()) names.push_back(tile->getName());
    return names;
}

// Copies the texts and empties the shared list under its mutex, so a second call returns just the
// messages added since the first.
std::vector<std::string> takeStatusTexts() {
    std::lock_guard<std::mutex> lock(statusMessagesMutex);
    std::vector<std::string> texts;
    for (const StatusMessage& m : statusMessages) texts.push_back(m.text);
    statusMessages.clear();
    return texts;
}

// Points the global library paths at a temporary folder for the length of a test and puts them
// back afterwards. A test sets libraryDir before build(), because the first load takes its folder
// from there.
class ImageLibraryTest : public lwtest::UiGlTest {
protected:
    void SetUp() override {
        lwtest::UiGlTest::SetUp();
        // TearDown restores these by index, so the order here and the order there must stay the
        // same.
        saved = {libraryDir, defaultLibraryPath, importImgDir, tempDir};
        tempDir = temp.path() / "tmp";
        fs::create_directories(tempDir);
        defaultLibraryPath = temp.path() / "appdata" / "defaultLib";
        libraryDir = temp.path() / "library";
        fs::create_directories(libraryDir);
        // Messages left by earlier tests would break the checks that compare the whole list.
        takeStatusTexts();
    }
    void TearDown() override {
        // Both references are dropped before the paths change back and before the base fixture is
        // torn down, since the window keeps a framebuffer.
        library.reset();
        window.reset();
        libraryDir = saved[0];
        defaultLibraryPath = saved[1];
        importImgDir = saved[2];
        tempDir = saved[3];
        takeStatusTexts();
        // The event queue is global: a refresh code left here would be taken by the window of a
        // later test.
        while (consumeEvent(EventCode::refreshLibrary)) {
        }
        lwtest::UiGlTest::TearDown();
    }
    // The library window with the image library of libraryDir, shown, and its first load done.
    void build() {
        window = std::make_shared<LibraryWindow>(area);
        library = std::make_shared<ImageLibrary>(window->getContentRect(), window->getViewRect(), nullptr,
                                                 std::make_shared<Settings>());
        window->addContent(library);
        finishLoading();
    }
    // Loading takes two steps: the thread reads the pictures, then an update on the test's thread
    // brings the tiles into the library. Waiting alone would leave the new tiles out.
    void finishLoading() {
        library->waitForLoading();
        window->update();
    }
    fs::path folder(const std::string& name) {
        const fs::path p = temp.path() / name;
        fs::create_directories(p);
        return p;
    }

    lwtest::TempDir temp;
    std::vector<fs::path> saved;
    // The tiles get a pointer to this rectangle. A test that changes it after build() must call
    // window->resize() for the layout to follow.
    Rectf area{0.0f, 0.0f, 416.0f, 400.0f};
    std::shared_ptr<LibraryWindow> window;
    std::shared_ptr<ImageLibrary> library;
};

// Pictures are scaled to a height of 200: 100 x 50 becomes 400 wide, 50 x 200 stays 50, and 30 x
// 72 gives 30 * 200 / 72 = 83.3, cut to 83. The drag rectangle is the same picture at 80 high, so
// 400 becomes 160, but a width below 80 is raised to 80.
TEST_F(ImageLibraryTest, TileGeometryFollowsThePicturesProportions) {
    struct Case {
        int w, h;
        int scaledWidth;
        Rectf dragRect;
        Area dragArea;
    };
    const Case cases[] = {
        {100, 50, 400, Rectf(0, 0, 160, 80), Area(0, 0, 400, 200)}, // wider: the drag shows it whole
        {50, 200, 50, Rectf(0, 0, 80, 80), Area(0, 0, 200, 200)},   // narrow: never narrower than the tile
        {30, 72, 83, Rectf(0, 0, 80, 80), Area(0, 0, 200, 200)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        // The picture is handed over in memory, so the path needs no file behind it; it supplies
        // the name.
        ImgThumbnail tile(&area, "/x/pic.png", std::make_shared<platform::Surface8u>(stripes(c.w, c.h, c.w)));
        EXPECT_EQ(tile.getScaledPicture()->getWidth(), c.scaledWidth);
        EXPECT_EQ(tile.getScaledPicture()->getHeight(), 200);
        EXPECT_FALSE(tile.getScaledPicture()->hasAlpha());
        EXPECT_EQ(tile.getDragRect(), c.dragRect);
        EXPECT_EQ(tile.getDragArea(), c.dragArea);
        EXPECT_EQ(tile.getTileArea(), Area(0, 0, 200, 200));
        EXPECT_EQ(tile.getName(), "pic.png");
        EXPECT_EQ(tile.getElementType(), imageElement);
    }
}

// A tile is 80 px square, so the 200 px high picture is drawn at 0.4. The wide one would be 160 px
// across and the tile cuts it at 80, inside the red half. The narrow one is 20 px across: x 15
// falls in the blue half of the first repeat, x 65 in the red half of the fourth.
TEST_F(ImageLibraryTest, TheTileShowsTheLeftSquareRepeatedAndTheHeightBadge) {
    lwtest::Screen screen(416, 400);
    struct Case {
        const char* what;
        platform::Surface8u picture;
        std::vector<std::pair<int, bool>> redAt; // x inside the tile, red (else blue)
    };
    const Case cases[] = {
        // 100 x 50 scales to 400 x 200: the tile holds its left half, all red.
        {"wide picture: left half", stripes(100, 50, 100), {{5, true}, {40, true}, {75, true}}},
        // 50 x 200 repeats four times across: 20 px per repeat, red then blue.
        {"narrow picture: four repeats", stripes(50, 200, 50),
         {{5, true}, {15, false}, {25, true}, {35, false}, {65, true}, {75, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImgThumbnail tile(&area, "/x/p.png", std::make_shared<platform::Surface8u>(c.picture));
        tile.setPosition({100.0f, 100.0f});
        const platform::Surface8u shot = screen.frame([&] { tile.draw(); });
        for (const auto& [x, red] : c.redAt) {
            const lwtest::Rgba p = lwtest::pixelAt(shot, 100 + x, 100 + 50);
            // The two checks together demand a clear red or a clear blue: a mixed or dark pixel is
            // neither, and fails one of them.
            EXPECT_EQ(p.r > 200 && p.b < 50, red) << "x " << x << ": " << int(p.r) << "," << int(p.b);
            EXPECT_EQ(p.b > 200 && p.r < 50, !red) << "x " << x;
        }
    }
    // The badge gives the height of the picture as it was handed in, 72, and not the scaled 200.
    // Its text is centred in a width of 18 px, so the offset is half of what the text leaves free.
    ImgThumbnail badge(&area, "/x/p.png", std::make_shared<platform::Surface8u>(stripes(30, 72, 30)));
    badge.setPosition({10.0f, 10.0f});
    screen.frame([&] { badge.draw(); });
    EXPECT_EQ(badge.getBadgeText().getText(), "72");
    EXPECT_EQ(badge.getBadgeTextOffset().y, 10.0f);
    EXPECT_NEAR(badge.getBadgeTextOffset().x, (18.0f - badge.getBadgeText().getWidth()) * 0.5f, 1e-4);
}

TEST_F(ImageLibraryTest, TheCarriedTileShowsTheWholeWidePictureAtTheTimeUnderTheMouse) {
    lwtest::Screen screen(1000, 500);
    auto tile = std::make_shared<ImgThumbnail>(&area, "/x/p.png",
                                               std::make_shared<platform::Surface8u>(stripes(100, 50, 100)));
    tile->setPosition({20.0f, 20.0f});
    // The tile covers 20 to 100 on both axes, so the press at 60, 60 lands on it; the drag that
    // follows depends on that press.
    platform::MouseEvent down({60, 60}, platform::MouseEvent::Left, platform::MouseEvent::Left, 0);
    tile->mouseDown(down);
    ASSERT_TRUE(tile->isPressed());
    platform::MouseEvent drag({600, 300}, 0, platform::MouseEvent::Left, 0);
    tile->mouseDrag(drag);
    for (int i = 0; i < 20; ++i) tile->update();
    // These globals are shared with the rest of the program, so they are put back straight after
    // the drawing, before any check.
    const float savedOffset = timelineOffsetX, savedZoom = timelineZoom;
    const int savedTime = timeUnderMouse;
    timelineOffsetX = 400.0f;
    timelineZoom = 0.01f;
    // The carried tile starts at the time's place on the timeline, 400 + 15000 * 0.01 = 550, and
    // not at the pointer's x of 600.
    timeUnderMouse = 15000; // x = 550
    const platform::Surface8u shot = screen.frame([&] { tile->drawDragged(); });
    timelineOffsetX = savedOffset;
    timelineZoom = savedZoom;
    timeUnderMouse = savedTime;
    // The picture spans x 550 to 710, 80 px for each colour, so 590 is in the red half and 670 in
    // the blue one. Row 340 is 40 px below the pointer's 300.
    const lwtest::Rgba left = lwtest::pixelAt(shot, 550 + 40, 340), right = lwtest::pixelAt(shot, 550 + 120, 340);
    EXPECT_GT(int(left.r), 100);
    EXPECT_LT(int(left.b), 30) << "the left half of the picture";
    EXPECT_GT(int(right.b), 100) << "160 px wide: the right half too";
    // x 720 is 10 px past the right edge and row 290 is 10 px above the pointer; both must still
    // show the black background.
    EXPECT_TRUE(lwtest::pixelNear(shot, 550 + 170, 340, {0, 0, 0, 255}, 1)) << "and no wider";
    EXPECT_TRUE(lwtest::pixelNear(shot, 550 + 40, 290, {0, 0, 0, 255}, 1)) << "from the pointer's height down";
}

TEST_F(ImageLibraryTest, AFolderShowsItsPicturesSortedRegardlessOfCase) {
    const fs::path f = folder("pictures");
    writePicture(f / "beta.png", 10, 10);
    writePicture(f / "Alpha.PNG", 10, 10);
    writePicture(f / "gamma.jpg", 10, 10);
    writeText(f / "notes.txt");
    writeText(f / "broken.bmp2");
    libraryDir = f;
    // Opened before build(), so that it catches what the first load logs.
    platform::LogCaptureSink::Scope log;
    build();
    // The two text files count as files but not as images: 3 pictures + 2 others = 5.
    EXPECT_TRUE(log->contains("Number of files:  5, images: 3")) << log->text();
    EXPECT_EQ(tileNames(*library), (std::vector<std::string>{"Alpha.PNG", "beta.png", "gamma.jpg"}));
    EXPECT_FALSE(library->isLoading());
    EXPECT_TRUE(log->contains("Library loading thread fnished. 3 images loaded."));
    // SetUp emptied the list, so this is the one message that building and loading left.
    EXPECT_EQ(takeStatusTexts(), std::vector<std::string>{"Image library opened"});
}

TEST_F(ImageLibraryTest, ASecondFolderStopsTheFirstLoadAfterItsCurrentPicture) {
    const fs::path big = folder("big"), small = folder("small");
    writePicture(big / "a.png", 10, 10);
    writePicture(big / "b.png", 10, 10);
    writePicture(big / "c.png", 10, 10);
    writePicture(small / "z.png", 10, 10);
    build();
    platform::LogCaptureSink::Scope log;
    {
        // The first load is held once its first picture is in.
        lwtest::HeldAt held(ImageLibrary::afterPicture);
        // Order matters here: the first load must have arrived at the hold before the second
        // folder is asked for, and the hold ends with the block, after that request. The first
        // load then finds itself replaced with exactly one picture in, which fixes the 1 in the
        // log text.
        library->loadImageLibrary(big);
        ASSERT_TRUE(held.waitArrived(1));
        library->loadImageLibrary(small);
    }
    finishLoading();
    EXPECT_TRUE(log->contains("Library loading thread interrupted after 1 images have been loaded.")) << log->text();
    EXPECT_EQ(tileNames(*library), std::vector<std::string>{"z.png"});
    EXPECT_EQ(libraryDir, small);
}

TEST_F(ImageLibraryTest, AMissingPathOrAFileLeavesTheShownLibrary) {
    const fs::path f = folder("pictures");
    writePicture(f / "one.png", 10, 10);
    libraryDir = f;
    build();
    const fs::path file = f / "one.png";
    // A path that does not exist, a path to a file instead of a folder, and an empty path. The
    // cases share one library, so each also shows that the one before did no harm.
    for (const fs::path& p : {temp.path() / "nowhere", file, fs::path()}) {
        SCOPED_TRACE(p.string());
        library->loadImageLibrary(p);
        finishLoading();
        EXPECT_EQ(tileNames(*library), std::vector<std::string>{"one.png"});
        EXPECT_EQ(libraryDir, f);
    }
}

TEST_F(ImageLibraryTest, AnEmptyFolderShowsTheHintOnceLoaded) {
    libraryDir = folder("empty");
    build();
    EXPECT_FALSE(library->isLoading());
    lwtest::Screen screen(416, 400);
    const platform::Surface8u shot = screen.frame([&] { library->draw(); });
    // Counts lit pixels where the hint's text stands instead of comparing a picture, so the check
    // does not depend on the exact shape of the letters.
    int bright = 0;
    for (int y = 14; y < 32; ++y)
        for (int x = 25; x < 200; ++x) bright += lwtest::pixelAt(shot, x, y).r > 70 ? 1 : 0;
    EXPECT_GT(bright, 50) << "\"Drop images here to import.\"";
}

TEST_F(ImageLibraryTest, ImportsCopyUnderAFreeNameAndStoreTallPictures1000High) {
    build();
    const fs::path source = folder("source");
    writePicture(source / "sun.png", 30, 20);
    writePicture(source / "tall.png", 300, 2000);
    // The second import of the same file finds its name taken and gets " - 01" before the
    // extension; the first copy stays.
    EXPECT_TRUE(library->importImageToLibrary(source / "sun.png"));
    EXPECT_TRUE(library->importImageToLibrary(source / "sun.png"));
    EXPECT_TRUE(library->importImageToLibrary(source / "tall.png"));
    // Imported tiles are appended in the order they came: sorted by name, "sun - 01.png" would
    // stand before "sun.png".
    EXPECT_EQ(tileNames(*library), (std::vector<std::string>{"sun.png", "sun - 01.png", "tall.png"}));
    EXPECT_TRUE(fs::exists(libraryDir / "sun - 01.png"));
    const platform::Surface8u stored = platform::loadImage(libraryDir / "tall.png");
    // 2000 high is reduced to 1000 and the width follows the proportion, 300 / 2 = 150.
    EXPECT_EQ(stored.getHeight(), 1000);
    EXPECT_EQ(stored.getWidth(), 150);
    // A successful import also remembers the folder the picture came from.
    EXPECT_EQ(importImgDir, source);
    EXPECT_FALSE(library->importImageToLibrary(source / "missing.png"));
    EXPECT_FALSE(library->importImageToLibrary(fs::path()));
    EXPECT_EQ(tileNames(*library).size(), 3u);
}

TEST_F(ImageLibraryTest, TheLayoutDrawsThePanelAgainOnlyWhenTheVisiblePartChanged) {
    const fs::path f = folder("pictures");
    for (int i = 0; i < 8; ++i) writePicture(f / ("p" + std::to_string(i) + ".png"), 10, 10);
    libraryDir = f;
    area = Rectf(0.0f, 0.0f, 416.0f, 140.0f); // one row of four tiles in view
    build();
    ASSERT_EQ(library->getTiles().size(), 8u);
    // Asking newRender() also clears the answer, so each call reports what changed since the
    // previous one. The order of the calls in this test is therefore part of it.
    EXPECT_TRUE(library->newRender()) << "the tiles came in";
    // The scrolling window lays the panel out again whenever its content size may have changed.
    library->resize();
    EXPECT_FALSE(library->newRender()) << "nothing moved";
    // 140 px shows one row of four; at 300 px the other four tiles come into view, which changes
    // the visible part though no tile was added.
    area.y2 = 300.0f;
    window->resize();
    EXPECT_TRUE(library->newRender()) << "a taller window shows the second row";
}

// Compares two ways to the same picture: the kept framebuffer after only the new tiles' rows were
// drawn into it, and after a complete redraw. A coloured mark below those rows tells which of the
// two took place.
TEST_F(ImageLibraryTest, TilesArrivingInViewAreDrawnInTheirRowsOverTheKeptPictureAsAWholeRedrawWould) {
    build(); // the empty library folder
    lwtest::Screen screen(416, 400);
    auto frame = [&](bool update) {
        screen.frame([&] {
            if (update) window->update();
            window->draw();
        });
    };
    frame(true);
    const fs::path f = folder("pictures");
    for (int i = 0; i < 6; ++i) writePicture(f / ("p" + std::to_string(i) + ".png"), 40 + 10 * i, 60);
    library->loadImageLibrary(f);
    // Drawn without an update, so tiles the thread has already read cannot come in yet. Otherwise
    // emptying the panel and adding the tiles would fall into one whole redraw.
    frame(false); // the emptied panel, drawn whole before any tile comes in
    // A mark in the kept picture below the two rows the six tiles take.
    const platform::FboRef& kept = window->getFbo();
    ASSERT_TRUE(kept);
    const int h = kept->getHeight();
    {
        platform::ScopedFramebuffer bound(kept);
        // OpenGL counts rows from the bottom, so this box covers rows 330 to 360 from the top and
        // columns 10 to 50; the probe at 30, 345 is its middle. The scissor limits glClear to the
        // box.
        platform::ScopedScissor box(10, h - 360, 40, 30);
        glClearColor(1.0f, 0.0f, 1.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    library->waitForLoading();
    frame(true);
    ASSERT_EQ(library->getTiles().size(), 6u);
    const platform::Surface8u inParts = kept->readPixels8u();
    // Six tiles at four to a row take two rows, and the mark lies below them, so it survives a
    // partial draw.
    EXPECT_TRUE(lwtest::pixelNear(inParts, 30, 345, {255, 0, 255, 255})) << "only the tiles' rows were drawn";

    // Forces the complete redraw that serves as the reference; it paints over the mark.
    library->requestRedraw();
    frame(true);
    const platform::Surface8u whole = kept->readPixels8u();
    EXPECT_FALSE(lwtest::pixelNear(whole, 30, 345, {255, 0, 255, 255}));
    int wrong = 0;
    for (int y = 0; y < 2 * int(Library::rowHeight); ++y)
        for (int x = 0; x < inParts.getWidth(); ++x) {
            const auto want = lwtest::pixelAt(whole, x, y);
            // The tolerance is 0, so the pixels must match exactly. All mismatches are counted,
            // but only the first four are printed.
            if (!lwtest::pixelNear(inParts, x, y, want, 0) && ++wrong < 5)
                ADD_FAILURE() << "at " << x << "," << y << ": " << lwtest::pixelNear(inParts, x, y, want, 0).message();
        }
    EXPECT_EQ(wrong, 0);
}

// One tile replaces one tile, so the panel's size is the same before and after. The redraw must
// come from the tiles' arrival and cannot rely on a change of size.
TEST_F(ImageLibraryTest, TheTilesOfAFolderAsLargeAsThePreviousOneAreDrawnWhenTheyArrive) {
    writePicture(libraryDir / "old.png", 40, 60);
    build();
    // Clears the request left from building, so that the next answer belongs to the new folder.
    library->newRender();
    const fs::path f = folder("pictures");
    writePicture(f / "new.png", 60, 60);
    library->loadImageLibrary(f);
    EXPECT_TRUE(library->newRender()) << "the emptied panel";
    library->waitForLoading();
    library->update();
    ASSERT_EQ(tileNames(*library), std::vector<std::string>{"new.png"});
    EXPECT_TRUE(library->newRender()) << "the new folder's tile came in";
}

TEST_F(ImageLibraryTest, AFolderImportSaysWhetherAnyPictureCameIn) {
    build();
    takeStatusTexts();
    const fs::path good = folder("good"), bad = folder("bad");
    writePicture(good / "a.png", 10, 10);
    writeText(good / "readme.txt");
    writeText(bad / "readme.txt");
    // Has a picture's extension but text inside, so it is the decoding that must fail; no copy may
    // stay in the library folder.
    writeText(bad / "fake.png");
    EXPECT_EQ(library->importFolder(good), 1);
    std::vector<std::string> texts = takeStatusTexts();
    ASSERT_FALSE(texts.empty());
    // Only the last message is compared, because the import may report other things before its
    // summary.
    EXPECT_EQ(texts.back(), "Images from folder imported.");
    EXPECT_EQ(library->importFolder(bad), 0);
    texts = takeStatusTexts();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), "No image could be imported from the folder.");
    EXPECT_FALSE(fs::exists(libraryDir / "fake.png"));
}

TEST_F(ImageLibraryTest, DeletedPicturesLeaveTheLibraryOnRefresh) {
    const fs::path f = folder("pictures");
    writePicture(f / "keep.png", 10, 10);
    writePicture(f / "gone.png", 10, 10);
    libraryDir = f;
    build();
    // Tiles are sorted by name, so "gone.png" stands before "keep.png" at index 0.
    auto gone = std::dynamic_pointer_cast<ImgThumbnail>(library->getTiles()[0]);
    ASSERT_EQ(gone->getName(), "gone.png");
    EXPECT_EQ(ImgThumbnail::deleteQuestion(gone->getPath()),
              "The image will be deleted permanently.\n\nDelete \"" + gone->getPath().string() + "\"?");
    gone->confirmDelete();
    EXPECT_FALSE(fs::exists(f / "gone.png"));
    window->update(); // takes the refresh code
    EXPECT_EQ(tileNames(*library), std::vector<std::string>{"keep.png"});
    // A file already gone counts as deleted; the library is refreshed all the same.
    ImgThumbnail::removePicture(f / "gone.png");
    // The window's update has already taken the code posted by confirmDelete(), so this one comes
    // from the second removal.
    EXPECT_TRUE(consumeEvent(EventCode::refreshLibrary));
}

TEST_F(ImageLibraryTest, TheDefaultLibraryIsUnpackedAndDeletedPicturesComeBack) {
    // Choosing the default path as the library folder is what makes build() unpack the archive;
    // SetUp does not create that folder.
    libraryDir = defaultLibraryPath;
    build();
    const std::vector<std::string> all = {"checker.png", "rainbow.png", "star.png", "sun.png", "waves.png"};
    EXPECT_EQ(tileNames(*library), all);
    // Three states to tell apart: a file the archive does not have, which must stay; a file
    // missing from the folder, which must come back; and an existing one, whose write time shows
    // that it was left alone.
    writePicture(defaultLibraryPath / "mine.png", 10, 10);
    fs::remove(defaultLibraryPath / "star.png");
    const auto before = fs::last_write_time(defaultLibraryPath / "sun.png");
    platform::LogCaptureSink::Scope log;
    postEvent(EventCode::openDefaultLibrary);
    // The update takes the posted code and starts the load, so finishLoading() has to come after
    // it.
    window->update();
    finishLoading();
    EXPECT_TRUE(log->contains("Image Library Update: << star.png")) << log->text();
    EXPECT_EQ(log->count("Image Library Update: << "), 1u) << "existing files are never written";
    EXPECT_EQ(fs::last_write_time(defaultLibraryPath / "sun.png"), before);
    EXPECT_EQ(tileNames(*library),
              (std::vector<std::string>{"checker.png", "mine.png", "rainbow.png", "star.png", "sun.png", "waves.png"}));
}

TEST_F(ImageLibraryTest, TheDefaultArchiveWritesOnlyPlainFileNamesIntoItsFolder) {
    const fs::path assets = folder("assets");
    {
        ZipArchiveWriter zip;
        ASSERT_TRUE(zip.open((assets / "defaultLib.zip").string(), false));
        // Of these names only the last is a plain file name. The others point to a parent folder,
        // into a subfolder, or contain a backslash, which on Linux would be a legal character in a
        // file name.
        for (const char* name : {"../escaped.png", "sub/inner.png", "..", "back\\slash.png", "plain.png"}) {
            ASSERT_TRUE(zip.addEntry(name));
            ASSERT_TRUE(zip.write("x", 1));
            ASSERT_TRUE(zip.closeEntry());
        }
        zip.close();
    }
    const char* previous = std::getenv("LUMAWEAVE_ASSETS");
    // Copied before setenv(), which may invalidate the pointer from getenv(). Afterwards the
    // pointer only tells whether the variable was set at all.
    const std::string kept = previous ? previous : "";
    setenv("LUMAWEAVE_ASSETS", assets.c_str(), 1);
    ImageLibrary::checkDefaultLib(defaultLibraryPath);
    if (previous)
        setenv("LUMAWEAVE_ASSETS", kept.c_str(), 1);
    else
        unsetenv("LUMAWEAVE_ASSETS");
    std::vector<std::string> written;
    // The walk starts one level above the library folder, so "../escaped.png" would show up as
    // "escaped.png". A folder is listed before its contents, which fixes the expected order.
    for (const auto& entry : fs::recursive_directory_iterator(temp.path() / "appdata"))
        written.push_back(fs::relative(entry.path(), temp.path() / "appdata").string());
    EXPECT_EQ(written, (std::vector<std::string>{"defaultLib", "defaultLib/plain.png"}));
}

} // namespace
