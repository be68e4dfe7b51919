// Faces of buttons, toggles and small controls. Unless a note says otherwise they are
// white on transparent, because the widgets tint them with their state colours.
#include "Motifs.h"
#include "Picture.h"

namespace pictures {

using namespace motifs;

namespace {

const Color kMarkMagenta{1, 0, 0.8f, 1};    // the loop range colour of the time ruler
const Color kAccordionGrey = Color::grey(0.75f); // accordion arrows are drawn untinted

void close(Canvas& c) {
    c.fill(Shape::line({3.5f, 3.5f}, {12.5f, 12.5f}, 2) | Shape::line({12.5f, 3.5f}, {3.5f, 12.5f}, 2), kWhite);
}

// Play, pause and stop sit in 20-point buttons, some without inset, so they carry their own margin.
void play(Canvas& c) { c.fill(Shape::polygon({{7.5f, 5.5f}, {15, 10}, {7.5f, 14.5f}}).grown(0.7f), kWhite); }

void pause(Canvas& c) {
    c.fill(Shape::roundRect({6, 5, 8.8f, 15}, 0.6f) | Shape::roundRect({11.2f, 5, 14, 15}, 0.6f), kWhite);
}

void stop(Canvas& c) { c.fill(Shape::roundRect({5.5f, 5.5f, 14.5f, 14.5f}, 1), kWhite); }

Shape undoArrow() {
    return Shape::line({4.5f, 5.5f}, {9.5f, 5.5f}, 1.8f) | Shape::arc({9.5f, 9.25f}, 3.75f, 270, 450, 1.8f) |
           Shape::line({9.5f, 13}, {5, 13}, 1.8f) | arrowHead({1.2f, 5.5f}, {-1, 0}, 4, 3.2f);
}

void undo(Canvas& c) { c.fill(undoArrow(), kWhite); }
void redo(Canvas& c) { c.fill(undoArrow().mirroredX(8), kWhite); }
void minus(Canvas& c) { c.fill(Shape::line({3, 8}, {13, 8}, 2), kWhite); }
void plus(Canvas& c) { c.fill(Shape::line({3, 8}, {13, 8}, 2) | Shape::line({8, 3}, {8, 13}, 2), kWhite); }

// The timeline's music row shows this big button while no music is loaded.
void loadMusic(Canvas& c) {
    Shape note = Shape::ellipse({12.5f, 20}, 3.4f, 2.6f) | Shape::line({15.2f, 20}, {15.2f, 8}, 1.6f) |
                 Shape::polyline({{15.2f, 8}, {19.5f, 10}, {19.5f, 13}}, 1.6f);
    c.fill(Shape::ring({15.5f, 15}, 13.5f, 1.6f) | note, kWhite);
}

void swapColumns(Canvas& c) {
    c.fill(arrow({2.5f, 5}, {14, 5}, 1.6f, 4, 3) | arrow({13.5f, 11}, {2, 11}, 1.6f, 4, 3), kWhite);
}

void reset(Canvas& c) {
    // The head continues the arc clockwise from its open end.
    Vec2 end = arcPoints({8, 8.5f}, 5, 5, 215, 215, 1)[0];
    Vec2 along{0.574f, -0.819f};
    c.fill(Shape::arc({8, 8.5f}, 5, -50, 215, 1.8f) | arrowHead(end + along * 3, along, 4.2f, 3), kWhite);
}

void update(Canvas& c) {
    c.fill(Shape::ring({9, 9}, 7, 1.5f) | arrow({9, 13.2f}, {9, 4.4f}, 1.8f, 4, 3.2f), kWhite);
}

void filter(Canvas& c) {
    c.fill(Shape::polygon({{2, 3}, {14, 3}, {9.5f, 8.5f}, {9.5f, 13.5f}, {6.5f, 12}, {6.5f, 8.5f}}).grown(0.3f), kWhite);
}

// Points left; the step buttons mirror it for the increment direction.
void stepTriangle(Canvas& c) { c.fill(Shape::polygon({{1.8f, 8}, {12.6f, 1.8f}, {12.6f, 14.2f}}).grown(0.6f), kWhite); }

void checkedOn(Canvas& c) {
    c.fill(Shape::roundRect({1, 1, 11, 11}, 1.5f).outline(1.2f) | tick({2.5f, 2.5f, 9.5f, 9.5f}, 1.6f), kWhite);
}

void checkedOff(Canvas& c) { c.fill(Shape::roundRect({1, 1, 11, 11}, 1.5f).outline(1.2f), kWhite); }

void checkboxTick(Canvas& c) { c.fill(tick({1.5f, 1.5f, 12.5f, 12.5f}, 2), kWhite); }

// Shown while a section is closed: clicking opens it.
void accordionOpen(Canvas& c) { c.fill(Shape::polygon({{4, 2.5f}, {9.5f, 6}, {4, 9.5f}}).grown(0.4f), kAccordionGrey); }
// Shown while a section is open.
void accordionClose(Canvas& c) { c.fill(Shape::polygon({{2.5f, 4}, {9.5f, 4}, {6, 9.5f}}).grown(0.4f), kAccordionGrey); }

// Loop mark handles, drawn untinted on the ruler: the start handle hangs right of its mark,
// the end handle left of its mark, both resting on the magenta loop band.
void startHandle(Canvas& c) { c.fill(Shape::polygon({{0, 0}, {0, 10}, {10, 10}}), kMarkMagenta); }
void endHandle(Canvas& c) { c.fill(Shape::polygon({{10, 0}, {10, 10}, {0, 10}}), kMarkMagenta); }

// The slider switch: the track is tinted, the off knob is tinted at half alpha,
// the on knob is drawn as it is.
void switchTrack(Canvas& c) { c.fill(Shape::roundRect({0, 0, 40, 18}, 9), kWhite); }
void switchOff(Canvas& c) { c.fill(Shape::circle({9, 9}, 6.5f), kWhite); }
void switchOn(Canvas& c) {
    c.fill(Shape::circle({31, 9.6f}, 6.8f), Color::grey(0, 0.25f), 1.5f);
    c.fill(Shape::circle({31, 9}, 6.5f), kWhite);
}

} // namespace

std::vector<Picture> buttonPictures() {
    return {
        {"bClose.png", 32, 32, 2, close},
        {"bPlay.png", 40, 40, 2, play},
        {"bPause.png", 40, 40, 2, pause},
        {"bStop.png", 40, 40, 2, stop},
        {"bUndo.png", 32, 32, 2, undo},
        {"bRedo.png", 32, 32, 2, redo},
        {"bMinus.png", 32, 32, 2, minus},
        {"bPlus.png", 32, 32, 2, plus},
        {"bLoadMusic.png", 62, 60, 2, loadMusic},
        {"bSwapCols.png", 32, 32, 2, swapColumns},
        {"bReset.png", 32, 32, 2, reset},
        {"bUpdate.png", 36, 36, 2, update},
        {"bFilter.png", 32, 32, 2, filter},
        {"bTriangle.png", 28, 32, 2, stepTriangle},
        {"bCheckedOn.png", 24, 24, 2, checkedOn},
        {"bCheckedOff.png", 24, 24, 2, checkedOff},
        {"iconCheckbox.png", 28, 28, 2, checkboxTick},
        {"bAccordionOpen.png", 24, 24, 2, accordionOpen},
        {"bAccordionClose.png", 24, 24, 2, accordionClose},
        {"tri01.png", 20, 20, 2, endHandle},
        {"tri02.png", 20, 20, 2, startHandle},
        {"toggleSwitchBckg.png", 80, 36, 2, switchTrack},
        {"toggleSwitchOff.png", 80, 36, 2, switchOff},
        {"toggleSwitchOn.png", 80, 36, 2, switchOn},
    };
}

} // namespace pictures
