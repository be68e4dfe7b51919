/*
 * Keeps the panels in the order they were pushed and sends each operation to all of them, leaving
 * it to a hidden panel to ignore what does not concern it. push and select hide every panel before
 * showing one, while showAll shows them together. The polling methods gather the panels' changes
 * into one answer for the window.
 */
#include "ui/ContentStack.h"

#include "core/GeometryUtils.h"

namespace gm {

void ContentStack::push(const ContentRef& content) {
    hideAll();
    contents.push_back(content);
    content->show();
    requestRedraw();
}

void ContentStack::select(unsigned index) {
    // A panel already shown is left alone, without another resize or redraw, and the others then
    // keep their state too.
    if (index >= contents.size() || contents[index]->isVisible()) return;
    hideAll();
    contents[index]->show();
    requestRedraw();
}

void ContentStack::hideAll() {
    for (const auto& c : contents) c->hide();
}

void ContentStack::showAll() {
    for (const auto& c : contents) c->show();
}

void ContentStack::requestRedraw() {
    for (const auto& c : contents)
        if (c->isVisible()) c->requestRedraw();
}

void ContentStack::requestRedrawAll() {
    for (const auto& c : contents) c->requestRedraw();
}

void ContentStack::update() {
    for (const auto& c : contents) c->update();
}

void ContentStack::resize() {
    // A hidden Content skips this and catches up in show, which resizes it.
    for (const auto& c : contents) c->resize();
}

void ContentStack::draw() {
    for (const auto& c : contents) c->draw();
}

void ContentStack::drawAt(unsigned index) {
    if (index < contents.size()) contents[index]->draw();
}

void ContentStack::drawOverlay() {
    for (const auto& c : contents) c->drawOverlay();
}

bool ContentStack::newRender() {
    bool any = false;
    // The call stands before the ||: the other way round, the first true would stop the later
    // panels from being asked.
    for (const auto& c : contents) any = c->newRender() || any;
    return any;
}

bool ContentStack::newRender(Rectf& part, bool& partOnly) {
    bool any = false;
    partOnly = true;
    for (const auto& c : contents) {
        if (!c->newRender()) continue;
        Rectf changed;
        // One change without a part spoils the partial answer for good, so part has a meaning only
        // when partOnly ends up true. Otherwise the first part is copied and later ones are joined
        // to it, as the initial part may hold anything.
        if (!c->changedPart(changed)) partOnly = false;
        else if (!any) part = changed;
        else part = utils::unionRect(part, changed);
        any = true;
    }
    // Without any change partOnly is still true from the start and is turned to false here.
    partOnly = any && partOnly;
    return any;
}

bool ContentStack::newRenderAt(unsigned index) {
    // The other panels' flags stay set for a later poll.
    return index < contents.size() && contents[index]->newRender();
}

#define LW_FORWARD(name, Event)                                                                                      \
    void ContentStack::name(Event& e) {                                                                              \
        for (const auto& c : contents) c->name(e);                                                                   \
    }
LW_FORWARD(mouseMove, MouseEvent)
LW_FORWARD(mouseDrag, MouseEvent)
LW_FORWARD(mouseDown, MouseEvent)
LW_FORWARD(mouseUp, MouseEvent)
LW_FORWARD(mouseWheel, MouseEvent)
LW_FORWARD(mouseDoubleClick, MouseEvent)
LW_FORWARD(keyDown, KeyEvent)
LW_FORWARD(keyUp, KeyEvent)
#undef LW_FORWARD

ContentRef ContentStack::at(unsigned index) const {
    // A null reference stands for an index outside the list, so the caller has to check it.
    return index < contents.size() ? contents[index] : ContentRef();
}

ContentRef ContentStack::back() const {
    return contents.empty() ? ContentRef() : contents.back();
}

} // namespace gm
