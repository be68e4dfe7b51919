#pragma once
// The ordered panels of one window, normally one of them shown, with one forwarding operation
// for each operation of Content. Operations taking an index ignore one outside the list.
#include <memory>
#include <vector>

#include "ui/Content.h"

namespace gm {

class ContentStack {
public:
    // Hides the others and shows the new one.
    void push(const ContentRef& content);
    // Shows the chosen panel unless it is shown already.
    void select(unsigned index);
    void hideAll();
    void showAll();
    void requestRedraw();
    // Visible or not: after the window's frame buffer was made anew.
    void requestRedrawAll();
    void update();
    void resize();
    void draw();
    void drawAt(unsigned index);
    void drawOverlay();
    // Asks every panel, even after one answered true, so that every flag read is cleared.
    bool newRender();
    // The same; partOnly tells whether every change lies inside part (their bounds).
    bool newRender(Rectf& part, bool& partOnly);
    bool newRenderAt(unsigned index);
    void mouseMove(MouseEvent& e);
    void mouseDrag(MouseEvent& e);
    void mouseDown(MouseEvent& e);
    void mouseUp(MouseEvent& e);
    void mouseWheel(MouseEvent& e);
    void mouseDoubleClick(MouseEvent& e);
    void keyDown(KeyEvent& e);
    void keyUp(KeyEvent& e);

    size_t size() const { return contents.size(); }
    ContentRef at(unsigned index) const;
    ContentRef back() const;

private:
    std::vector<ContentRef> contents;
};

} // namespace gm
