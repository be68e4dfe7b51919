/*
 * Drives the library tiles, one per element kind, with made-up mouse events and frame updates, and
 * checks the elements they make, what they draw and the panels and tooltips they bring up. The
 * fixture puts a recording backend behind Draw, so geometry and colours are read from a list of
 * calls and not from pixels. A tile works from its kind's default element, which is shared by the
 * whole process, as are the event queue, the timeline offset and zoom and the tooltip; the fixture
 * saves or clears these around every test. A change to a default or a press shows in the tile only
 * after update(), which stands for one frame. The last test leaves the recorder out and loads a
 * picture in a real GL context.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Actions.h"
#include "core/Cursor.h"
#include "core/Draw.h"
#include "core/DrawBackend.h"
#include "core/EventCodes.h"
#include "core/EventQueue.h"
#include "core/Globals.h"
#include "core/TextLine.h"
#include "effects/CrossfadeElement.h"
#include "effects/CrossfadeThumbnail.h"
#include "effects/ZoDotsElement.h"
#include "effects/ZoDotsThumbnail.h"
#include "effects/ZoFlashElement.h"
#include "effects/ZoFlashThumbnail.h"
#include "effects/ZoGradientElement.h"
#include "effects/ZoGradientThumbnail.h"
#include "effects/ZoPulseElement.h"
#include "effects/ZoPulseThumbnail.h"
#include "effects/ZoRainbowElement.h"
#include "effects/ZoRainbowThumbnail.h"
#include "effects/ZoSolidElement.h"
#include "effects/ZoSolidThumbnail.h"
#include "model/ImageBuffer.h"
#include "platform/GlTexture.h"
#include "platform/MouseEvent.h"
#include "support/GlTestContext.h"

using namespace gm;
using platform::MouseEvent;

namespace {

// Keeps what the tiles draw. Text is 10 points wide per character.
class TileRecorder : public DrawBackend {
public:
    // The recording methods fill this by position, so a field added or moved here must be added or
    // moved in their braces too.
    struct Call {
        std::string kind; // "rect", "gradient", "texture", "text"
        Rectf rect;
        ColorA colour;  // rect: its colour; gradient: the left colour
        ColorA colour2; // gradient: the right colour
        // Tells "no area given" from a given area, since without one the area field just holds a
        // default Area.
        bool hasArea = false;
        Area area;
        std::string text;
        glm::vec2 offset{0.0f, 0.0f};
    };
    // In drawing order, and only ever appended to; a test that draws more than once clears it in
    // between.
    std::vector<Call> calls;
    float charWidth = 10.0f;

    void rect(const Rectf& r, const ColorA& c) override { calls.push_back({"rect", r, c, {}, false, {}, {}, {}}); }
    void gradientRect(const Rectf& r, const ColorA& left, const ColorA& right) override {
        calls.push_back({"gradient", r, left, right, false, {}, {}, {}});
    }
    // The tint goes into colour, so the alpha of a textured ghost or face is checked like that of
    // a plain one. Which texture was drawn is not kept.
    void texture(const TextureRef&, const Rectf& r, const std::optional<Area>& area, const ColorA& tint, float,
                 int) override {
        calls.push_back({"texture", r, tint, {}, area.has_value(), area.value_or(Area()), {}, {}});
    }
    // Text has no rectangle here: where it was drawn is found in offset, and the recorded string
    // is the one after shortening.
    void textLine(const TextLine& line, const glm::vec2& offset) override {
        calls.push_back({"text", {}, {}, {}, false, {}, line.getText(), offset});
    }
    // Fixed widths make shortening predictable without a font: "Crossfade" measures 9 * 10 = 90
    // and "Cross..." 8 * 10 = 80.
    glm::vec2 measureText(const std::string& text, float) override { return {charWidth * float(text.size()), 15.0f}; }
};

// Outside the fixture because the callback that fills it is registered once and outlives the
// single test.
std::vector<ElementType> shownPanels;

// The kinds' defaults are process-wide; every test leaves them as it found them.
struct DefaultsSnapshot {
    // The field initialisers read the defaults at the moment a snapshot is constructed, so one has
    // to be made before anything edits them.
    Color solid = ZoSolidElement::getDefault()->getColor();
    Color gradientStart = ZoGradientElement::getDefault()->getColorStart();
    Color gradientEnd = ZoGradientElement::getDefault()->getColorEnd();
    Color flashA = ZoFlashElement::getDefault()->getColorA();
    Color flashB = ZoFlashElement::getDefault()->getColorB();
    int flashDuty = ZoFlashElement::getDefault()->getDuty();
    int flashPeriod = ZoFlashElement::getDefault()->getPeriod();
    Color rainbow = ZoRainbowElement::getDefault()->getColor();
    int rainbowPeriod = ZoRainbowElement::getDefault()->getPeriod();
    Color dots = ZoDotsElement::getDefault()->getColor();
    double dotsSpacing = ZoDotsElement::getDefault()->getSpacing();
    Color pulse = ZoPulseElement::getDefault()->getColor();
    int pulsePeriod = ZoPulseElement::getDefault()->getPeriod();
    double hardLimit = CrossfadeElement::getDefault()->getHardLimit();

    // Writes into the shared default objects and does not replace them. It can be called
    // repeatedly: after each test, and between the cases of a table that edits defaults.
    void restore() const {
        ZoSolidElement::getDefault()->setColor(solid);
        ZoGradientElement::getDefault()->setColors(gradientStart, gradientEnd);
        ZoFlashElement::getDefault()->setParameters(flashA, flashB, flashDuty, flashPeriod);
        ZoRainbowElement::getDefault()->setColor(rainbow);
        ZoRainbowElement::getDefault()->setPeriod(rainbowPeriod);
        ZoDotsElement::getDefault()->setColor(dots);
        ZoDotsElement::getDefault()->setSpacing(dotsSpacing);
        ZoPulseElement::getDefault()->setColor(pulse);
        ZoPulseElement::getDefault()->setPeriod(pulsePeriod);
        CrossfadeElement::getDefault()->setHardLimit(hardLimit);
    }
};

// One row per kind, so that a test can run the same checks over the tiles through their common
// base.
struct TileKind {
    const char* name;
    ElementType type;
    std::function<std::shared_ptr<Thumbnail>(Rectf*)> make;
    // The kind's default element.
    std::function<AbstractElementRef()> defaults;
};

// The order is relied on: the tables below pick a kind by index, from 0 for Solid to 6 for
// Crossfade. A new kind belongs at the end, or those indices shift. The rows hold functions and
// not elements, so the defaults are looked up at each call.
const std::vector<TileKind>& tileKinds() {
    static const std::vector<TileKind> kinds = {
        {"Solid", solidElement, [](Rectf* w) { return std::make_shared<ZoSolidThumbnail>(w); },
         [] { return AbstractElementRef(ZoSolidElement::getDefault()); }},
        {"Gradient", gradientElement, [](Rectf* w) { return std::make_shared<ZoGradientThumbnail>(w); },
         [] { return AbstractElementRef(ZoGradientElement::getDefault()); }},
        {"Flash", flashElement, [](Rectf* w) { return std::make_shared<ZoFlashThumbnail>(w); },
         [] { return AbstractElementRef(ZoFlashElement::getDefault()); }},
        {"Rainbow", rainbowElement, [](Rectf* w) { return std::make_shared<ZoRainbowThumbnail>(w); },
         [] { return AbstractElementRef(ZoRainbowElement::getDefault()); }},
        {"Dots", dotsElement, [](Rectf* w) { return std::make_shared<ZoDotsThumbnail>(w); },
         [] { return AbstractElementRef(ZoDotsElement::getDefault()); }},
        {"Pulse", pulseElement, [](Rectf* w) { return std::make_shared<ZoPulseThumbnail>(w); },
         [] { return AbstractElementRef(ZoPulseElement::getDefault()); }},
        {"Crossfade", crossfadeElement, [](Rectf* w) { return std::make_shared<CrossfadeThumbnail>(w); },
         [] { return AbstractElementRef(CrossfadeElement::getDefault()); }},
    };
    return kinds;
}

class LibraryTileTest : public ::testing::Test {
protected:
    LibraryTileTest() {
        // GoogleTest constructs the fixture anew for each test, while the action is shared by the
        // process; the flag keeps it to one registration, made by whichever test runs first.
        static bool registered = false;
        if (!registered) {
            registered = true;
            showOptionsAction.registerCallback([](ElementType type) { shownPanels.push_back(type); });
        }
        shownPanels.clear();
        drainEvents();
        // Must come before a test makes its tile: the constructor already lays out the label, and
        // shortening the name needs measureText.
        Draw::setBackend(&recorder);
        Cursor::setTooltip("", Rectf());
    }
    ~LibraryTileTest() override {
        // The recorder is a member and dies right after this body, so Draw must let go of it
        // first.
        Draw::setBackend(nullptr);
        drainEvents();
        Cursor::setTooltip("", Rectf());
        defaults.restore();
        timelineOffsetX = savedOffsetX;
        timelineZoom = savedZoom;
        timeUnderMouse = savedTimeUnderMouse;
    }

    // Discards by code, taking the code at the front each time. The loop ends only because each
    // discard removes at least that one entry.
    static void drainEvents() {
        while (eventQueue.size() > 0)
            eventQueue.discardEvent(eventQueue.getCodes().front());
    }

    // The two button values tell the four events apart: a press gives the button in both, a
    // release only in the first, a drag only in the second, and a move in neither.
    static MouseEvent press(int x, int y, unsigned button = MouseEvent::Left) { return {{x, y}, button, button, 0}; }
    static MouseEvent release(int x, int y, unsigned button = MouseEvent::Left) { return {{x, y}, button, 0, 0}; }
    static MouseEvent drag(int x, int y) { return {{x, y}, MouseEvent::None, MouseEvent::Left, 0}; }
    static MouseEvent move(int x, int y) { return {{x, y}, MouseEvent::None, 0, 0}; }

    // Looks at the queue without taking anything out, so within one test the count adds up over
    // successive clicks.
    static int clearSelectionCount() {
        int n = 0;
        for (int code : eventQueue.getCodes())
            n += code == EventCode::clearSelection ? 1 : 0;
        return n;
    }

    // Members are initialised before the constructor's body and before the test runs, so this
    // holds the untouched defaults.
    DefaultsSnapshot defaults;
    TileRecorder recorder;
    // The library window's visible area.
    Rectf window{0.0f, 0.0f, 300.0f, 200.0f};
    // Copied from the globals by the initialiser, which is why a test may set offset, zoom and
    // mouse time freely and not put them back.
    float savedOffsetX = timelineOffsetX;
    float savedZoom = timelineZoom;
    int savedTimeUnderMouse = timeUnderMouse;
    ImageBuffer images;
};

TEST_F(LibraryTileTest, EachTileMakesAnElementOfItsKindLikeTheDefault) {
    for (const TileKind& kind : tileKinds()) {
        SCOPED_TRACE(kind.name);
        std::shared_ptr<Thumbnail> tile = kind.make(&window);
        EXPECT_EQ(tile->getName(), kind.name);
        EXPECT_EQ(tile->getElementType(), kind.type);
        EXPECT_EQ(tile->getTileRect(), Rectf(0.0f, 0.0f, 80.0f, 80.0f));
        // Laid out in the constructor: the label sits under the tile.
        EXPECT_EQ(tile->getNameRect().y1, 80.0f);
        EXPECT_EQ(tile->getNameRect().y2, 100.0f);
        AbstractElementRef made = tile->createElement(images);
        ASSERT_TRUE(made);
        EXPECT_EQ(made->getType(), kind.type);
        // Equal in content but, by the next check, not the same object: a drop that handed out the
        // default itself would let edits on the timeline change the library.
        EXPECT_TRUE(made->isSameAs(*kind.defaults()));
        EXPECT_NE(made, kind.defaults());
        // Each drop gets an element of its own.
        EXPECT_NE(tile->createElement(images), made);
    }
}

// Goes through the chain from an edited default to update(), to the reported change, to the
// dropped element. An edit has to set a value that differs from the kind's default, or there is no
// change to report.
TEST_F(LibraryTileTest, TilesFollowTheirDefaultsInTheNextFrame) {
    struct Case {
        const char* what;
        size_t kindIndex;
        std::function<void()> edit;
        bool redraw; // whether the tile reports a changed look
        // Casts without checking, so the cast must fit the kind at kindIndex.
        std::function<void(const AbstractElement&)> check;
    };
    const std::vector<Case> cases = {
        {"solid colour", 0, [] { ZoSolidElement::getDefault()->setColor(Color(0.25f, 0.5f, 0.75f)); }, true,
         [](const AbstractElement& e) {
             EXPECT_EQ(static_cast<const ZoSolidElement&>(e).getColor(), Color(0.25f, 0.5f, 0.75f));
         }},
        {"gradient end", 1,
         [] {
             // The setter takes both colours, so the start colour is passed back as it was and
             // only the end changes.
             auto d = ZoGradientElement::getDefault();
             d->setColors(d->getColorStart(), Color(1.0f, 0.0f, 0.5f));
         },
         true,
         [](const AbstractElement& e) {
             EXPECT_EQ(static_cast<const ZoGradientElement&>(e).getColorEnd(), Color(1.0f, 0.0f, 0.5f));
         }},
        {"flash period", 2,
         [] {
             auto d = ZoFlashElement::getDefault();
             d->setParameters(d->getColorA(), d->getColorB(), 30, 777);
         },
         true,
         [](const AbstractElement& e) {
             EXPECT_EQ(static_cast<const ZoFlashElement&>(e).getPeriod(), 777);
             EXPECT_EQ(static_cast<const ZoFlashElement&>(e).getDuty(), 30);
         }},
        // The rainbow drop is a clone of the default, whatever the tile holds.
        {"rainbow period", 3, [] { ZoRainbowElement::getDefault()->setPeriod(4321); }, true,
         [](const AbstractElement& e) { EXPECT_EQ(static_cast<const ZoRainbowElement&>(e).getPeriod(), 4321); }},
        {"dots spacing", 4, [] { ZoDotsElement::getDefault()->setSpacing(3.0); }, true,
         [](const AbstractElement& e) { EXPECT_EQ(e.getSpacing(), 3.0); }},
        {"pulse colour", 5, [] { ZoPulseElement::getDefault()->setColor(Color(0.0f, 1.0f, 0.0f)); }, true,
         [](const AbstractElement& e) {
             EXPECT_EQ(static_cast<const ZoPulseElement&>(e).getColor(), Color(0.0f, 1.0f, 0.0f));
         }},
        // The crossfade face does not show its limit: no redraw.
        {"crossfade limit", 6, [] { CrossfadeElement::getDefault()->setHardLimit(1200.0); }, false,
         [](const AbstractElement& e) {
             EXPECT_EQ(static_cast<const CrossfadeElement&>(e).getHardLimit(), 1200.0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Undoes the edit of the case before, so that the tile starts from the original defaults.
        defaults.restore();
        std::shared_ptr<Thumbnail> tile = tileKinds()[c.kindIndex].make(&window);
        // One frame with nothing edited comes first: the tile must not mistake its own starting
        // values for a change.
        tile->update();
        EXPECT_FALSE(tile->consumeChanged()) << "unchanged defaults need no redraw";
        c.edit();
        tile->update();
        // Reading the flag also clears it, which the second read below shows.
        EXPECT_EQ(tile->consumeChanged(), c.redraw);
        EXPECT_FALSE(tile->consumeChanged());
        // A further frame compares against the values already taken over, so the same edit is not
        // reported twice.
        tile->update();
        EXPECT_FALSE(tile->consumeChanged()) << "one redraw per change";
        // Checked for the crossfade too: its tile reports no change, yet the drop must carry the
        // new limit.
        AbstractElementRef made = tile->createElement(images);
        c.check(*made);
        EXPECT_TRUE(made->isSameAs(*tileKinds()[c.kindIndex].defaults()));
    }
}

// The tile keeps a whole number, cut towards zero: -2.9 becomes -2, where rounding down would give
// -3, and 4.8 becomes 4.
TEST_F(LibraryTileTest, DotsTileTruncatesTheSpacing) {
    ZoDotsElement::getDefault()->setSpacing(-2.9);
    ZoDotsThumbnail tile(&window);
    EXPECT_EQ(tile.getSpacing(), -2);
    ZoDotsElement::getDefault()->setSpacing(4.8);
    // The constructor read the first value by itself; a tile that already exists needs a frame to
    // see the second.
    tile.update();
    EXPECT_EQ(tile.getSpacing(), 4);
    // The drop uses the tile's whole number and not the default's 4.8. The other tests therefore
    // compare drops with a whole spacing such as 3.0.
    EXPECT_EQ(tile.createElement(images)->getSpacing(), 4.0);
}

// The alpha grows by 0.05 per frame while the tile is held and stops after 14 frames at about 0.7.
TEST_F(LibraryTileTest, HighlightRisesWhileHeldAndDropsAfterRelease) {
    ZoSolidThumbnail tile(&window);
    tile.setPosition({10.0f, 10.0f});
    MouseEvent down = press(20, 20);
    tile.mouseDown(down);
    ASSERT_TRUE(tile.isPressed());
    std::vector<float> alphas;
    for (int i = 0; i < 16; ++i) {
        tile.update();
        alphas.push_back(tile.getHighlightAlpha());
    }
    // Compared with a tolerance because the steps are summed in floats.
    for (int i = 0; i < 14; ++i)
        EXPECT_NEAR(alphas[size_t(i)], 0.05 * (i + 1), 1e-6) << "frame " << i + 1;
    // Exact on purpose: once at the top the value is left alone, with no further adding or
    // trembling around the limit.
    EXPECT_EQ(alphas[14], alphas[13]);
    EXPECT_EQ(alphas[15], alphas[13]);
    // Far from the tile, so the release only ends the press and does not count as a click.
    MouseEvent up = release(500, 500);
    tile.mouseUp(up);
    EXPECT_EQ(tile.getHighlightAlpha(), alphas[15]) << "drops in the next frame";
    // The release itself leaves the alpha as it was; the next frame sets it to zero in one step,
    // without fading.
    tile.update();
    EXPECT_EQ(tile.getHighlightAlpha(), 0.0f);
}

TEST_F(LibraryTileTest, PressesCountOnlyOnTheVisiblePartWithTheLeftButton) {
    struct Case {
        const char* what;
        glm::vec2 position;
        MouseEvent event;
        bool handled;
        // Depends on the position alone: a right button or a handled event still counts as over
        // the tile, though neither presses it.
        bool over; // isMouseOver
        bool pressed;
    };
    // At (10, 10) the tile covers 10 to 90 both ways, edges included, so 90 hits and 91 misses. At
    // y = 150 it would reach 230, but the window ends at 200: a press at 190 counts and one at 210
    // does not.
    const std::vector<Case> cases = {
        {"on the tile", {10.0f, 10.0f}, press(50, 50), false, true, true},
        {"on its edge", {10.0f, 10.0f}, press(90, 90), false, true, true},
        {"beside it", {10.0f, 10.0f}, press(91, 50), false, false, false},
        {"right button", {10.0f, 10.0f}, press(50, 50, MouseEvent::Right), false, true, false},
        {"already handled", {10.0f, 10.0f}, press(50, 50), true, true, false},
        // The tile reaches below the window's bottom edge at 200.
        {"visible part of a cut tile", {10.0f, 150.0f}, press(50, 190), false, true, true},
        {"hidden part of a cut tile", {10.0f, 150.0f}, press(50, 210), false, false, false},
        // Scrolled wholly out of the window, label and all.
        {"tile out of view", {10.0f, 260.0f}, press(50, 270), false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new tile per case, so that a press cannot carry over into the next one.
        ZoGradientThumbnail tile(&window);
        tile.setPosition(c.position);
        MouseEvent event = c.event;
        event.setHandled(c.handled);
        EXPECT_EQ(tile.isMouseOver(event), c.over);
        tile.mouseDown(event);
        EXPECT_EQ(tile.isPressed(), c.pressed);
        // Compared with the value put in, which covers both directions: the flag is neither set
        // nor cleared.
        EXPECT_EQ(event.isHandled(), c.handled) << "a tile never marks an event handled";
        if (c.pressed) {
            // The drag position starts at the press, so a ghost has a place before the first drag
            // event arrives.
            EXPECT_EQ(tile.getDragPosition(), glm::vec2(event.getPos()));
        }
    }
}

// The tile covers x 100 to 180 and y 20 to 100. A release inside it queues one clearSelection and
// calls showOptionsAction with the kind; the counts below add up from step to step.
TEST_F(LibraryTileTest, ReleaseOnTheTileShowsTheKindsOptions) {
    ZoPulseThumbnail tile(&window);
    tile.setPosition({100.0f, 20.0f});

    // Press and release on the tile: a click.
    MouseEvent down = press(120, 40);
    tile.mouseDown(down);
    MouseEvent up = release(130, 50);
    tile.mouseUp(up);
    EXPECT_FALSE(tile.isPressed());
    EXPECT_EQ(clearSelectionCount(), 1);
    EXPECT_EQ(shownPanels, (std::vector<ElementType>{pulseElement}));
    EXPECT_FALSE(up.isHandled());

    // Released elsewhere: only the press ends.
    tile.mouseDown(down);
    // x = 20 is left of the tile's edge at 100.
    MouseEvent away = release(20, 40);
    tile.mouseUp(away);
    EXPECT_FALSE(tile.isPressed());
    // Still the one from the first click.
    EXPECT_EQ(clearSelectionCount(), 1);
    EXPECT_EQ(shownPanels.size(), 1u);

    // A release on the tile counts though the press began elsewhere.
    MouseEvent pressAway = press(20, 40);
    tile.mouseDown(pressAway);
    EXPECT_FALSE(tile.isPressed());
    MouseEvent upOnTile = release(150, 60);
    tile.mouseUp(upOnTile);
    EXPECT_EQ(clearSelectionCount(), 2);
    EXPECT_EQ(shownPanels, (std::vector<ElementType>{pulseElement, pulseElement}));

    // An event another receiver took is left alone.
    tile.mouseDown(down);
    MouseEvent taken = release(130, 50);
    taken.setHandled();
    tile.mouseUp(taken);
    // Ignoring a handled release includes not ending the press, so the tile stays held.
    EXPECT_TRUE(tile.isPressed());
    EXPECT_EQ(shownPanels.size(), 2u);
}

// The ghost takes its x from the time under the mouse and its y from the drag position, so it sits
// where the element would start and not at the pointer's own x.
TEST_F(LibraryTileTest, GhostFollowsTheDragOverTheTimeline) {
    timelineZoom = 0.1f;
    timelineOffsetX = 200.0f;
    timeUnderMouse = 1234;
    ZoSolidElement::getDefault()->setColor(Color(1.0f, 0.5f, 0.0f));
    ZoSolidThumbnail tile(&window);
    tile.setPosition({10.0f, 10.0f});

    // Not pressed: no ghost, and drags do not move it.
    MouseEvent dragAway = drag(400, 300);
    tile.mouseDrag(dragAway);
    tile.drawDragged();
    EXPECT_TRUE(recorder.calls.empty());

    MouseEvent down = press(30, 30);
    tile.mouseDown(down);
    // Three frames of 0.05 give the alpha of 0.15 expected at the end.
    for (int i = 0; i < 3; ++i)
        tile.update();
    // The x of 640 must not appear in the ghost's rectangle; only the y of 355 does.
    MouseEvent moved = drag(640, 355);
    tile.mouseDrag(moved);
    EXPECT_EQ(tile.getDragPosition(), glm::vec2(640.0f, 355.0f));
    tile.drawDragged();
    ASSERT_EQ(recorder.calls.size(), 1u);
    const TileRecorder::Call& ghost = recorder.calls[0];
    EXPECT_EQ(ghost.kind, "rect");
    // x of the whole millisecond under the mouse: 200 + 1234 * 0.1.
    EXPECT_NEAR(ghost.rect.x1, 323.4f, 1e-3f);
    // The ghost keeps the tile's size: 323.4 + 80 across, and 355 + 80 = 435 down.
    EXPECT_NEAR(ghost.rect.x2, 403.4f, 1e-3f);
    EXPECT_EQ(ghost.rect.y1, 355.0f);
    EXPECT_EQ(ghost.rect.y2, 435.0f);
    // The cast drops the alpha, which is checked by itself because it follows the highlight.
    EXPECT_EQ(glm::vec3(ghost.colour), Color(1.0f, 0.5f, 0.0f));
    EXPECT_FLOAT_EQ(ghost.colour.a, tile.getHighlightAlpha());
    EXPECT_NEAR(ghost.colour.a, 0.15f, 1e-6f);
}

TEST_F(LibraryTileTest, FacesAndGhostsDrawTheKindsLook) {
    // The area expected for the pulse tile is worked out from its texture's width, so it follows a
    // change of that texture.
    const int pulseWidth = ZoPulseElement::getDefault()->getTextureSize().x;
    struct Case {
        size_t kindIndex;
        std::string kind;
        bool hasArea;
        Area area;
    };
    const std::vector<Case> cases = {
        {0, "rect", false, {}},
        {1, "gradient", false, {}},
        {2, "texture", true, Area(0, 0, 200, 200)},
        {3, "texture", false, {}},
        {4, "texture", true, Area(0, 0, 33, 200)},
        {5, "texture", true, Area(0, 0, 3 * pulseWidth + 2, 200)},
        {6, "texture", false, {}},
    };
    // These put the ghost's left edge at 100 + 500 * 0.1 = 150.
    timelineZoom = 0.1f;
    timelineOffsetX = 100.0f;
    timeUnderMouse = 500;
    for (const Case& c : cases) {
        const TileKind& kind = tileKinds()[c.kindIndex];
        SCOPED_TRACE(kind.name);
        std::shared_ptr<Thumbnail> tile = kind.make(&window);
        tile->setPosition({40.0f, 20.0f});
        recorder.calls.clear();
        tile->draw();
        // Exactly two calls, the face first and the label after it.
        ASSERT_EQ(recorder.calls.size(), 2u);
        // Refers into the recorder's list, so it must not be read once the list is cleared further
        // down.
        const TileRecorder::Call& face = recorder.calls[0];
        EXPECT_EQ(face.kind, c.kind);
        EXPECT_EQ(face.rect, Rectf(40.0f, 20.0f, 120.0f, 100.0f));
        EXPECT_EQ(face.hasArea, c.hasArea);
        if (c.hasArea) {
            EXPECT_EQ(face.area, c.area);
        }
        // A face is drawn opaque; only the ghost takes the highlight's alpha.
        EXPECT_EQ(face.colour.a, 1.0f);
        EXPECT_EQ(recorder.calls[1].kind, "text");
        // The label's own text and not the name, as the two differ where the name was shortened.
        EXPECT_EQ(recorder.calls[1].text, tile->getNameLabel().getText());
        // 115 is 15 below the face's bottom edge at 100, within the label's strip from 100 to 120.
        EXPECT_EQ(recorder.calls[1].offset, glm::vec2(40.0f, 115.0f));

        // The ghost has the face's look, at the drop position.
        MouseEvent down = press(50, 30);
        // No drag follows, so the ghost's y is that of the press: 30, and 30 + 80 = 110 at the
        // bottom.
        tile->mouseDown(down);
        tile->update();
        recorder.calls.clear();
        tile->drawDragged();
        ASSERT_EQ(recorder.calls.size(), 1u);
        EXPECT_EQ(recorder.calls[0].kind, c.kind);
        EXPECT_EQ(recorder.calls[0].rect, Rectf(150.0f, 30.0f, 230.0f, 110.0f));
        EXPECT_EQ(recorder.calls[0].hasArea, c.hasArea);

        // Scrolled out of the library window: nothing.
        tile->setPosition({40.0f, 400.0f});
        recorder.calls.clear();
        tile->draw();
        EXPECT_TRUE(recorder.calls.empty());
    }
}

TEST_F(LibraryTileTest, ShortenedNamesShowTheFullNameAsTooltip) {
    // 10 points per character: "Dots" fits in 80 with room for "...", "Crossfade" does not.
    ZoDotsThumbnail dots(&window);
    dots.setPosition({0.0f, 0.0f});
    EXPECT_EQ(dots.getNameLabel().getText(), "Dots");
    // Within the label's strip, from y 80 to 100; there is no tooltip because the label already
    // shows the whole name.
    MouseEvent overDots = move(10, 90);
    dots.mouseMove(overDots);
    EXPECT_EQ(Cursor::getTooltipText(), "");

    CrossfadeThumbnail crossfade(&window);
    crossfade.setPosition({250.0f, 0.0f});
    // "Dots" needs 40 + 30 = 70. "Crossfade" needs 90, so it is cut to the longest start that fits
    // with the dots: 50 + 30 = 80, exactly the tile's width.
    EXPECT_EQ(crossfade.getNameLabel().getText(), "Cross...");
    // Relative to the tile: the position set above, x = 250, is not in it.
    EXPECT_EQ(crossfade.getNameRect(), Rectf(0.0f, 80.0f, 80.0f, 100.0f));
    MouseEvent beside = move(240, 90);
    crossfade.mouseMove(beside);
    EXPECT_EQ(Cursor::getTooltipText(), "");
    // The label reaches past the window's right edge at 300: the area is clipped to it.
    MouseEvent overLabel = move(300, 100);
    crossfade.mouseMove(overLabel);
    EXPECT_EQ(Cursor::getTooltipText(), "Crossfade");
    // In the window's coordinates, unlike the name's rectangle: 250 + 80 would be 330 and is cut
    // to 300. The mouse at (300, 100) was on the very corner, so the edges belong to the area.
    EXPECT_EQ(Cursor::getTooltipArea(), Rectf(250.0f, 80.0f, 300.0f, 100.0f));
}

TEST_F(LibraryTileTest, NonAsciiNamesAreReplacedInTheLabelAndTheTooltip) {
    // Derived to reach the name and the label, which the tile gives no setter for. Emptying the
    // label's text drops the layout the constructor made from the original name.
    class NamedTile : public ZoSolidThumbnail {
    public:
        NamedTile(Rectf* w, const std::string& n) : ZoSolidThumbnail(w) {
            name = n;
            nameLabel.setText("");
        }
    };
    // The two escaped bytes are one character in UTF-8, so one "?" is expected and not two.
    NamedTile tile(&window, "R\xC3\xBC");
    // Must come before the mouse move, since it is the draw that lays out the label again.
    tile.draw();
    // Laid out on the first draw after its text was emptied.
    EXPECT_EQ(tile.getNameLabel().getText(), "R?");
    MouseEvent overLabel = move(5, 85);
    // Nothing was cut off here, yet the tooltip appears, with the same replacement as the label.
    tile.mouseMove(overLabel);
    EXPECT_EQ(Cursor::getTooltipText(), "R?"); // one "?" per character, as the label
}

// Without the fixture, so no recorder is set and the defaults are neither saved nor changed.
TEST(LibraryTileGlTest, CrossfadeTileLoadsItsPicture) {
    // Declared before the tile for two reasons: the constructor loads the picture and needs a
    // current context, and locals are destroyed in reverse order, so the context outlives the
    // tile's texture.
    lwtest::GlTestContext context;
    Rectf window(0.0f, 0.0f, 100.0f, 100.0f);
    CrossfadeThumbnail tile(&window);
    // An assertion and not an expectation, because the lines below dereference the picture.
    ASSERT_TRUE(tile.getPicture());
    EXPECT_GT(tile.getPicture()->getWidth(), 0);
    EXPECT_GT(tile.getPicture()->getHeight(), 0);
}

} // namespace
