#pragma once
// A configurator page: as tall as what it holds, scrolled inside the dialog's clip and filled
// with the page background behind its components.
#include "ui/Content.h"

namespace gm {

class ConfigPage : public Content {
public:
    ConfigPage(Rectf& parentRect, Rectf& clipRect) : Content(parentRect, clipRect), pageHeight(clipRect.getHeight()) {}

    void resize() override;
    void draw() override;

    float getPageHeight() const { return pageHeight; }

protected:
    float pageHeight;
};

} // namespace gm
