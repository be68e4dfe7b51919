#pragma once
// The configurator's parameter page: device name, LED strip, AB type and split point, the
// brightness with its overload warning and the Advanced box, then the run time, the product
// date (with a row that sets it while the device has none), the configuration-source line,
// the status line and, where the model offers one, its parameter listing. Every control is
// bound to a member of the model; the page lays them out, rebuilds them on request and keeps
// a few indicators current. Main thread only.
#include <memory>
#include <string>
#include <vector>

#include <glm/vec2.hpp>

#include "config/ConfigPage.h"

namespace gm {

class ConfigParamControl;
class ConfigStatusIndicator;
class ImgButton;
class TextArray;
template <typename T>
class Fader;

class ConfigParamContent : public ConfigPage {
public:
    ConfigParamContent(Rectf& parentRect, Rectf& clipRect, std::shared_ptr<ConfigParamControl> model);
    ~ConfigParamContent() override;

    void update() override;
    void draw() override;

    void setComponents();
    void setTodayDate();

    const std::shared_ptr<ConfigStatusIndicator>& getStatusIndicator() const { return statusIndicator; }
    const std::shared_ptr<ImgButton>& getWarningButton() const { return warningButton; }
    const std::shared_ptr<Fader<double>>& getBrightnessFader() const { return brightnessFader; }
    const std::shared_ptr<TextArray>& getNameField() const { return nameField; }
    const std::vector<std::shared_ptr<UiComponent>>& getDateComponents() const { return dateComponents; }
    const glm::vec2& getCursor() const { return cursor; }

private:
    void measureListing();

    std::shared_ptr<ConfigParamControl> model;
    std::shared_ptr<ConfigStatusIndicator> statusIndicator;
    std::shared_ptr<ImgButton> warningButton;
    std::shared_ptr<Fader<double>> brightnessFader;
    std::shared_ptr<TextArray> nameField;
    glm::vec2 cursor{40.0f, 20.0f};
    float listingHeight = 0.0f;
    std::string listingText;
    // The page's own copies of the device's texts, taken each frame: the settings change them
    // on the device's thread.
    std::string runTimeText;
    std::string productDateText;
    std::vector<std::shared_ptr<UiComponent>> dateComponents;
    int year = 2022;
    int month = 1;
    int day = 1;
};

} // namespace gm
