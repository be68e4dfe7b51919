/*
 * Stretches a page to the clip's right edge and to pageHeight before laying out its children, and
 * paints the background over the whole clip, however short the page is.
 */
#include "config/ConfigPage.h"

#include "core/Draw.h"

namespace gm {

void ConfigPage::resize() {
    Rectf& area = getLayoutRect();
    const Rectf& clip = getParentRect();
    area.x2 = clip.x2;
    area.y2 = area.y1 + pageHeight;
    setSize(area.getWidth(), area.getHeight());
    for (const auto& child : children) child->resize();
    redraw = true;
}

void ConfigPage::draw() {
    if (!visible) return;
    Draw::rect(getParentRect(), background);
    for (const auto& child : children) child->draw();
}

} // namespace gm
