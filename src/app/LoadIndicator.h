#pragma once
// The progress bar and status line of the project loading dialog: reads the shared LoadControl
// once a frame and asks to be redrawn only when the fraction or the text changed. Main thread.
#include <memory>
#include <string>

#include <glm/vec2.hpp>

#include "project/LoadControl.h"
#include "ui/UiComponent.h"

namespace gm {

class LoadIndicator : public UiComponent {
public:
    LoadIndicator(Rectf& outer, Rectf& inner, glm::vec2 offset, std::shared_ptr<LoadControl> control);
    ~LoadIndicator() override;

    void update() override;
    void draw() override;
    void resize() override;

    const Rectf& getBarRect() const { return barRect; }
    const std::string& getText() const { return text; }
    float getProgress() const { return progress; }

private:
    std::shared_ptr<LoadControl> control;
    Rectf barRect;
    std::string text;
    float progress = 0.0f;
};

} // namespace gm
