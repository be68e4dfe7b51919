// Picture tiles in the application's Gui: the "Images" tab shows the library folder's tiles, a
// tile carried onto a lane makes an image element of the project's store, its right-click menu
// replaces the selected elements, and a picture the store cannot take changes nothing.
#include "OptionsGuiSupport.h"

#include <filesystem>
#include <fstream>

#include "app/StatusMessageOverlay.h"
#include "core/Globals.h"
#include "core/StatusMessages.h"
#include "effects/ImgElement.h"
#include "effects/ModelHooks.h"
#include "effects/ZoSolidElement.h"
#include "library/ImageLibrary.h"
#include "library/ImgThumbnail.h"
#include "model/ImageBuffer.h"
#include "platform/ImageIo.h"
#include "support/PixelChecks.h"
#include "support/TestSupport.h"
#include "ui/DialogStack.h"
#include "widgets/AbstractMenuItem.h"
#include "widgets/Button.h"
#include "widgets/ConfirmDialog.h"
#include "widgets/Menu.h"

using namespace gm;
using namespace optionstest;
namespace fs = std::filesystem;

namespace {

// Fills the whole picture with one colour, so a test can recognise its tile from a single pixel at
// the centre, whatever size the picture was scaled to.
void writePicture(const fs::path& path, int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    platform::Surface8u s(w, h, false);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) s.setPixel(x, y, r, g, b);
    platform::saveImage(s, path);
}

// Drains the shared queue while holding its mutex: the texts are copied out, then the queue is
// cleared. A second call therefore returns just what was posted in between, and callers that
// ignore the result use it as a reset.
std::vector<std::string> takeTileStatusTexts() {
    std::lock_guard<std::mutex> lock(statusMessagesMutex);
    std::vector<std::string> texts;
    for (const StatusMessage& m : statusMessages) texts.push_back(m.text);
    statusMessages.clear();
    return texts;
}

// Fixture that points the application's folder globals into a temporary directory before the base
// fixture starts the gui, and puts them back afterwards. The helpers drive the gui with pointer
// events and read positions at the moment of use, so they follow the layout of the last frame.
class ImageTilesGuiTest : public OptionsGuiTest {
protected:
    void SetUp() override {
        // TearDown restores these by index, so the order here and the indices 0, 1 and 2 there
        // must change together.
        saved = {libraryDir, defaultLibraryPath, tempDir};
        tempDir = temp.path() / "tmp";
        fs::create_directories(tempDir);
        defaultLibraryPath = temp.path() / "defaultLib";
        libraryDir = temp.path() / "pictures";
        fs::create_directories(libraryDir);
        // The sizes differ on purpose in shape: green is twice as wide as high and red is square,
        // which the replacement test relies on. The names fix the order of the tiles, green before
        // red.
        writePicture(libraryDir / "green.png", 60, 30, 0, 255, 0);
        writePicture(libraryDir / "red.png", 30, 30, 255, 0, 0);
        // The folders and both pictures must exist by now, because the gui's image library is
        // waited for directly after this call and has to find them.
        OptionsGuiTest::SetUp();
        // As the application does at start-up: the model learns which pictures elements use.
        installModelHooks();
        // The tests look tiles up by name straight away, and tile() reports a failure for a name
        // that is not there, so loading has to be over first.
        gui->getImageLibrary()->waitForLoading();
        frames(2);
        group = addGroup(136, "Poi");
        frame();
        // The added group is noted by the history here, apart from what a test does later. The
        // carry test compares undo counts and expects its own change to add exactly one.
        history->noteChanges();
        frame();
        // Throws away messages posted during the set-up, so that messageShown() answers for the
        // test's own actions.
        takeTileStatusTexts();
    }
    void TearDown() override {
        // The open menu is reached through static functions and can outlast a test: the
        // right-click test ends with its menu still open. It is closed while the gui still exists.
        Menu::closeOpenMenu();
        OptionsGuiTest::TearDown();
        // Restored after the base has torn down, so the globals keep pointing at the test's
        // folders for as long as the gui may use them.
        libraryDir = saved[0];
        defaultLibraryPath = saved[1];
        tempDir = saved[2];
        takeTileStatusTexts();
    }
    // Looks the tile up afresh in the library's present list. An unknown name records a test
    // failure and gives null, so callers that use the result directly must pass the name of a tile
    // that is there.
    std::shared_ptr<ImgThumbnail> tile(const std::string& name) const {
        for (const ThumbnailRef& t : gui->getImageLibrary()->getTiles())
            if (t->getName() == name) return std::dynamic_pointer_cast<ImgThumbnail>(t);
        ADD_FAILURE() << "no tile " << name;
        return nullptr;
    }
    glm::vec2 tileCentre(const std::string& name) const {
        return tile(name)->getPosition() + glm::vec2(Thumbnail::tileSize / 2.0f);
    }
    // The pointer over the lane's middle at a time.
    glm::vec2 onLane(const TrackRef& lane, int ms) const {
        // The visible start is subtracted before scaling, so that time falls on the left edge of
        // the composition. With a visible start of 0 and a zoom of 0.05 pixels per ms, 2000 ms
        // lies 100 pixels right of that edge.
        const Rectf& composition = timeline()->getCompositionRect();
        const Rectf& r = lane->getRect();
        return {composition.x1 + float(ms - visibleStartTime) * timelineZoom, (r.y1 + r.y2) / 2.0f};
    }
    // Pressed on the tile, carried to the lane at start, released, then the click at end.
    void carry(const std::string& name, const TrackRef& lane, int start, int end) {
        const glm::vec2 from = tileCentre(name);
        move(from);
        down(from);
        frame();
        // The pointer first stops 40 pixels short and then moves onto the start, with a frame
        // after each step, so the gui sees a movement over the lane and not one jump from the tile
        // to the final point.
        dragTo(onLane(lane, start) - glm::vec2(40.0f, 0.0f));
        frame();
        dragTo(onLane(lane, start));
        frame();
        up(onLane(lane, start));
        frame();
        // Computed after the release has been handled, so it uses the timeline's position and zoom
        // as they are now. The release sets the start, and the separate click below sets the end.
        const glm::vec2 finish = onLane(lane, end);
        move(finish);
        frame();
        down(finish);
        up(finish);
        frames(2);
    }
    // The press names the right button as both changed and held, the release as changed with
    // nothing held. The closing frame lets an opened menu be drawn before chooseMenuRow() reads
    // the rectangles of its rows.
    void rightClick(glm::vec2 p) {
        move(p);
        platform::MouseEvent e({int(p.x), int(p.y)}, platform::MouseEvent::Right, platform::MouseEvent::Right, 0);
        gui->mouseDown(e);
        platform::MouseEvent u({int(p.x), int(p.y)}, platform::MouseEvent::Right, 0, 0);
        gui->mouseUp(u);
        frame();
    }
    // ASSERT_TRUE and FAIL need a function returning void and leave this helper alone; the calling
    // test carries on after such a failure.
    void chooseMenuRow(const std::string& label) {
        // This shared pointer keeps the menu and its items alive during the loop, even if the
        // click on a row closes the menu.
        std::shared_ptr<Menu> menu = Menu::getOpenMenu();
        ASSERT_TRUE(menu);
        for (const auto& item : menu->getItems())
            if (item->label.getText() == label) {
                click(centre(item->rect));
                return;
            }
        FAIL() << "no row " << label;
    }
    // Posted, waiting in the overlay or shown by it.
    bool messageShown(const std::string& text) {
        StatusMessageOverlay& overlay = gui->getMessageOverlay();
        if (overlay.getCurrent() == text) return true;
        for (const std::string& waiting : overlay.getWaiting())
            if (waiting == text) return true;
        // Looked at last because it empties the queue: a text found here, and any others posted
        // with it, will not be found in the queue by a later call.
        for (const std::string& posted : takeTileStatusTexts())
            if (posted == text) return true;
        return false;
    }
    // Tests compare this count before and after an attempt, so they need not know how many
    // pictures the store starts with.
    size_t storedPictures() const {
        std::vector<BufferedImage> images;
        list->getImages().getImages(images);
        return images.size();
    }

    // As a member it outlives TearDown, so the folder is still there while the gui is being torn
    // down and goes after the globals have been restored.
    lwtest::TempDir temp;
    std::vector<fs::path> saved;
    TrackGroupRef group;
};

TEST_F(ImageTilesGuiTest, TheImagesTabShowsTheFoldersTilesDrawnInTheGrid) {
    EXPECT_EQ(currentLibraryTab, 0);
    ASSERT_EQ(libraryWin->getCurrentContent(), gui->getImageLibrary());
    ASSERT_EQ(gui->getImageLibrary()->getTiles().size(), 2u);
    const platform::Surface8u shot = frame();
    const glm::vec2 green = tileCentre("green.png"), red = tileCentre("red.png");
    // Sampled at the centre, since a picture that is not square need not cover the whole tile. The
    // tolerance of 3 per channel leaves room for scaling.
    EXPECT_TRUE(lwtest::pixelNear(shot, int(green.x), int(green.y), {0, 255, 0, 255}, 3));
    EXPECT_TRUE(lwtest::pixelNear(shot, int(red.x), int(red.y), {255, 0, 0, 255}, 3));
    EXPECT_LT(green.x, red.x) << "sorted by name, one row";
}

TEST_F(ImageTilesGuiTest, ATileCarriedOntoALaneMakesAnImageElementOfTheStoreWithTheDefaults) {
    // Changes the shared default object, so the element's scale can be seen to come from there. It
    // is reset right after the carry and before the first ASSERT, which could leave the test early
    // with the default still altered.
    ImgElement::getDefault()->setScale(2.0);
    const TrackRef lane = group->getFirstTrack();
    const int undoBefore = history->getUndoCount();
    carry("green.png", lane, 2000, 5000);
    ImgElement::getDefault()->resetSizing();
    ASSERT_EQ(lane->getElements().size(), 1u);
    auto element = std::dynamic_pointer_cast<ImgElement>(lane->getElements().front());
    ASSERT_TRUE(element);
    EXPECT_EQ(element->getStartTime(), 2000);
    EXPECT_EQ(element->getEndTime(), 5000);
    EXPECT_EQ(list->getImages().getName(element->getImageId()), "green.png");
    EXPECT_TRUE(fs::exists(tempDir / "images" / "green.png")) << "the store's copy";
    EXPECT_EQ(element->getScale(), 2.0) << "the image panel's defaults";
    // The drop and the click that sets the end are two gestures but must count as one undo step.
    EXPECT_EQ(history->getUndoCount(), undoBefore + 1);
}

TEST_F(ImageTilesGuiTest, ARightClickOpensTheTilesMenuUnlessAnotherComponentTookIt) {
    const glm::vec2 p = tileCentre("red.png");
    platform::MouseEvent taken({int(p.x), int(p.y)}, platform::MouseEvent::Right, platform::MouseEvent::Right, 0);
    taken.setHandled();
    // Handed straight to the tile, past the gui's own dispatch, so that the handled flag is the
    // one reason for no menu to open.
    tile("red.png")->mouseDown(taken);
    EXPECT_FALSE(Menu::isAnyMenuOpen());

    rightClick(p);
    ASSERT_TRUE(Menu::isAnyMenuOpen());
    std::vector<std::string> rows;
    for (const auto& item : Menu::getOpenMenu()->getItems()) rows.push_back(item->label.getText());
    EXPECT_EQ(rows, (std::vector<std::string>{"Delete image", "Replace selected"}));
}

TEST_F(ImageTilesGuiTest, DeleteImageAsksThenRemovesTheFileAndItsTile) {
    rightClick(tileCentre("red.png"));
    chooseMenuRow("Delete image");
    frame();
    std::shared_ptr<ConfirmDialog> dialog;
    // The dialog is recognised by its type. Holding it in a shared pointer also keeps the button
    // found below valid while it is clicked.
    for (const auto& open : DialogStack::getOpenDialogs())
        if (auto confirm = std::dynamic_pointer_cast<ConfirmDialog>(open)) dialog = confirm;
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->text, "The image will be deleted permanently.\n\nDelete \"" + (libraryDir / "red.png").string() + "\"?");
    EXPECT_TRUE(fs::exists(libraryDir / "red.png")) << "nothing before the answer";
    Button* remove = nullptr;
    for (const auto& child : dialog->getContent()->getChildren())
        if (auto* b = dynamic_cast<Button*>(child.get()); b && b->getLabel().getText() == "Delete") remove = b;
    ASSERT_NE(remove, nullptr);
    click(centre(remove->getRect()));
    frames(2);
    EXPECT_FALSE(fs::exists(libraryDir / "red.png"));
    ASSERT_EQ(gui->getImageLibrary()->getTiles().size(), 1u);
    EXPECT_EQ(gui->getImageLibrary()->getTiles().front()->getName(), "green.png");
}

TEST_F(ImageTilesGuiTest, ReplaceSelectedKeepsTimesAndTheLockedRepeatCount) {
    const TrackRef lane = group->getFirstTrack();
    const DeviceSegment& s = lane->getDeviceSegment();
    auto solid = put(lane, std::make_shared<ZoSolidElement>(), 0, 1000);
    carry("green.png", lane, 2000, 6000);
    // The last element of the lane is the carried one, because it starts at 2000 and the solid
    // ends at 1000.
    auto picture = std::dynamic_pointer_cast<ImgElement>(lane->getElements().back());
    ASSERT_TRUE(picture);
    // The count is locked at 3 before the swap. Going from a 60 by 30 picture to a 30 by 30 one
    // halves the aspect ratio, so a count that stays at 3 shows that the lock was respected.
    picture->setLockSizing(true);
    picture->setRepeats(s, 3.0);
    picture->setBrightness(0.5f);
    lane->checkNeighbors();
    frame();
    select(solid);
    // Shift adds to the selection instead of replacing it, so one menu choice has to deal with
    // both a solid and an image element.
    select(picture, platform::Mod::Shift);
    rightClick(tileCentre("red.png"));
    chooseMenuRow("Replace selected");
    frames(2);

    ASSERT_EQ(lane->getElements().size(), 2u);
    // Read from the lane again, because the solid cannot become an image element itself: another
    // object has to take its place and its times.
    auto first = std::dynamic_pointer_cast<ImgElement>(lane->getElements()[0]);
    auto second = std::dynamic_pointer_cast<ImgElement>(lane->getElements()[1]);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->getStartTime(), 0);
    EXPECT_EQ(first->getEndTime(), 1000);
    EXPECT_EQ(second->getStartTime(), 2000);
    EXPECT_EQ(second->getEndTime(), 6000);
    EXPECT_EQ(list->getImages().getName(first->getImageId()), "red.png");
    EXPECT_EQ(list->getImages().getName(second->getImageId()), "red.png");
    EXPECT_NEAR(second->getRepeats(s), 3.0, 1e-6) << "locked: the count stays";
    EXPECT_EQ(second->getBrightness(), 0.5f) << "an image element keeps its other parameters";
}

TEST_F(ImageTilesGuiTest, APictureTheStoreCannotTakeCancelsTheDropAndTheReplacement) {
    const TrackRef lane = group->getFirstTrack();
    auto solid = put(lane, std::make_shared<ZoSolidElement>(), 0, 1000);
    lane->checkNeighbors();
    frame();
    // A file where the store's folder must be: the copy fails whoever runs the test.
    std::ofstream(tempDir / "images") << "in the way";
    const size_t before = storedPictures();

    // The whole gesture is played, including the click at 5000, so this also shows that a click
    // after a cancelled drop adds nothing.
    carry("green.png", lane, 2000, 5000);
    EXPECT_EQ(lane->getElements().size(), 1u) << "no element";
    EXPECT_EQ(storedPictures(), before);
    EXPECT_TRUE(messageShown("The image green.png could not be added to the project"));

    select(solid);
    // Without a selection the replacement would have nothing to do and the checks below would pass
    // for the wrong reason.
    ASSERT_TRUE(solid->isSelected());
    rightClick(tileCentre("red.png"));
    ASSERT_TRUE(Menu::isAnyMenuOpen());
    chooseMenuRow("Replace selected");
    frames(2);
    ASSERT_EQ(lane->getElements().size(), 1u);
    // Compares pointers: the very same object must still be in the lane, not an equal copy. The
    // message below names red.png, so the earlier one about green.png cannot satisfy it.
    EXPECT_EQ(lane->getElements().front(), solid) << "the show is left as it was";
    EXPECT_EQ(storedPictures(), before);
    EXPECT_TRUE(messageShown("The image red.png could not be added to the project"));
}

} // namespace
