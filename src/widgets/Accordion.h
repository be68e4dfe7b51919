#pragma once
// A collapsible section of an option panel: a 30 px header with an open/close icon and a title,
// and below it a Content holding the section's components, shown, sized and given events only
// while the section is open. A header click toggles it and calls the on-toggle callback, with
// which the owning panel restacks whatever lies below. Main thread only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <glm/vec2.hpp>

#include "core/TextureRef.h"
#include "ui/Content.h"
#include "ui/UiComponent.h"
#include "widgets/SimpleText.h"

namespace gm {

class Accordion : public UiComponent {
public:
    struct Format {
        int align = 0;
        int verticalAlign = 0;
        int width = 210;

        Format() = default;
        Format(int align, int verticalAlign, int width) : align(align), verticalAlign(verticalAlign), width(width) {}
    };

    // The rects are the panel's and must outlive the section. Sections start closed.
    Accordion(Rectf& parentRect, Rectf& clipRect, const glm::vec2& offset, const std::string& title, Format format);
    ~Accordion() override = default;

    void setOpen(bool open, bool notify);
    bool isOpen() const { return open; }

    void update() override;
    void draw() override;
    void resize() override;
    void mouseMove(MouseEvent& e) override;
    void mouseDrag(MouseEvent& e) override;
    void mouseDown(MouseEvent& e) override;
    void mouseUp(MouseEvent& e) override;
    void mouseWheel(MouseEvent& e) override;
    void mouseDoubleClick(MouseEvent& e) override;
    void keyDown(KeyEvent& e) override;
    void keyUp(KeyEvent& e) override;
    bool newRender() override;

    // The section's components take these as their parent and clip rects and are stacked into
    // the content.
    const std::shared_ptr<Content>& getContent() const { return content; }
    Rectf& getContentRect() { return contentRect; }
    Rectf& getContentClipRect() { return contentClipRect; }
    const Rectf& getHeaderRect() const { return headerRect; }
    // The header components take it as their parent rect.
    Rectf& getHeaderRect() { return headerRect; }
    const Rectf& getIconRect() const { return iconRect; }
    bool isHeaderHovered() const { return headerHovered; }
    const std::shared_ptr<SimpleText>& getTitle() const { return title; }

    std::vector<std::shared_ptr<UiComponent>> headerComponents;
    std::function<void()> onToggle;

private:
    bool open = false;
    std::string titleText;
    // Where the content lays itself out; the components use contentRect.
    Rectf contentLayoutRect;
    std::shared_ptr<Content> content;
    std::shared_ptr<SimpleText> title;
    float width = 0.0f;
    float height = 30.0f;
    Rectf headerRect;
    Rectf contentRect;
    Rectf contentClipRect;
    Rectf iconRect;
    bool headerHovered = false;
    TextureRef closeIcon;
    TextureRef openIcon;
};

} // namespace gm
