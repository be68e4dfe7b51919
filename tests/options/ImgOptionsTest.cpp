// The image panel inside the application's Gui: values typed, clicked and dragged in its four
// sections reach every selected image element in the element's own units and come back when
// an element is shown again; each reset button restores its own group only; without an image
// element the panel edits the default element and gives new elements its sizing defaults.
#include "OptionsGuiSupport.h"

#include <cmath>
#include <cstring>
#include <sstream>

#include "core/Actions.h"
#include "core/Globals.h"
#include "effects/ImgElement.h"
#include "model/ElementDevicePair.h"
#include "model/ImageBuffer.h"
#include "options/ImgOptions.h"
#include "support/TestSupport.h"
#include "widgets/Accordion.h"
#include "widgets/CheckBox.h"
#include "widgets/Fader.h"
#include "widgets/ImgButton.h"
#include "widgets/ImgToggle.h"
#include "widgets/SimpleText.h"
#include "widgets/TextArrayNumeric.h"
#include "widgets/ToggleSwitch.h"

using namespace gm;
using namespace optionstest;

namespace {

using Image = std::shared_ptr<ImgElement>;

// Each test starts with one group of device type 136 and its first lane; pictures are put on that
// lane unless a test passes another. Tests drive the Gui through the base class's mouse and key
// helpers, then read the elements directly, so both ends of the path from panel to element are
// checked.
class ImgOptionsTest : public OptionsGuiTest {
protected:
    // The value of tempDir has to be saved before it is replaced, and it is replaced before the
    // base SetUp builds the Gui. The group comes last because addGroup works on the track list
    // that the base SetUp creates.
    void SetUp() override {
        savedTempDir = tempDir;
        tempDir = temp.path();
        OptionsGuiTest::SetUp();
        resetDefault();
        group = addGroup(136, "Poi");
        lane = group->getFirstTrack();
    }
    // Undoes SetUp in reverse: tempDir gets its old value back after the Gui and the track list
    // are gone. The temp member itself is destroyed later, with the fixture, so the directory
    // object outlives all of this.
    void TearDown() override {
        resetDefault();
        OptionsGuiTest::TearDown();
        tempDir = savedTempDir;
    }
    // The default image element lives for the whole run.
    static void resetDefault() {
        // Called in both SetUp and TearDown, so a scale or brightness written to the shared
        // default in one test cannot change what the next one starts from. The four calls cover
        // the same four groups that the panel's reset buttons cover.
        Image d = ImgElement::getDefault();
        d->resetSizing();
        d->resetImageColorAdjustments();
        d->resetImageTransformations();
        d->resetFpsSettings();
    }

    // An image element over [start, end) showing a w x h picture of the project's store.
    Image image(int start, int end, int w = 40, int h = 20, const TrackRef& on = nullptr) {
        // Red and green rise with x and y, and blue is start / 100, so two pictures of the same
        // size made for starts 0 and 1000 still differ in content: blue is 0 in one and 10 in the
        // other. At the default 40 x 20 the largest values are 195 and 171, inside a byte.
        platform::Surface8u s(w, h, false);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) s.setPixel(x, y, uint8_t(x * 5), uint8_t(y * 9), uint8_t(start / 100));
        // The counter belongs to the fixture object, so numbering starts again in each test and
        // the first picture is pic1.png. The defaults test compares the panel's label with that
        // name.
        const std::string name = "pic" + std::to_string(++pictures) + ".png";
        const int id = list->getImages().addImage((temp.path() / name).string(),
                                                  std::make_shared<platform::Surface8u>(s), nullptr,
                                                  computeImageFingerprint(s));
        auto element = std::make_shared<ImgElement>();
        element->setImage(&list->getImages(), id);
        // The put helper sets the times, adds the element and clears its selected flag, so a new
        // image takes part in an edit only after a test has selected it.
        put(on ? on : lane, element, start, end);
        return element;
    }
    // This function hides the base class's template of the same name, hence the qualified call.
    // Tests fetch the panel through it again at most uses instead of holding on to it.
    std::shared_ptr<ImgOptions> panel() const { return this->OptionsGuiTest::panel<ImgOptions>(imageElement); }
    // A header click toggles the section, so an open one is left alone; clicking it would close
    // it. The ASSERT inside ends this helper only, and the calling test runs on after a failure.
    void openSection(int index) {
        std::shared_ptr<Accordion> section = panel()->getSections()[size_t(index)];
        if (section->isOpen()) return;
        // The rectangle is passed as a function because each wheel turn moves the header;
        // scrollIntoView asks for it again after every turn, and the click below reads the final
        // position.
        scrollIntoView([section] { return section->getHeaderRect(); });
        click(centre(section->getHeaderRect()));
        ASSERT_TRUE(section->isOpen());
    }
    // A click as a person makes it: frames pass while the button is down.
    void clickComponent(const UiComponent& c) {
        // The component is held by reference, so it must stay alive through the frames drawn here.
        // Its centre is taken after scrolling, since an earlier position would be out of date.
        scrollIntoView([&c] { return c.getRect(); });
        const glm::vec2 p = centre(c.getRect());
        move(p);
        down(p);
        // The plain click helper sends press and release with no frame between them. Here an
        // update and a draw run while the button is held, so a widget that loses its pressed state
        // during a frame would fail.
        frame();
        up(p);
        frame();
    }
    // Selects the elements, the main one last, and shows its panel.
    void selectImages(const std::vector<Image>& elements) {
        bool first = true;
        for (const Image& e : elements) {
            // The first click carries no modifier and so starts a new selection; the later ones
            // hold Shift to extend it. With {second, main}, main is clicked last.
            select(e, first ? 0u : unsigned(platform::Mod::Shift));
            first = false;
        }
        frame();
        // Checks that the clicks brought up the image panel; without this, later failures would
        // point at the controls instead of at the selection.
        ASSERT_EQ(currentOptionsKey, imageElement);
    }

    lwtest::TempDir temp;
    std::filesystem::path savedTempDir;
    TrackGroupRef group;
    TrackRef lane;
    int pictures = 0;
};

// The tolerance is absolute, not relative: it absorbs rounding in factors such as 0.25, and still
// asks for a match within 0.0001 when a frame limit of 20000 is compared.
bool near(double a, double b) { return std::abs(a - b) < 1e-4; }

TEST_F(ImgOptionsTest, TypedValuesReachEverySelectedImageInElementUnitsAndComeBack) {
    using Field = std::function<const TextArray&(ImgOptions&)>;
    // One row describes a complete round trip: the text typed into a field, the value expected in
    // the element, and the text expected when the element is shown again. Typed and stored differ
    // where units differ: 25 percent is stored as 0.25 and 90 degrees of hue as 90 / 360 = 0.25.
    struct Case {
        const char* what;
        int section;
        Field field;
        std::string typed;
        std::function<double(const ImgElement&)> read;
        double stored;
        std::string shownAgain; // the field's text when the element is shown again
        // Runs on main, second and unselected before anything is selected. The recolour hue and
        // frame rate rows need it because those faders are disabled while their switch is off.
        std::function<void(ImgElement&)> prepare;
    };
    // The getter is a template parameter because the faders hold different value types, float and
    // double among them. The inner lambda spells out its reference return type; a deduced one
    // would drop the reference and copy the text field.
    auto fader = [](auto getter) {
        return [getter](ImgOptions& p) -> const TextArray& { return (p.*getter)()->getTextField(); };
    };
    // For the frame rate, the stored value is the time per frame in microseconds: 50 typed gives
    // 1000000 / 50 = 20000. The step above the range, 301, is stored as -1 and shown as a word.
    // The recolour row reads -1 while recolouring is off, so a correct hue alone does not pass.
    const Case cases[] = {
        {"scale", 0, fader(&ImgOptions::getScaleFader), "2.5", [](const ImgElement& e) { return e.getScale(); }, 2.5,
         "2.5", nullptr},
        {"spacing", 0, fader(&ImgOptions::getSpacingFader), "12", [](const ImgElement& e) { return e.getSpacing(); },
         12.0, "12", nullptr},
        {"repeat V", 0, fader(&ImgOptions::getRepeatVFader), "2", [](const ImgElement& e) { return e.getRepeatV(); },
         2.0, "2", nullptr},
        {"spacing top in percent", 1, fader(&ImgOptions::getSpacingTopFader), "25",
         [](const ImgElement& e) { return double(e.getOffsetTop()); }, 0.25, "25", nullptr},
        {"spacing bottom in percent", 1, fader(&ImgOptions::getSpacingBottomFader), "-50",
         [](const ImgElement& e) { return double(e.getOffsetBottom()); }, -0.5, "-50", nullptr},
        {"brightness in percent", 2, fader(&ImgOptions::getBrightnessFader), "150",
         [](const ImgElement& e) { return double(e.getBrightness()); }, 1.5, "150", nullptr},
        {"contrast", 2, fader(&ImgOptions::getContrastFader), "2",
         [](const ImgElement& e) { return double(e.getContrast()); }, 2.0, "2", nullptr},
        {"saturation", 2, fader(&ImgOptions::getSaturationFader), "0.5",
         [](const ImgElement& e) { return double(e.getSaturation()); }, 0.5, "0.5", nullptr},
        {"hue shift of a full turn", 2, fader(&ImgOptions::getHueShiftFader), "360",
         [](const ImgElement& e) { return double(e.getHueShift()); }, 1.0, "360", nullptr},
        {"recolour hue switches recolouring on", 2, fader(&ImgOptions::getRecolorHueFader), "90",
         [](const ImgElement& e) { return e.getRecolor() ? double(e.getRecolorHue()) : -1.0; }, 0.25, "90",
         [](ImgElement& e) { e.setRecolor(true); }},
        {"frame rate", 3, fader(&ImgOptions::getFrameRateFader), "50",
         [](const ImgElement& e) { return e.getFpsLimitMicros(); }, 20000.0, "50",
         [](ImgElement& e) { e.setFpsEnabled(true); }},
        {"frame rate 301 is no limit", 3, fader(&ImgOptions::getFrameRateFader), "301",
         [](const ImgElement& e) { return e.getFpsLimitMicros(); }, -1.0, "nolimit",
         [](ImgElement& e) {
             e.setFpsEnabled(true);
             // Starts from a real limit, 10000 microseconds or 100 frames per second, so the
             // expected -1 has to come from the typed text and cannot be a leftover starting
             // value.
             e.setFpsLimitMicros(10000.0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The rows share one lane and reuse the same times, so the selection and the elements of
        // the previous row are cleared before four fresh images are added.
        list->deselectAllElements();
        lane->editElements().clear();
        Image main = image(0, 1000), second = image(1000, 2000), unselected = image(2000, 3000),
              other = image(3000, 4000);
        if (c.prepare)
            for (const Image& e : {main, second, unselected}) c.prepare(*e);
        // The third element of another kind stays out of it: a recolour that the main element
        // lacks must come from the panel.
        if (std::string(c.what).find("recolour") != std::string::npos) second->setRecolor(false);
        lane->checkNeighbors();
        frame();
        selectImages({second, main});
        openSection(c.section);
        // Read after prepare has run, so the later comparison measures the effect of the typing
        // alone.
        const double before = c.read(*unselected);

        typeInto(c.field(*panel()), c.typed);
        frame();

        EXPECT_TRUE(near(c.read(*main), c.stored)) << c.read(*main);
        EXPECT_TRUE(near(c.read(*second), c.stored)) << c.read(*second);
        EXPECT_TRUE(near(c.read(*unselected), before)) << "not selected";

        // Another element shown, then this one again: the panel reads the element.
        select(other);
        frame();
        select(main);
        frame();
        // The displayed line is compared, not a number, because the no-limit row expects a word
        // there.
        EXPECT_EQ(c.field(*panel()).getDisplayLine().getText(), c.shownAgain);
    }
}

// Covers the slider path, where typed text plays no part: press near the left end, drag to the
// right end with a frame after each step, then compare the element with the number the fader
// shows.
TEST_F(ImgOptionsTest, ADraggedFaderReachesTheElementInItsUnits) {
    Image main = image(0, 1000);
    frame();
    selectImages({main});
    openSection(2);
    std::shared_ptr<Fader<float>> fader = panel()->getBrightnessFader();
    scrollIntoView([fader] { return fader->getTrack(); });
    // Copied after scrolling and used for the whole drag, so the pointer follows a fixed line even
    // though frames are drawn in between.
    const Rectf track = fader->getTrack();
    const float y = (track.y1 + track.y2) / 2.0f;
    move({track.x1 + 2.0f, y});
    down({track.x1 + 2.0f, y});
    frame();
    // Steps of 20 pixels stop short of the right edge; the drag after the loop goes to the edge
    // itself, so the end position does not depend on the track's width.
    for (float x = track.x1 + 10.0f; x < track.x2; x += 20.0f) {
        dragTo({x, y});
        frame();
    }
    dragTo({track.x2, y});
    frame();
    up({track.x2, y});
    frames(2);
    const double shown = std::stod(fader->getTextField().getText());
    EXPECT_GT(shown, 100.0) << "dragged to the right end";
    // If the field showed 150, brightness would have to be 1.5. The right end's value is not fixed
    // here; only its being above 100, the unadjusted setting, is required.
    EXPECT_NEAR(main->getBrightness(), shown * 0.01, 1e-4) << "percent in the panel, a factor in the element";
}

// Each row clicks one switch once, with two of three images selected. The third must still read
// false afterwards, which shows that false is the starting state and that the click made the other
// two true.
TEST_F(ImgOptionsTest, ClickedSwitchesSetTheirFlagOnEverySelectedImage) {
    using Widget = std::function<const UiComponent&(ImgOptions&)>;
    struct Case {
        const char* what;
        int section;
        Widget widget;
        std::function<bool(const ImgElement&)> flag;
    };
    const Case cases[] = {
        {"flip H", 1, [](ImgOptions& p) -> const UiComponent& { return *p.getFlipHBox(); },
         [](const ImgElement& e) { return e.getFlipX(); }},
        {"flip V", 1, [](ImgOptions& p) -> const UiComponent& { return *p.getFlipVBox(); },
         [](const ImgElement& e) { return e.getFlipY(); }},
        {"mirror H", 1, [](ImgOptions& p) -> const UiComponent& { return *p.getMirrorHBox(); },
         [](const ImgElement& e) { return e.getMirrorX(); }},
        {"mirror V", 1, [](ImgOptions& p) -> const UiComponent& { return *p.getMirrorVBox(); },
         [](const ImgElement& e) { return e.getMirrorY(); }},
        {"recolour", 2, [](ImgOptions& p) -> const UiComponent& { return *p.getRecolorSwitch(); },
         [](const ImgElement& e) { return e.getRecolor(); }},
        {"frame-rate override", 3, [](ImgOptions& p) -> const UiComponent& { return *p.getFpsOverrideSwitch(); },
         [](const ImgElement& e) { return e.isFpsLimitEnabled(); }},
        {"keep original resolution", 0, [](ImgOptions& p) -> const UiComponent& { return *p.getKeepOrigSizeToggle(); },
         [](const ImgElement& e) { return e.getKeepOriginalSize(); }},
        {"lock sizing", 0, [](ImgOptions& p) -> const UiComponent& { return *p.getLockToggle(); },
         [](const ImgElement& e) { return e.getLockSizing(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        list->deselectAllElements();
        lane->editElements().clear();
        Image main = image(0, 1000), second = image(1000, 2000), unselected = image(2000, 3000);
        lane->checkNeighbors();
        frame();
        selectImages({second, main});
        openSection(c.section);
        // Taken after the selecting and section clicks, so anything those add to the history is
        // not counted. Two elements change, yet the count may rise by one only, so a single undo
        // step has to cover both.
        const int undoBefore = history->getUndoCount();
        clickComponent(c.widget(*panel()));
        frame();
        EXPECT_TRUE(c.flag(*main));
        EXPECT_TRUE(c.flag(*second));
        EXPECT_FALSE(c.flag(*unselected));
        EXPECT_EQ(history->getUndoCount(), undoBefore + 1) << "one undo step";
    }
}

// Checks that two faders depend on their switches: the recolour hue in section 2 and the frame
// rate in section 3. Each is disabled on a fresh image and enabled after one click on its switch.
TEST_F(ImgOptionsTest, ARecolourHueOnAnElementWithoutRecolouringDisablesNothingAndTheFaderFollowsTheSwitch) {
    Image main = image(0, 1000);
    frame();
    selectImages({main});
    openSection(2);
    EXPECT_FALSE(panel()->getRecolorHueFader()->isEnabled()) << "recolouring is off";
    clickComponent(*panel()->getRecolorSwitch());
    frame();
    EXPECT_TRUE(main->getRecolor());
    EXPECT_TRUE(panel()->getRecolorHueFader()->isEnabled());
    openSection(3);
    EXPECT_FALSE(panel()->getFrameRateFader()->isEnabled());
    clickComponent(*panel()->getFpsOverrideSwitch());
    frame();
    EXPECT_TRUE(panel()->getFrameRateFader()->isEnabled());
}

// One continuous sequence in which each step starts from the state the previous one left. The lock
// is switched on at the start and is not clicked again, so inserting or moving a step can change
// what later ones measure.
TEST_F(ImgOptionsTest, SizingRulesOfLockAndKeepOriginalResolution) {
    Image main = image(0, 2000), second = image(2000, 5000);
    lane->checkNeighbors();
    frame();
    selectImages({second, main});
    // Repeat counts and height ratios are computed for a device segment, so all comparisons below
    // use the segment of the lane that holds both images.
    const DeviceSegment& s = lane->getDeviceSegment();

    // Locked, a new spacing keeps each element's repeat count; the scale changes instead.
    clickComponent(*panel()->getLockToggle());
    frame();
    EXPECT_FALSE(panel()->getScaleFader()->isEnabled());
    // The counts are recorded after locking and before typing. The two images last 2000 and 3000,
    // so each is held to its own count and not to a shared one.
    const double mainRepeats = main->getRepeats(s), secondRepeats = second->getRepeats(s);
    const double scaleBefore = main->getScale();
    typeInto(panel()->getSpacingFader()->getTextField(), "30");
    frame();
    EXPECT_TRUE(near(main->getRepeats(s), mainRepeats));
    EXPECT_TRUE(near(second->getRepeats(s), secondRepeats));
    EXPECT_NE(main->getScale(), scaleBefore);

    // Enter on an unchanged repeat count applies it again: a second element that drifted gets it.
    const std::string shown = panel()->getRepeatsField()->getText();
    // Written straight to the element, behind the panel's back. Retyping the text already in the
    // field must still be applied; a panel that skipped unchanged values would leave second at 7.
    second->setRepeats(s, 7.0);
    typeInto(*panel()->getRepeatsField(), shown);
    frame();
    EXPECT_TRUE(near(second->getRepeats(s), main->getRepeats(s))) << second->getRepeats(s);

    // Keep original resolution on: one pixel per LED, repeat V locked; off: repeat V 1.
    clickComponent(*panel()->getKeepOrigSizeToggle());
    frame();
    EXPECT_TRUE(main->getKeepOriginalSize());
    EXPECT_TRUE(near(main->getRepeatV(), main->getHeightRatio(s)));
    EXPECT_FALSE(panel()->getRepeatVFader()->isEnabled());
    clickComponent(*panel()->getKeepOrigSizeToggle());
    frame();
    EXPECT_FALSE(main->getKeepOriginalSize());
    EXPECT_EQ(main->getRepeatV(), 1.0) << "switching it off sets repeat V to 1";
    // Mirrored with keep original resolution on, the picture fills the LEDs twice: half the ratio.
    clickComponent(*panel()->getKeepOrigSizeToggle());
    frame();
    ASSERT_TRUE(main->getKeepOriginalSize());
    // Saved with the option on and before mirroring, as the reference for halving: a repeat V of 3
    // would have to become 1.5.
    const double unmirrored = main->getRepeatV();
    openSection(1);
    clickComponent(*panel()->getMirrorVBox());
    frame();
    EXPECT_TRUE(main->getMirrorY());
    EXPECT_TRUE(near(main->getRepeatV(), unmirrored / 2.0)) << main->getRepeatV();
    // The ratio is asked for after the click, so it is the ratio of the mirrored picture, while
    // main is measured against the value saved earlier.
    EXPECT_TRUE(near(second->getRepeatV(), second->getHeightRatio(s))) << "the second selected picture alike";

    // Resizing the element on the timeline updates the repeats field without touching the element.
    const double scale = main->getScale();
    // Changes the model directly, so no panel edit is involved and the field has to pick up the
    // new length during the frames that follow.
    main->setTimes(0, 1000);
    frame();
    frame();
    EXPECT_EQ(main->getScale(), scale);
    std::ostringstream expected;
    // The field is expected with exactly two decimals, so a count of 2.5 must read 2.50.
    expected.precision(2);
    expected << std::fixed << main->getRepeats(s);
    EXPECT_EQ(panel()->getRepeatsField()->getText(), expected.str());
}

// Each row changes one setting in all four groups, presses one reset button and expects exactly
// one group to be cleared, so a button that resets too much fails as surely as one that does
// nothing.
TEST_F(ImgOptionsTest, EachResetButtonRestoresOnlyItsOwnGroup) {
    struct Case {
        const char* what;
        int section;
        // Button numbers follow a different order from the sections: adjustments are button 1 in
        // section 2, and transformations are button 2 in section 1.
        int button; // sizing, adjustments, transformations, frame rate
        int group;  // the has* index it clears
    };
    const Case cases[] = {{"sizing", 0, 0, 0}, {"adjustments", 2, 1, 1}, {"transformations", 1, 2, 2},
                          {"frame rate", 3, 3, 3}};
    // The order of this list defines the group index used in the table, so the two must be changed
    // together.
    auto groups = [](const ImgElement& e) {
        return std::vector<bool>{e.hasSizingChanges(), e.hasColorAdjustments(), e.hasTransformations(),
                                 e.hasFpsOverride()};
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        list->deselectAllElements();
        lane->editElements().clear();
        Image main = image(0, 1000);
        main->setScale(2.0);
        main->setBrightness(0.5f);
        main->setFlipX(true);
        main->setFpsEnabled(true);
        frame();
        selectImages({main});
        // All four flags must be set first; otherwise a group that was clear from the start would
        // look as if the reset had cleared it.
        ASSERT_EQ(groups(*main), std::vector<bool>(4, true));
        for (int i = 0; i < 4; ++i) EXPECT_FALSE(panel()->getResetButton(i)->isHidden()) << "button " << i;
        openSection(c.section);
        const ImgButton& reset = *panel()->getResetButton(c.button);
        scrollIntoView([&reset] { return reset.getRect(); });
        click(centre(reset.getRect()));
        frame();
        std::vector<bool> expected(4, true);
        expected[size_t(c.group)] = false;
        EXPECT_EQ(groups(*main), expected);
        EXPECT_TRUE(panel()->getResetButton(c.button)->isHidden()) << "nothing left to reset";
        // The panel must follow the element too: brightness was 0.5, shown as 50 percent, and the
        // restored factor 1 has to read 100.
        if (c.group == 1) { EXPECT_EQ(panel()->getBrightnessFader()->getTextField().getText(), "100"); }
        if (c.group == 0) { EXPECT_EQ(panel()->getScaleFader()->getTextField().getText(), "1"); }
    }
}

TEST_F(ImgOptionsTest, DefaultsModeShowsHeaderAndSizingAndEditsTheDefaultElement) {
    Image main = image(0, 1000);
    frame();
    selectImages({main});
    openSection(1);
    const Rectf transformations = panel()->getSections()[1]->getHeaderRect();
    // Tells whether anything is drawn in a rectangle by comparing its inside with one pixel near
    // the top left corner. The outermost pixels are skipped so that an edge does not count, and
    // only the first three bytes of each pixel are compared.
    auto uniform = [](const platform::Surface8u& s, const Rectf& r) {
        const uint8_t* first = s.pixel(int(r.x1) + 2, int(r.y1) + 2);
        for (int y = int(r.y1) + 1; y < int(r.y2) - 1; ++y)
            for (int x = int(r.x1) + 1; x < int(r.x2) - 1; ++x)
                if (std::memcmp(s.pixel(x, y), first, 3) != 0) return false;
        return true;
    };
    EXPECT_FALSE(uniform(frame(), transformations)) << "the section's title is drawn";
    EXPECT_TRUE(panel()->getHoopFader()->isHidden());
    EXPECT_EQ(panel()->getLabel(), "Image: pic1.png");
    // The picture is 40 wide and 20 high; the text gives the height first.
    EXPECT_EQ(panel()->getImageSizeText(), "20 x 40 px");
    EXPECT_NE(panel()->getColumnsPerSecondText().find(" px/s"), std::string::npos);

    // A click on the timeline's empty part clears the selection; the tile's click asks for the panel.
    click(at(main) + glm::vec2(20000.0f * timelineZoom, 0.0f));
    showOptionsAction.invoke(imageElement);
    frames(2);
    ASSERT_EQ(currentOptionsKey, imageElement);
    EXPECT_TRUE(panel()->isEditingDefault());
    EXPECT_EQ(panel()->getLabel(), "Image: Set default values");
    EXPECT_EQ(panel()->getColumnsPerSecondText(), "");
    EXPECT_FALSE(panel()->getHoopFader()->isHidden());
    EXPECT_FALSE(panel()->getRepeatsField()->isEnabled());
    // The same section whose title was found drawn above. Its rectangle is read again after
    // scrolling, because the earlier copy belongs to another layout.
    std::shared_ptr<Accordion> kept = panel()->getSections()[1];
    scrollIntoView([kept] { return kept->getHeaderRect(); });
    EXPECT_TRUE(uniform(frame(), kept->getHeaderRect())) << "only the header and the sizing section are drawn";

    const int undoBefore = history->getUndoCount();
    typeInto(panel()->getScaleFader()->getTextField(), "3");
    frame();
    EXPECT_EQ(ImgElement::getDefault()->getScale(), 3.0);
    EXPECT_EQ(main->getScale(), 1.0);
    // The edit goes through the same field and the same key-up change check as an ordinary one, so
    // the unchanged count shows that the default element stays out of the undo history.
    EXPECT_EQ(history->getUndoCount(), undoBefore) << "the default element is no part of the show";

    // The sizing reset restores the default element too.
    const ImgButton& reset = *panel()->getResetButton(0);
    ASSERT_FALSE(reset.isHidden());
    scrollIntoView([&reset] { return reset.getRect(); });
    click(centre(reset.getRect()));
    frame();
    EXPECT_EQ(ImgElement::getDefault()->getScale(), 1.0);
    EXPECT_EQ(panel()->getScaleFader()->getTextField().getText(), "1");
}

// Invokes the placing action directly instead of dragging from the Gui. The defaults are set to
// values that differ from a fresh element's, so a value that was not handed on shows up.
TEST_F(ImgOptionsTest, PlacedElementsGetThePerPropDefaults) {
    std::shared_ptr<ImgOptions> p = panel();
    Image defaults = ImgElement::getDefault();
    defaults->setScale(2.0);
    defaults->setSpacing(5.0);
    defaults->setRepeatV(1.5);
    defaults->setBrightness(0.3f); // adjustments are not handed on
    p->hoopRepeatsDefault = 4.0;
    struct Case {
        const char* what;
        int type;
        double repeatV;
        bool mirrorV;
    };
    // The hoop takes its repeat V from the panel's hoopRepeatsDefault, 4, and the cyr wheel gets
    // 5, which is set nowhere in this test. Staff and poi take 1.5 from the default element, and
    // the staff is mirrored as well.
    const Case cases[] = {{"hoop", 4, 4.0, false},
                          {"cyr wheel", 22, 5.0, false},
                          {"staff", 16, 1.5, true},
                          {"poi", 136, 1.5, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TrackGroupRef prop = addGroup(c.type, c.what);
        TrackRef on = prop->getFirstTrack();
        Image placed = image(0, 1000, 40, 20, on);
        // A non-zero offset is set beforehand so that the expected 0 proves that placing clears
        // it.
        placed->setOffsetTop(on->getDeviceSegment(), 0.3f);
        elementsPlacedAction.invoke({utils::ElementDevicePair{placed, on->getDeviceSegment()}});
        EXPECT_EQ(placed->getScale(), 2.0);
        EXPECT_EQ(placed->getSpacing(), 5.0);
        EXPECT_EQ(placed->getRepeatV(), c.repeatV);
        EXPECT_EQ(placed->getMirrorY(), c.mirrorV);
        EXPECT_EQ(placed->getOffsetTop(), 0.0f);
        EXPECT_EQ(placed->getBrightness(), 1.0f);
    }
}

// The columns-per-second text stands beside the repeats field, clear of the scale slider below.
TEST_F(ImgOptionsTest, TheColumnsPerSecondTextStandsClearOfTheScaleSlider) {
    selectImages({image(0, 1000)});
    frames(2);
    ASSERT_NE(panel()->getColumnsPerSecondText().find(" px/s"), std::string::npos);
    const std::shared_ptr<SimpleText>& text = panel()->getColumnsPerSecondLabel();
    const std::shared_ptr<Fader<double>>& scale = panel()->getScaleFader();
    scrollIntoView([&] { return scale->getRect(); });
    // The picture is taken after scrolling and the rectangles are read with no further frame in
    // between, so both describe the same layout.
    const platform::Surface8u shot = frame();
    // The text's rectangle meets neither the repeats box, the lock toggle nor the slider.
    const Rectf label = text->getRect(), box = panel()->getRepeatsField()->getBoxScreenRect();
    const Rectf lock = panel()->getLockToggle()->getRect(), fader = scale->getRect();
    // The comparisons are strict, so rectangles that merely share an edge do not count as meeting.
    auto meet = [](const Rectf& a, const Rectf& b) { return a.x1 < b.x2 && b.x1 < a.x2 && a.y1 < b.y2 && b.y1 < a.y2; };
    EXPECT_FALSE(meet(label, box));
    EXPECT_FALSE(meet(label, lock));
    EXPECT_FALSE(meet(label, fader));
    // And it is drawn there, on the repeats row right of the toggle: lit pixels, none of them
    // below the row.
    int lit = 0, below = 0;
    // Scans a strip 88 pixels wide, starting 2 pixels right of the lock toggle, from the top of
    // the repeats box down to the slider. Rows up to 2 pixels past the box's bottom count as lit
    // and the rest as below, so text that slipped down fails the second check.
    for (int y = int(box.y1); y < int(fader.y1); ++y)
        for (int x = int(lock.x2) + 2; x < int(lock.x2) + 90; ++x)
            if (lwtest::pixelAt(shot, x, y).r > 100) (y < int(box.y2) + 2 ? lit : below) += 1;
    EXPECT_GT(lit, 20) << "the text on the repeats row; " << below << " below";
    EXPECT_EQ(below, 0);
}

} // namespace
