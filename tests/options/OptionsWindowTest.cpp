// Which panel the options window shows: elements clicked on the timeline, a track header, the
// music row, a cleared selection, and a key no panel is registered under.
#include "OptionsGuiSupport.h"

#include <algorithm>

#include "core/Actions.h"
#include "effects/CrossfadeElement.h"
#include "effects/GroupedElement.h"
#include "effects/ImgElement.h"
#include "effects/ZoDotsElement.h"
#include "effects/ZoFlashElement.h"
#include "effects/ZoGradientElement.h"
#include "effects/ZoPulseElement.h"
#include "effects/ZoRainbowElement.h"
#include "effects/ZoSolidElement.h"
#include "options/CrossfadeOptions.h"
#include "options/EmptyOptions.h"
#include "options/ImgOptions.h"
#include "options/TrackCustomOptions.h"
#include "options/TrackOptions.h"
#include "options/ZoRainbowOptions.h"
#include "options/AudioOptions.h"
#include "timeline/Music.h"
#include "widgets/ColorEdit.h"
#include "widgets/Fader.h"
#include "widgets/ImgButton.h"
#include "widgets/ImgToggle.h"
#include "widgets/SimpleText.h"
#include "widgets/TextArrayNumeric.h"

using namespace gm;
using namespace optionstest;

namespace {

class OptionsWindowTest : public OptionsGuiTest {};

// Controls carry names to be found by on the built panels; each name leads to its one control.
TEST_F(OptionsWindowTest, NamedControlsAreFoundByTheirNames) {
    auto rainbow = panel<ZoRainbowOptions>(rainbowElement);
    auto crossfade = panel<CrossfadeOptions>(crossfadeElement);
    auto image = panel<ImgOptions>(imageElement);
    struct Case {
        gm::Content* panel;
        const char* name;
        std::vector<UiComponent*> expected;
    };
    const Case cases[] = {
        {rainbow.get(), "lockSizingToogle", {rainbow->getLockToggle().get()}},
        {rainbow.get(), "mRepeatsInput", {rainbow->getRepeatsField().get()}},
        {rainbow.get(), "periodFader", {rainbow->getPeriodFader().get()}},
        {rainbow.get(), "colorStartEdit", {rainbow->getColorEdit().get()}},
        {crossfade.get(), "limitFader", {crossfade->getLimitFader().get()}},
        // One in the header of each of the four sections.
        {image.get(), "reset_btn_edit_pane",
         {image->getResetButton(0).get(), image->getResetButton(1).get(), image->getResetButton(2).get(),
          image->getResetButton(3).get()}},
        {rainbow.get(), "limitFader", {}},
    };
    for (Case c : cases) {
        std::vector<UiComponent*> found = findNamed(*c.panel, c.name);
        std::sort(found.begin(), found.end());
        std::sort(c.expected.begin(), c.expected.end());
        EXPECT_EQ(found, c.expected) << c.name;
    }
    for (const auto& child : rainbow->getChildren())
        EXPECT_FALSE(child->getComponentName().empty()) << "every rainbow control is named";
}

// A panel whose values did not change asks for no redraw: the options window's box is drawn
// again only when something in it changed, not every frame an element stays selected.
TEST_F(OptionsWindowTest, AShownPanelThatDidNotChangeAsksForNoRedraw) {
    TrackRef lane = addGroup(136, "Poi")->getFirstTrack();
    struct Case {
        const char* what;
        AbstractElementRef element;
    };
    const Case cases[] = {
        {"solid", put(lane, std::make_shared<ZoSolidElement>(), 0, 1000)},
        {"gradient", put(lane, std::make_shared<ZoGradientElement>(), 1500, 2500)},
        {"flash", put(lane, std::make_shared<ZoFlashElement>(), 3000, 4000)},
        {"rainbow", put(lane, std::make_shared<ZoRainbowElement>(), 4500, 5500)},
        {"dots", put(lane, std::make_shared<ZoDotsElement>(), 6000, 7000)},
        {"pulse", put(lane, std::make_shared<ZoPulseElement>(), 7500, 8500)},
    };
    frame();
    for (const Case& c : cases) {
        select(c.element);
        frames(3);
        gui->update();
        EXPECT_FALSE(shown()->newRender()) << c.what;
    }
}

TEST_F(OptionsWindowTest, ShowsThePanelOfWhatWasClicked) {
    TrackGroupRef group = addGroup(136, "Poi");
    TrackGroupRef custom = addGroup(DeviceConfig::TYPE_ZO2_CUSTOM, "Custom");
    TrackRef lane = group->getFirstTrack();
    struct Case {
        const char* what;
        AbstractElementRef element;
        int key;
    };
    const Case cases[] = {
        {"solid", put(lane, std::make_shared<ZoSolidElement>(), 0, 1000), solidElement},
        {"gradient", put(lane, std::make_shared<ZoGradientElement>(), 1500, 2500), gradientElement},
        {"flash", put(lane, std::make_shared<ZoFlashElement>(), 3000, 4000), flashElement},
        {"rainbow", put(lane, std::make_shared<ZoRainbowElement>(), 4500, 5500), rainbowElement},
        {"dots", put(lane, std::make_shared<ZoDotsElement>(), 6000, 7000), dotsElement},
        {"pulse", put(lane, std::make_shared<ZoPulseElement>(), 7500, 8500), pulseElement},
        {"grouped",
         put(lane,
             std::make_shared<GroupedElement>(
                 std::vector<GroupLayer>{{lane->getDeviceSegment(), std::make_shared<ZoSolidElement>()}}, 9000, 10000,
                 false),
             9000, 10000),
         0},
    };
    frame();
    for (const Case& c : cases) {
        select(c.element);
        EXPECT_EQ(currentOptionsKey, c.key) << c.what;
        EXPECT_EQ(shown(), options()->getPanel(c.key)) << c.what;
        EXPECT_TRUE(shown()->isVisible()) << c.what;
        int visible = 0;
        for (const auto& entry : options()->getPanels()) visible += entry.second->isVisible() ? 1 : 0;
        EXPECT_EQ(visible, 1) << c.what << ": exactly one panel shows";
    }
    EXPECT_EQ(panel<EmptyOptions>(0)->getText()->getDisplayText(), "Select element or track.");

    // A click on empty lane space clears the selection.
    click(at(cases[0].element) + glm::vec2(0.0f, 0.0f) + glm::vec2(float(20000) * timelineZoom, 0.0f));
    EXPECT_EQ(currentOptionsKey, 0);

    // Track headers: the ordinary type's panel, and the custom type's panel within one frame.
    const Rectf& header = group->getHandle()->getRect();
    click(centre(header));
    EXPECT_EQ(currentOptionsKey, OptionsWindow::trackKey);
    click(centre(custom->getHandle()->getRect()));
    EXPECT_EQ(currentOptionsKey, OptionsWindow::customTrackKey);
    click(centre(group->getHandle()->getRect()));
    EXPECT_EQ(currentOptionsKey, OptionsWindow::trackKey);

    // The music row.
    click(centre(timeline()->getMusicRect()) + glm::vec2(0.0f, 5.0f));
    EXPECT_EQ(currentOptionsKey, OptionsWindow::audioKey);
    EXPECT_EQ(shown(), options()->getPanel(OptionsWindow::audioKey));

    // A key nobody registered changes nothing.
    showOptionsAction.invoke(ElementType(1003));
    frame();
    EXPECT_EQ(currentOptionsKey, OptionsWindow::audioKey);
    EXPECT_EQ(shown(), options()->getPanel(OptionsWindow::audioKey));
    EXPECT_TRUE(shown()->isVisible());
}

} // namespace
