/*
 * Runs TrackList::replaceSelectedElements() on one lane that holds solid and image elements, and
 * checks what stands there afterwards. The fixture points the global temp folder at its own
 * directory, installs the model hooks and builds a group whose first lane takes the elements. Each
 * test stores its pictures, places elements, makes a template from a picture and calls the
 * replacement. The results are then compared with the template, the old elements or the earlier
 * list.
 */
#include <gtest/gtest.h>

#include <memory>

#include "ImgTestSupport.h"
#include "core/Globals.h"
#include "effects/ImgElement.h"
#include "effects/ModelHooks.h"
#include "effects/ZoSolidElement.h"
#include "model/DeviceConfig.h"
#include "model/ImageFingerprint.h"
#include "model/TrackList.h"

using namespace gm;

namespace {

// Replacing the selection by an image tile's element, on a real track list and image store.
class ReplaceSelectedTest : public ::testing::Test {
protected:
    ReplaceSelectedTest() : savedTempDir(tempDir) {
        tempDir = temp.path();
        installModelHooks();
        list.setup(&tracksArea, &timelineView);
        group = list.addGroup();
        group->setDeviceConfig(DeviceConfig::getBuiltInConfig(136));
        lane = group->getTrack(0);
    }
    // The list is reset while its temp folder is still in force; temp, declared first, is
    // destroyed last.
    ~ReplaceSelectedTest() override {
        list.reset();
        tempDir = savedTempDir;
    }

    // No file is written at the path. The fingerprint comes from the same pixels that go into the
    // store, so each shade of red makes a different picture.
    int addPicture(uint8_t red, const std::string& file) {
        const platform::Surface8u s = imgtest::solid(8, 4, red, 0, 0);
        return list.getImages().addImage((temp.path() / "sources" / file).string(),
                                         std::make_shared<platform::Surface8u>(s), nullptr, computeImageFingerprint(s));
    }

    // Returns the pointer it was given, so that a test can later tell the same object from an
    // equal copy.
    AbstractElementRef place(AbstractElementRef element, int start, int end, bool selected) {
        element->setTimes(start, end);
        lane->addElement(element, false);
        element->setSelected(selected);
        return element;
    }

    lwtest::TempDir temp;
    std::filesystem::path savedTempDir;
    Rectf tracksArea{100.0f, 0.0f, 1100.0f, 0.0f};
    Rectf timelineView{100.0f, 0.0f, 1100.0f, 400.0f};
    TrackList list;
    TrackGroupRef group;
    TrackRef lane;
};

TEST_F(ReplaceSelectedTest, SelectedElementsBecomeThePictureOverTheSameTime) {
    const int oldPicture = addPicture(10, "old.png");
    const int newPicture = addPicture(200, "new.png");
    const AbstractElementRef untouched = place(std::make_shared<ZoSolidElement>(Color(1, 0, 0)), 0, 1000, false);
    place(std::make_shared<ZoSolidElement>(Color(0, 1, 0)), 2000, 5000, true);
    auto image = std::make_shared<ImgElement>(oldPicture, false, &list.getImages(), 2.0f, 0.5f);
    image->setFlipX(true);
    image->setContrast(1.5f);
    image->setHueShift(0.25f);
    image->setLockSizing(true);
    place(image, 6000, 8000, true);
    // Both pictures are 8 by 4, so with the scale kept the repeats on this lane should not change
    // either.
    const double repeatsBefore = image->getRepeats(lane->getDeviceSegment());

    // What the image tile of the new picture makes.
    auto templ = std::make_shared<ImgElement>(newPicture, false, &list.getImages(), 1.0f, 0.0f);
    list.replaceSelectedElements(templ);

    const std::vector<AbstractElementRef>& elements = lane->getElements();
    ASSERT_EQ(elements.size(), 3u);
    EXPECT_EQ(elements[0], untouched);

    // A solid element: the picture with the tile's own (default) settings.
    ASSERT_EQ(elements[1]->getType(), imageElement);
    // The type check above stops the test first, because static_cast itself checks nothing.
    const auto& fromSolid = static_cast<const ImgElement&>(*elements[1]);
    EXPECT_EQ(fromSolid.getStartTime(), 2000);
    EXPECT_EQ(fromSolid.getEndTime(), 5000);
    EXPECT_EQ(fromSolid.getImageId(), newPicture);
    EXPECT_TRUE(fromSolid.isSameAs(*templ));
    EXPECT_FALSE(fromSolid.getLockSizing());
    // The track must hold its own object; otherwise a later edit of the template would change the
    // show.
    EXPECT_NE(elements[1], templ);

    // An image element keeps all it had and takes only the new picture.
    ASSERT_EQ(elements[2]->getType(), imageElement);
    const auto& fromImage = static_cast<const ImgElement&>(*elements[2]);
    EXPECT_NE(elements[2], image);
    EXPECT_EQ(fromImage.getStartTime(), 6000);
    EXPECT_EQ(fromImage.getEndTime(), 8000);
    EXPECT_EQ(fromImage.getImageId(), newPicture);
    EXPECT_EQ(fromImage.getImage(), list.getImages().getSurface(newPicture));
    EXPECT_TRUE(fromImage.getFlipX());
    EXPECT_EQ(fromImage.getContrast(), 1.5f);
    EXPECT_EQ(fromImage.getHueShift(), 0.25f);
    EXPECT_DOUBLE_EQ(fromImage.getScale(), image->getScale());
    EXPECT_EQ(fromImage.getSpacing(), 0.5);
    EXPECT_TRUE(fromImage.getLockSizing());
    EXPECT_DOUBLE_EQ(fromImage.getRepeats(lane->getDeviceSegment()), repeatsBefore);
    // The old element is untouched (it may still be on the undo history).
    EXPECT_EQ(image->getImageId(), oldPicture);
}

TEST_F(ReplaceSelectedTest, APictureMissingFromTheStoreChangesNothing) {
    const int oldPicture = addPicture(10, "old.png");
    auto image = std::make_shared<ImgElement>(oldPicture, false, &list.getImages(), 1.0f, 0.0f);
    place(std::make_shared<ZoSolidElement>(Color(0, 1, 0)), 0, 1000, true);
    place(image, 2000, 3000, true);
    // A template whose picture has left the store: the image element cannot take it.
    auto templ = std::make_shared<ImgElement>(addPicture(99, "gone.png"), false, &list.getImages(), 1.0f, 0.0f);
    // The set names the picture to keep, so the template is left with an id the store no longer
    // knows.
    list.getImages().removeUnused({oldPicture});
    const std::vector<AbstractElementRef> before = lane->getElements();
    list.replaceSelectedElements(templ);
    // Compares pointers, so even a replacement with equal settings would fail. The solid element
    // has to stay as well, though it had no picture to lose.
    EXPECT_EQ(lane->getElements(), before);
}

} // namespace
