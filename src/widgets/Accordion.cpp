/*
 * Lays out and runs a collapsible section whose open flag decides both its height and whether the
 * content is drawn and receives input. Resizing derives the header, icon and content rects from
 * the section's own rect, and drawing and hit tests then use those rects. Header components stay
 * live while the section is closed, and one that handles a press keeps the header from toggling.
 * Toggling resizes first and calls onToggle afterwards, so the owner restacks with the new height.
 */
#include "widgets/Accordion.h"

#include "core/Draw.h"
#include "core/GeometryUtils.h"
#include "core/Palette.h"
#include "ui/PictureCache.h"

namespace gm {

namespace {

constexpr float headerHeight = 30.0f;

// All four edges count as inside.
bool within(const Rectf& r, const MouseEvent& e) {
    const float x = float(e.getX()), y = float(e.getY());
    return r.x1 <= x && x <= r.x2 && r.y1 <= y && y <= r.y2;
}

} // namespace

Accordion::Accordion(Rectf& parentRect, Rectf& clipRect, const glm::vec2& offset, const std::string& title,
                     Format format)
    : UiComponent(parentRect, clipRect, offset, format.align, format.verticalAlign), titleText(title) {
    // The title is given a pointer to the member titleText rather than to the constructor's
    // argument, which may not outlive the call.
    this->title = std::make_shared<SimpleText>(
        headerRect, clipRect, glm::vec2(22.0f, 0.0f), &titleText,
        SimpleText::Format(ColorA(1.0f, 1.0f, 1.0f, 1.0f), 0, 2, 0, -1, false, false, 13.0f));
    content = std::make_shared<Content>(contentLayoutRect, contentRect);
    content->setSize(float(format.width), 10.0f);
    content->setBackgroundColor(ColorA(0.0f, 0.0f, 0.0f, 0.0f));
    content->show();
    width = float(format.width);
    height = headerHeight + (open ? content->getHeight() : 0.0f);
    setSize({width, height});
    closeIcon = PictureCache::get("bAccordionClose.png");
    openIcon = PictureCache::get("bAccordionOpen.png");
}

// Pass notify as false to change the state without calling onToggle, for instance when the caller
// restacks the panel itself.
void Accordion::setOpen(bool open, bool notify) {
    this->open = open;
    resize();
    if (notify && onToggle) onToggle();
}

void Accordion::resize() {
    // The heights use the running height from before this resize restacks the content.
    const float contentHeight = open ? content->getHeight() : 0.0f;
    width = content->getWidth();
    height = headerHeight + contentHeight;
    setSize({width, height});
    // Has to follow setSize and precede the lines below, which all derive from rect. With the top
    // at 100 and 80 of open content, the header spans 100 to 130 and the content 130 to 210;
    // closed, the content rect has no height.
    updatePosition();
    headerRect = Rectf(rect.x1, rect.y1, rect.x2, rect.y1 + headerHeight);
    // A 12 by 12 icon, centred in the 30 high header with 9 above and below.
    iconRect = Rectf(rect.x1 + 5.0f, rect.y1 + 9.0f, rect.x1 + 17.0f, rect.y1 + 21.0f);
    contentRect = Rectf(headerRect.x1, headerRect.y2, headerRect.x2, headerRect.y2 + contentHeight);
    contentClipRect = utils::intersectRect(contentRect, *clipRect);
    content->restack();
    title->resize();
    for (const auto& component : headerComponents)
        component->resize();
    redraw = true;
}

void Accordion::update() {
    content->update();
    for (const auto& component : headerComponents)
        component->update();
}

void Accordion::draw() {
    if (headerHovered) Draw::rect(headerRect, ColorA(colGrey16, 1.0f));
    if (open) content->draw();
    Draw::texture(open ? closeIcon : openIcon, iconRect);
    title->draw();
    for (const auto& component : headerComponents)
        component->draw();
}

void Accordion::mouseMove(MouseEvent& e) {
    for (const auto& component : headerComponents)
        component->mouseMove(e);
    // A move already taken, by a header component or by something earlier, ends the header's hover
    // and does not reach the content.
    if (e.isHandled()) {
        headerHovered = false;
        return;
    }
    const bool over = within(headerRect, e);
    if (over != headerHovered) {
        headerHovered = over;
        redraw = true;
    }
    if (open) content->mouseMove(e);
}

void Accordion::mouseDown(MouseEvent& e) {
    if (e.isHandled()) return;
    if (open) content->mouseDown(e);
    if (!within(headerRect, e)) return;
    for (const auto& component : headerComponents)
        component->mouseDown(e);
    // Either the content or a header component may have taken the press by now; only an unhandled
    // one toggles the section.
    if (e.isHandled()) return;
    open = !open;
    resize();
    if (onToggle) onToggle();
    e.setHandled();
}

// Each generated handler passes its event to the header components first, open or closed, and to
// the content only while open. It does not check whether the event is already handled.
#define LW_ACCORDION_FORWARD(name, Event)                                                                            \
    void Accordion::name(Event& e) {                                                                                 \
        for (const auto& component : headerComponents)                                                               \
            component->name(e);                                                                                      \
        if (open) content->name(e);                                                                                  \
    }
LW_ACCORDION_FORWARD(mouseDrag, MouseEvent)
LW_ACCORDION_FORWARD(mouseUp, MouseEvent)
LW_ACCORDION_FORWARD(mouseWheel, MouseEvent)
LW_ACCORDION_FORWARD(mouseDoubleClick, MouseEvent)
LW_ACCORDION_FORWARD(keyDown, KeyEvent)
LW_ACCORDION_FORWARD(keyUp, KeyEvent)
#undef LW_ACCORDION_FORWARD

bool Accordion::newRender() {
    // Returning here leaves the header components unasked, so their own requests wait for the next
    // call.
    if (content->newRender()) {
        redraw = false;
        return true;
    }
    bool any = false;
    // The call stands left of the "or" so that each component is asked even after one has answered
    // true; the other order would skip the rest.
    for (const auto& component : headerComponents)
        any = component->newRender() || any;
    const bool result = any || redraw;
    if (result) redraw = false;
    return result;
}

} // namespace gm
