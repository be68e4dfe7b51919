// A value changed in an element panel reaches every selected element of the panel's kind on the
// shown lanes, or the kind's default element when the main element is of another kind; the edit
// becomes one undo step when the mouse or key is released.
#include "OptionsGuiSupport.h"

#include <sstream>

#include "core/Actions.h"
#include "effects/CrossfadeElement.h"
#include "effects/ZoDotsElement.h"
#include "effects/ZoFlashElement.h"
#include "effects/ZoGradientElement.h"
#include "effects/ZoPulseElement.h"
#include "effects/ZoRainbowElement.h"
#include "effects/ZoSolidElement.h"
#include "options/CrossfadeOptions.h"
#include "options/ZoDotsOptions.h"
#include "options/ZoFlashOptions.h"
#include "options/ZoGradientOptions.h"
#include "options/ZoPulseOptions.h"
#include "options/ZoRainbowOptions.h"
#include "options/ZoSolidOptions.h"
#include "widgets/ColorEdit.h"
#include "widgets/ColorWheel.h"
#include "widgets/Fader.h"
#include "widgets/TextArrayColor.h"
#include "widgets/TextArrayNumeric.h"

using namespace gm;
using namespace optionstest;

namespace {

// The values a panel can change, per kind.
std::string describe(const AbstractElementRef& e) {
    // Builds a text that is compared before and after an edit to tell whether the element changed.
    // The casts pick the kind, and an element of none of these kinds gives an empty text. The
    // values printed are the ones restoreDefaults() puts back, so a value added here belongs there
    // too.
    std::ostringstream out;
    // Channels are rounded to whole steps from 0 to 255, so 0.5 prints as 128. A difference too
    // small to move a channel by a step does not count as a change.
    auto colour = [&out](const Color& c) { out << int(c.r * 255.0f + 0.5f) << "," << int(c.g * 255.0f + 0.5f) << "," << int(c.b * 255.0f + 0.5f); };
    if (auto* s = dynamic_cast<ZoSolidElement*>(e.get())) colour(s->getColor());
    if (auto* g = dynamic_cast<ZoGradientElement*>(e.get())) {
        colour(g->getColorStart());
        out << "/";
        colour(g->getColorEnd());
    }
    if (auto* f = dynamic_cast<ZoFlashElement*>(e.get())) {
        colour(f->getColorA());
        out << "/";
        colour(f->getColorB());
        out << " d" << f->getDuty() << " p" << f->getPeriod();
    }
    if (auto* r = dynamic_cast<ZoRainbowElement*>(e.get())) {
        colour(r->getColor());
        out << " p" << r->getPeriod();
    }
    if (auto* d = dynamic_cast<ZoDotsElement*>(e.get())) {
        colour(d->getColor());
        out << " s" << d->getSpacing();
    }
    if (auto* p = dynamic_cast<ZoPulseElement*>(e.get())) {
        colour(p->getColor());
        out << " p" << p->getPeriod();
    }
    if (auto* c = dynamic_cast<CrossfadeElement*>(e.get())) out << "limit " << c->getHardLimit();
    return out.str();
}

// Gives each test two groups and protects the default elements, which panels may edit and which
// are shared between tests. Their values are saved once the base set-up is done and put back
// before the base is taken down.
class ValueFlowTest : public OptionsGuiTest {
protected:
    void SetUp() override {
        OptionsGuiTest::SetUp();
        group = addGroup(136, "A");
        other = addGroup(136, "B");
        saveDefaults();
    }
    void TearDown() override {
        restoreDefaults();
        OptionsGuiTest::TearDown();
    }
    void saveDefaults() {
        // The order matters in two places: restoreDefaults() casts each entry by its position
        // without a check, and the test finds a default by its panel key minus 2, with the
        // crossfade apart at 6. A new kind must keep both in step.
        const AbstractElementRef kinds[] = {ZoSolidElement::getDefault(),   ZoGradientElement::getDefault(),
                                            ZoFlashElement::getDefault(),   ZoRainbowElement::getDefault(),
                                            ZoDotsElement::getDefault(),    ZoPulseElement::getDefault(),
                                            CrossfadeElement::getDefault()};
        for (int i = 0; i < 7; ++i) {
            // live holds the shared default itself, the object an edit reaches; defaults holds a
            // clone that keeps the values from before the test.
            live[i] = kinds[i];
            defaults[i] = kinds[i]->clone();
        }
    }
    // The shared defaults outlive the test.
    void restoreDefaults() {
        // The saved values are written into the live objects through their setters. The objects
        // are not exchanged, so code that holds on to a default still sees the right one.
        auto solid = std::static_pointer_cast<ZoSolidElement>(defaults[0]);
        std::static_pointer_cast<ZoSolidElement>(live[0])->setColor(solid->getColor());
        auto gradient = std::static_pointer_cast<ZoGradientElement>(defaults[1]);
        std::static_pointer_cast<ZoGradientElement>(live[1])->setColors(gradient->getColorStart(), gradient->getColorEnd());
        auto flash = std::static_pointer_cast<ZoFlashElement>(defaults[2]);
        std::static_pointer_cast<ZoFlashElement>(live[2])->setParameters(flash->getColorA(), flash->getColorB(),
                                                                         flash->getDuty(), flash->getPeriod());
        auto rainbow = std::static_pointer_cast<ZoRainbowElement>(defaults[3]);
        std::static_pointer_cast<ZoRainbowElement>(live[3])->setColor(rainbow->getColor());
        std::static_pointer_cast<ZoRainbowElement>(live[3])->setPeriod(rainbow->getPeriod());
        auto dots = std::static_pointer_cast<ZoDotsElement>(defaults[4]);
        std::static_pointer_cast<ZoDotsElement>(live[4])->setColor(dots->getColor());
        live[4]->setSpacing(dots->getSpacing());
        auto pulse = std::static_pointer_cast<ZoPulseElement>(defaults[5]);
        std::static_pointer_cast<ZoPulseElement>(live[5])->setColor(pulse->getColor());
        std::static_pointer_cast<ZoPulseElement>(live[5])->setPeriod(pulse->getPeriod());
        std::static_pointer_cast<CrossfadeElement>(live[6])->setHardLimit(
            std::static_pointer_cast<CrossfadeElement>(defaults[6])->getHardLimit());
    }

    TrackGroupRef group, other;
    AbstractElementRef defaults[7], live[7];
};

using Make = std::function<AbstractElementRef()>;
// Returns a factory instead of an element. A row that lists flash twice thus gets two separate
// elements, and no row shares elements with another.
template <class T>
Make make() {
    return [] { return AbstractElementRef(std::make_shared<T>()); };
}

// How a control is driven: the test types into one field of the shown panel.
using Drive = std::function<const TextArray&(const ContentRef&)>;

// Each row places its elements, selects some by clicking, types one value into the panel, and then
// compares every element, the kind's default and the number of undo steps with what the row
// expects.
TEST_F(ValueFlowTest, AChangedValueReachesTheSelectedElementsOfThePanelsKindOrTheDefault) {
    struct Case {
        const char* what;
        std::vector<Make> kinds;   // one element each, on lane A in order; the first is main...
        int main;                  // ...unless this says another index; -1: none
        std::vector<bool> selected;
        int panelKey;              // the panel the test asks for (the main kind's when main >= 0)
        Drive field;
        std::string typed;
        std::vector<bool> changed; // which elements change
        bool defaultChanged;
        bool undoStep;
    };
    // Flash and gradient panels are recognised by their type, and whatever else comes in is
    // treated as the solid panel. A row may use this drive only with one of those three.
    auto red = [](const ContentRef& p) -> const TextArray& {
        if (auto flash = std::dynamic_pointer_cast<ZoFlashOptions>(p)) return flash->getCurrentColorEdit()->getRedField();
        if (auto grad = std::dynamic_pointer_cast<ZoGradientOptions>(p)) return grad->getCurrentColorEdit()->getRedField();
        return std::static_pointer_cast<ZoSolidOptions>(p)->getColorEdit()->getRedField();
    };
    // This drive and the ones after it cast the shown panel without a check, so the field in a row
    // has to fit the row's panel key.
    auto flashPeriod = [](const ContentRef& p) -> const TextArray& {
        return std::static_pointer_cast<ZoFlashOptions>(p)->getPeriodFader()->getTextField();
    };
    auto flashRatio = [](const ContentRef& p) -> const TextArray& {
        return std::static_pointer_cast<ZoFlashOptions>(p)->getRatioFader()->getTextField();
    };
    auto rainbowPeriod = [](const ContentRef& p) -> const TextArray& {
        return std::static_pointer_cast<ZoRainbowOptions>(p)->getPeriodFader()->getTextField();
    };
    auto spacing = [](const ContentRef& p) -> const TextArray& {
        return std::static_pointer_cast<ZoDotsOptions>(p)->getSpacingFader()->getTextField();
    };
    auto pulsePeriod = [](const ContentRef& p) -> const TextArray& {
        return std::static_pointer_cast<ZoPulseOptions>(p)->getPeriodFader()->getTextField();
    };
    auto limit = [](const ContentRef& p) -> const TextArray& {
        return std::static_pointer_cast<CrossfadeOptions>(p)->getLimitFader()->getTextField();
    };
    const Make flash = make<ZoFlashElement>(), gradient = make<ZoGradientElement>(), solid = make<ZoSolidElement>(),
               rainbow = make<ZoRainbowElement>(), dots = make<ZoDotsElement>(), pulse = make<ZoPulseElement>(),
               crossfade = make<CrossfadeElement>();
    // A row states whether a value changed, not what it became, so the typed value must differ
    // from the one the element starts with. In the last row the main element is solid but the
    // flash panel is open: the default flash and the selected flash both change, and the solid one
    // stays as it was.
    const Case cases[] = {
        {"flash colour A: the flashes only", {flash, flash, gradient}, 0, {true, true, true}, flashElement, red, "255",
         {true, true, false}, false, true},
        {"gradient start colour beside a flash", {gradient, flash}, 0, {true, true}, gradientElement, red, "255",
         {true, false}, false, true},
        {"flash period", {flash, solid}, 0, {true, true}, flashElement, flashPeriod, "250", {true, false}, false, true},
        {"flash ratio rounds", {flash}, 0, {true}, flashElement, flashRatio, "33.7", {true}, false, true},
        {"unselected flash is left", {flash, flash}, 0, {true, false}, flashElement, flashPeriod, "400",
         {true, false}, false, true},
        {"rainbow period", {rainbow, rainbow}, 0, {true, true}, rainbowElement, rainbowPeriod, "700", {true, true},
         false, true},
        {"dots spacing", {dots}, 0, {true}, dotsElement, spacing, "10", {true}, false, true},
        {"pulse period held to 24", {pulse}, 0, {true}, pulseElement, pulsePeriod, "20", {true}, false, true},
        {"solid colour", {solid, solid}, 1, {true, true}, solidElement, red, "255", {true, true}, false, true},
        {"crossfade limit held to 100", {solid, crossfade, solid}, 1, {true, true, true}, crossfadeElement, limit,
         "50", {false, true, false}, false, true},
        {"no main element: the default flash", {flash}, -1, {false}, flashElement, flashPeriod, "300", {false}, true,
         false},
        {"main of another kind: the default and the selected flashes", {solid, flash}, 0, {true, true}, flashElement,
         flashPeriod, "350", {false, true}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Rows that change a default must not affect the rows after them: the 300 typed for the
        // default flash has to be gone before the last row types 350.
        restoreDefaults();
        list->deselectAllElements();
        for (const TrackRef& lane : list->getTracks(true)) lane->editElements().clear();
        TrackRef lane = group->getFirstTrack();
        std::vector<AbstractElementRef> elements;
        int t = 0;
        for (const Make& m : c.kinds) {
            // The elements stand end to end, 1000 long each, so the second one runs from 1000 to
            // 2000.
            elements.push_back(put(lane, m(), t, t + 1000));
            t += 1000;
        }
        // Done when the whole row is in place, so that an element put down early is also checked
        // against the one that came after it.
        for (const TrackRef& l : list->getTracks(true)) l->checkNeighbors();
        frame();
        // The selection by clicks on the timeline, the main element last (the last click's element
        // is the main one).
        bool first = true;
        // The first click carries no modifier and starts a new selection, while later ones hold
        // Shift to add to it. With three elements selected and main 0, the clicks go to 1, then 2
        // with Shift, then 0 with Shift.
        for (size_t i = 0; i < elements.size(); ++i)
            if (c.selected[i] && int(i) != c.main) {
                select(elements[i], first ? 0u : unsigned(platform::Mod::Shift));
                first = false;
            }
        if (c.main >= 0) select(elements[size_t(c.main)], first ? 0u : unsigned(platform::Mod::Shift));
        // When the main element is of the panel's kind, the clicks alone must have opened the
        // panel. Otherwise no click would bring it up, and the test asks for it by its key.
        if (c.main >= 0 && elements[size_t(c.main)]->getType() == c.panelKey) {
            EXPECT_EQ(currentOptionsKey, c.panelKey) << "the click chose the panel";
        } else {
            // With no main element, a click on the lane far to the right of the elements leaves
            // nothing selected.
            if (c.main < 0) click(at(elements[0]) + glm::vec2(float(30000) * timelineZoom, 0.0f));
            showOptionsAction.invoke(ElementType(c.panelKey));
        }
        frame();
        // Placing the elements is itself a change. It is noted before the undo count is read, so
        // that the difference at the end belongs to the typed edit alone.
        history->noteChanges();
        frame();
        // Asserted because the drives rely on the shown panel being the one the row names.
        ASSERT_EQ(currentOptionsKey, c.panelKey);
        std::vector<std::string> before;
        for (const auto& e : elements) before.push_back(describe(e));
        // Turns the panel key into a position in live: the crossfade is at 6 and the other kinds
        // are at their key minus 2, so the flash at position 2 has key 4.
        const std::string defaultBefore = describe(live[c.panelKey == crossfadeElement ? 6 : c.panelKey - 2]);
        // The history carries on from row to row, so only the difference in its count is compared.
        const int undoBefore = history->getUndoCount();

        typeInto(c.field(shown()), c.typed);
        frame();

        // Unselected elements and those of other kinds are compared too, which catches an edit
        // that reaches too far.
        for (size_t i = 0; i < elements.size(); ++i)
            EXPECT_EQ(describe(elements[i]) != before[i], c.changed[i]) << "element " << i << ": " << describe(elements[i]);
        EXPECT_EQ(describe(live[c.panelKey == crossfadeElement ? 6 : c.panelKey - 2]) != defaultBefore, c.defaultChanged);
        // Changing only a default adds no undo step. The last row still expects one, because a
        // flash on the timeline changed together with the default.
        EXPECT_EQ(history->getUndoCount() - undoBefore, c.undoStep ? 1 : 0);
    }
}

} // namespace
