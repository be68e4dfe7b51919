#pragma once
// The newest lines of a device message log under a label line, the newest at the bottom,
// coloured by kind and fading towards the older ones. While visible it also trims the log to
// the lines it can show, so a log nobody shows keeps growing only until a status line sees it.
// Takes no input. Main thread only; the log is shared with producers on other threads.
#include <memory>
#include <string>

#include "core/Color.h"
#include "ui/UiComponent.h"

namespace gm {

class ConfigMessageQueue;

class ConfigStatusIndicator : public UiComponent {
public:
    struct Format {
        int align = 0;
        int verticalAlign = 0;
        int lineCount = 3;
        float lineHeight = 18.0f;
        float width = 200.0f;
        bool drawBackground = false;
        ColorA background{0.159f, 0.159f, 0.159f, 1.0f};
        std::string label;
    };

    ConfigStatusIndicator(Rectf& parentRect, Rectf& clipRect, const glm::vec2& offset,
                          std::shared_ptr<ConfigMessageQueue> messageQueue, const Format& format);

    void update() override;
    void draw() override;
    void resize() override;
    bool newRender() override;

    // The colour of a line of that kind before fading: info (and anything unknown) white,
    // success green, error red.
    static Color kindColor(int kind);

private:
    bool drawBackground;
    ColorA background;
    std::string label;
    std::shared_ptr<ConfigMessageQueue> messageQueue;
    float lineHeight;
    int lineCount;
    float width;
};

} // namespace gm
