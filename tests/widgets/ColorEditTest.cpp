/*
 * Exercises the colour editor as a whole: wheel, number fields, history column and favourites row
 * all work on one colour that the caller owns. The fixture resets the two global lists, builds an
 * editor on its own colour and offers helpers that click, move, type and choose menu rows as a
 * user would. A change made in one part reaches the others with update(), which is why many steps
 * call it before they read a part. Moving out of the editor records the colour in the history, so
 * the order of moves matters.
 */
#include <memory>
#include <string>

#include "../dialogs/TestAppWindow.h"
#include "WidgetTestSupport.h"
#include "core/ColourUtils.h"
#include "core/Draw.h"
#include "model/ColorHistory.h"
#include "model/ColorRecord.h"
#include "model/FavoriteColors.h"
#include "platform/KeyCodes.h"
#include "widgets/ColorEdit.h"
#include "widgets/ColorHistoryComponent.h"
#include "widgets/ColorWheel.h"
#include "widgets/FavoriteColorsComponent.h"
#include "widgets/Menu.h"
#include "widgets/MenuItem.h"
#include "widgets/TextArrayColor.h"

using namespace gm;
using namespace lwtest;
namespace Key = platform::Key;

namespace {

// An option-panel editor at the window's top left: wheel 175, history column at x 185 to 200,
// favourites at y 185 to 200, fields at y 216 to 232.
class ColorEditTest : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        *ColorHistory::getInstance() = ColorHistory();
        *FavoriteColors::getInstance() = FavoriteColors();
        // The editor receives a pointer to the fixture's colour. Tests may set the colour directly
        // and the editor picks it up, and the editor's own changes show in it at once.
        edit = std::make_unique<ColorEdit>(parent, clip, glm::vec2(0.0f), &colour, ColorEdit::Format());
    }
    // The open menu is reached through a static function, so one left open would take the events
    // of the next test.
    void TearDown() override {
        Menu::closeOpenMenu();
        WidgetTest::TearDown();
    }
    // A frame of the panel: the open menu first, then the editor.
    void click(int x, int y, unsigned button = platform::MouseEvent::Left) {
        // One event object goes to both, so a press the menu takes reaches the editor already
        // marked as handled and does not act on the cell beneath.
        gm::MouseEvent down = mouseAt(x, y, button);
        if (auto open = Menu::getOpenMenu()) open->mouseDown(down);
        edit->mouseDown(down);
        gm::MouseEvent up({x, y}, button, 0, 0);
        // The open menu is asked for again, as the press may have opened or closed one.
        if (auto open = Menu::getOpenMenu()) open->mouseUp(up);
        edit->mouseUp(up);
        edit->update();
    }
    void move(int x, int y) {
        gm::MouseEvent e = mouseAt(x, y);
        if (auto open = Menu::getOpenMenu()) open->mouseMove(e);
        edit->mouseMove(e);
    }
    void enter(TextArrayColor& field, const std::string& text) {
        field.focus();
        // A single Backspace has to empty the field. That holds for the green field of the
        // starting red, which shows just "0".
        key(*edit, gm::KeyEvent(Key::Backspace, 0, 0));
        for (char c : text)
            key(*edit, typed(uint32_t(static_cast<unsigned char>(c))));
        // Return hands the typed text over to the colour, and update() then lets the other parts
        // follow.
        key(*edit, gm::KeyEvent(Key::Return, 0, 0));
        edit->update();
    }
    void chooseMenuRow(const std::string& label) {
        auto menu = Menu::getOpenMenu();
        // A failed assertion in a helper returns from the helper alone; the calling test goes on
        // and fails at its own checks.
        ASSERT_NE(menu, nullptr);
        for (const auto& row : menu->getItems())
            if (row->label.getText() == label) {
                const Rectf r = row->rect;
                const int x = int((r.x1 + r.x2) / 2), y = int((r.y1 + r.y2) / 2);
                // The pointer goes to the middle of the row first, so the row is hovered before
                // the click. Returning right afterwards matters too, because the click may close
                // the menu whose rows the loop walks over.
                move(x, y);
                click(x, y);
                return;
            }
        FAIL() << "no row " << label;
    }
    // The 175 px column has 12 cells of about 14.58 px, and adding 7 lands near the middle: cell 9
    // gives 131.25 + 7, so y 138.
    static glm::ivec2 historyCell(int i) { return {192, int(i * 175.0f / 12.0f + 7.0f)}; }
    // The 200 px row is divided into 13 cells of about 15.38 px: cell 2 gives 30.77 + 7, so x 37.
    static glm::ivec2 favoriteCell(int i) { return {int(i * 200.0f / 13.0f + 7.0f), 192}; }

    TestAppWindow window{800, 600};
    // Declared before the editor: members are destroyed in reverse order, so the colour outlives
    // the editor that points to it.
    Color colour{1.0f, 0.0f, 0.0f};
    std::unique_ptr<ColorEdit> edit;
};

} // namespace

TEST_F(ColorEditTest, LayoutOfBothForms) {
    // Wheel 175, a gap of 10, favourites 15, a gap of 16 and fields 16 add up to 232.
    EXPECT_FLOAT_EQ(edit->getHeight(), 232.0f);
    EXPECT_FLOAT_EQ(edit->getWheel().getWidth(), 175.0f);
    const Rectf history = edit->getHistoryRow()->getRect();
    EXPECT_EQ(history, Rectf(185, 0, 200, 175));
    EXPECT_NEAR(edit->getHistoryRow()->cellRect(1).y1, 14.583f, 1e-3);
    EXPECT_EQ(edit->getFavoritesRow()->getRect(), Rectf(0, 185, 200, 200));
    EXPECT_NEAR(edit->getFavoritesRow()->cellRect(1).x1, 15.385f, 1e-3);
    const Rectf blue = edit->getBlueField().getBoxScreenRect();
    EXPECT_EQ(blue, Rectf(170, 216, 200, 232));
    // Fields are placed from the right: each is 30 wide with 4 between them, so the right edges
    // step back by 34.
    EXPECT_FLOAT_EQ(edit->getGreenField().getBoxScreenRect().x2, 200 - 34.0f);
    EXPECT_FLOAT_EQ(edit->getRedField().getBoxScreenRect().x2, 200 - 68.0f);

    // Without the side column the wheel takes the full width of 175. The height loses the
    // favourites row and its gap, 232 - 25 = 207, and the fields now step by 40 + 3 = 43.
    ColorEdit live(parent, clip, {0, 0}, &colour,
                   ColorEdit::Format().setWidth(175).setShowHistory(false).setShowFavorites(false).setFields(40, 3, 2));
    EXPECT_FLOAT_EQ(live.getHeight(), 207.0f);
    EXPECT_FLOAT_EQ(live.getWheel().getWidth(), 175.0f);
    EXPECT_EQ(live.getHistoryRow(), nullptr);
    EXPECT_FLOAT_EQ(live.getBlueField().getBoxScreenRect().x2, 175.0f);
    EXPECT_FLOAT_EQ(live.getGreenField().getBoxScreenRect().x2, 175.0f - 43.0f);
    EXPECT_FLOAT_EQ(live.getRedField().getBoxScreenRect().x2, 175.0f - 86.0f);
}

TEST_F(ColorEditTest, FieldsWheelHistoryAndFavouritesShareTheColour) {
    // Field -> colour -> wheel.
    enter(edit->getGreenField(), "255");
    EXPECT_EQ(colour, Color(1, 1, 0));
    edit->update();
    EXPECT_EQ(edit->getWheel().getCurrentColor(), Color(1, 1, 0));
    // Wheel -> colour -> fields: straight below the wheel's centre is hue 0.25.
    click(87, 87 + 80);
    edit->update();
    const glm::vec3 hsv = edit->getWheel().getHsv();
    EXPECT_NEAR(hsv.x, 0.25f, 0.01f);
    // The expected colour is worked out from the wheel's own hue, saturation and value, so the
    // test does not depend on the exact pixel hit.
    const Color picked = utils::hsvToRgbSmooth(hsv.x, hsv.y, hsv.z);
    EXPECT_EQ(colour, picked);
    // The field shows the channel rounded to the nearest whole number: 0.5 gives 127.5 + 0.5, so
    // "128".
    EXPECT_EQ(edit->getRedField().getText(), std::to_string(int(picked.r * 255.0f + 0.5f)));
    // Leaving the editor records the colour in front of the history.
    move(100, 100);
    // Going from inside to outside is what triggers the recording; the first move alone would not.
    // The length stays at 12, so a new colour in front pushes another one out.
    move(300, 100);
    auto history = ColorHistory::getInstance();
    EXPECT_EQ(history->colors.front(), picked);
    EXPECT_EQ(history->colors.size(), 12u);
    // Picking a history colour makes it the edited one and moves it to the front.
    const glm::ivec2 blueCell = historyCell(9); // (0, 0, 1) sits tenth now
    ASSERT_EQ(history->colors[9], Color(0, 0, 1));
    click(blueCell.x, blueCell.y);
    EXPECT_EQ(colour, Color(0, 0, 1));
    EXPECT_EQ(history->colors.front(), Color(0, 0, 1));
    EXPECT_EQ(history->colors.size(), 12u);
    edit->update();
    EXPECT_EQ(edit->getBlueField().getText(), "255");
    // "+" adds the edited colour once; a favourite sets it.
    const glm::ivec2 plus = favoriteCell(2);
    click(plus.x, plus.y);
    // After the first click the "+" is in cell 3, which spans about x 46 to 61, and 37 + 16 = 53
    // hits it. A colour already in the list is not added again.
    click(plus.x + 16, plus.y); // the "+" moved on: it adds blue again, which is no change
    auto favorites = FavoriteColors::getInstance();
    ASSERT_EQ(favorites->colors.size(), 3u);
    EXPECT_EQ(favorites->colors[2], Color(0, 0, 1));
    const glm::ivec2 white = favoriteCell(0);
    click(white.x, white.y);
    EXPECT_EQ(colour, Color(1, 1, 1));
    edit->update();
    EXPECT_EQ(edit->getWheel().getCurrentColor(), Color(1, 1, 1));
}

TEST_F(ColorEditTest, LeavingRecordsOnlyAChangedColour) {
    auto history = ColorHistory::getInstance();
    // Black is the front entry of a fresh history, so leaving with it must change nothing.
    colour = Color(0, 0, 0);
    move(100, 100);
    move(300, 100);
    EXPECT_EQ(history->colors, ColorHistory().colors) << "black was recorded last already";
    colour = Color(0.25f, 0.5f, 0.75f);
    move(100, 100);
    move(300, 100);
    EXPECT_EQ(history->colors.front(), colour);
    // A copy, not a reference, so it can show that the next two passes leave the list as it is.
    const auto before = history->colors;
    move(100, 100);
    move(300, 100);
    EXPECT_EQ(history->colors, before) << "unchanged since it was recorded";

    ColorEdit noHistory(parent, clip, {0, 0}, &colour, ColorEdit::Format().setShowHistory(false));
    colour = Color(0.1f, 0.1f, 0.1f);
    // One move inside and one outside, the same path that records a colour in an editor with the
    // column.
    for (int x : {100, 300}) {
        gm::MouseEvent e = mouseAt(x, 100);
        noHistory.mouseMove(e);
    }
    EXPECT_EQ(history->colors, before) << "an editor without the column records nothing";
}

TEST_F(ColorEditTest, HistoryCellsIgnoreTakenEventsAndHiddenRows) {
    auto history = ColorHistory::getInstance();
    const auto before = history->colors;
    const glm::ivec2 cell = historyCell(4);
    gm::MouseEvent taken = handled(pressAt(cell.x, cell.y));
    edit->mouseDown(taken);
    EXPECT_EQ(colour, Color(1, 0, 0));
    EXPECT_EQ(history->colors, before);
    edit->getHistoryRow()->hide();
    gm::MouseEvent hiddenPress = pressAt(cell.x, cell.y);
    // Sent to the row directly, so the result shows the row's own refusal and not a filter in the
    // editor.
    edit->getHistoryRow()->mouseDown(hiddenPress);
    EXPECT_FALSE(hiddenPress.isHandled());
    EXPECT_EQ(colour, Color(1, 0, 0));
    edit->getHistoryRow()->show();
    gm::MouseEvent press = pressAt(cell.x, cell.y);
    edit->getHistoryRow()->mouseDown(press);
    EXPECT_TRUE(press.isHandled());
    // The fifth entry of a fresh history is green, so the same point that was ignored twice now
    // sets it.
    EXPECT_EQ(colour, Color(0, 1, 0));
}

TEST_F(ColorEditTest, FavouriteMenuUpdatesErasesAndResets) {
    auto favorites = FavoriteColors::getInstance();
    // Makes three favourites, white, black and blue, which moves the "+" to cell 3.
    favorites->addColor({0, 0, 1});
    const glm::ivec2 plus = favoriteCell(3);
    click(plus.x, plus.y, platform::MouseEvent::Right);
    EXPECT_FALSE(Menu::isAnyMenuOpen()) << "the \"+\" cell has no menu";

    const glm::ivec2 black = favoriteCell(1);
    click(black.x, black.y, platform::MouseEvent::Right);
    EXPECT_EQ(edit->getFavoritesRow()->getMenuIndex(), 1u);
    chooseMenuRow("Update");
    // The edited colour is still the starting red, and it replaces black in place, so the order of
    // the list is kept.
    EXPECT_EQ(favorites->colors[1], Color(1, 0, 0)) << "the favourite becomes the edited colour";
    EXPECT_EQ(colour, Color(1, 0, 0)) << "choosing a row leaves the colour alone";

    click(black.x, black.y, platform::MouseEvent::Right);
    chooseMenuRow("Erase");
    ASSERT_EQ(favorites->colors.size(), 2u);
    EXPECT_EQ(favorites->colors[0], Color(1, 1, 1));
    // Blue moves up from cell 2 to cell 1. The next right click at the same point therefore opens
    // the menu of blue, and Reset empties the whole list whichever cell it was opened on.
    EXPECT_EQ(favorites->colors[1], Color(0, 0, 1));

    click(black.x, black.y, platform::MouseEvent::Right);
    chooseMenuRow("Reset");
    EXPECT_TRUE(favorites->colors.empty());

    // The "+" now sits in the first cell.
    Screen screen(220, 240);
    auto frame = screen.frame([&] { edit->draw(); gm::Draw::flush(); });
    EXPECT_TRUE(pixelNear(frame, 2, 187, toRgba(ColorA(0.159f, 0.159f, 0.159f, 1.0f)), 2));
    // Cell 2 is background again, because an empty list leaves just the "+" in cell 0.
    EXPECT_TRUE(pixelNear(frame, 40, 192, {0, 0, 0, 255}));
    // Going to the menu rows left the editor, which recorded red.
    ASSERT_EQ(ColorHistory::getInstance()->colors.front(), Color(1, 0, 0));
    EXPECT_TRUE(pixelNear(frame, 192, 3, {255, 0, 0, 255})) << "history front: red";
    EXPECT_TRUE(pixelNear(frame, 192, 20, {0, 0, 0, 255})) << "then black";
    // With cells of 14.58 px, y 3, 20 and 170 fall into cells 0, 1 and 11.
    EXPECT_TRUE(pixelNear(frame, 192, 170, toRgba(ColorA(1, 0, 0.5f, 1)), 2)) << "the oldest last";
}

TEST_F(ColorEditTest, ListsFilledByTheEditorSurviveTheirJsonText) {
    // The trees the settings file and the project's "solution" object hold, written as text and
    // read back into fresh lists that the editor then shows.
    colour = Color(0.25f, 0.5f, 0.75f);
    move(100, 100);
    move(300, 100);
    const glm::ivec2 plus = favoriteCell(2);
    click(plus.x, plus.y);
    auto history = ColorHistory::getInstance();
    auto favorites = FavoriteColors::getInstance();
    // Both lists are copied here, as the loop below resets the originals before it reads them
    // back.
    const auto savedHistory = history->colors;
    const auto savedFavorites = favorites->colors;
    ASSERT_EQ(savedFavorites.size(), 3u);

    // Each holder gets the full round trip under a different root name, so reading must not depend
    // on that name.
    for (const char* holder : {"settings", "solution"}) {
        platform::JsonTree root = platform::JsonTree::makeObject(holder);
        root.addChild(history->toJson());
        root.addChild(favorites->toJson());
        const std::string text = root.serialize();
        *history = ColorHistory();
        *favorites = FavoriteColors();
        // The lists were just reset to their defaults, with two favourites, so a read that did
        // nothing would fail the count of three.
        const platform::JsonTree read = platform::JsonTree::parse(text);
        history->fromJson(read);
        favorites->fromJson(read);
        EXPECT_EQ(history->colors.size(), 12u) << holder;
        // Compared at 8 bits per channel, which allows for a small rounding loss on the way
        // through the text.
        for (size_t i = 0; i < 12; ++i)
            EXPECT_TRUE(utils::sameColor8Bit(history->colors[i], savedHistory[i])) << holder << " " << i;
        // Has to stop the test on a mismatch, since the loop below indexes three entries.
        ASSERT_EQ(favorites->colors.size(), 3u) << holder;
        for (size_t i = 0; i < 3; ++i)
            EXPECT_TRUE(utils::sameColor8Bit(favorites->colors[i], savedFavorites[i])) << holder << " " << i;
    }
    // The editor picks the read favourite as before.
    colour = Color(0, 0, 0);
    // The cell that held the "+" at the start now holds the third favourite.
    const glm::ivec2 third = favoriteCell(2);
    click(third.x, third.y);
    EXPECT_TRUE(utils::sameColor8Bit(colour, Color(0.25f, 0.5f, 0.75f)));
}
