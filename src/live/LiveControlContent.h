#pragma once
// The live page of the live-control dialog: colour, dynamic mode, speed, AB segment,
// brightness and the favourites of the one live-control state, each change sent at once to
// every radio remote as a live program ("lprog"); a brightness change sends the brightness
// alone, BLACKOUT and STANDBY go to every remote as they are. The colour editor writes into
// the state without telling anyone, so the page compares the colour once a frame and sends it
// only in frames in which it changed. Main thread only.
#include <memory>
#include <string>

#include "core/Color.h"
#include "ui/Content.h"

namespace gm {

class DeviceList;
class LiveControlVariables;
class FavoriteColorSelector;
class FavoriteModeSelector;
class DynamicModeSelector;
class CompactDynamicModeSelector;
class SetIntSelector;
class ColorEdit;

class LiveControlContent : public Content {
public:
    LiveControlContent(Rectf& layoutRect, Rectf& parentRect, std::shared_ptr<DeviceList> deviceList,
                       std::shared_ptr<LiveControlVariables> variables);
    ~LiveControlContent() override;

    // While shown: the mode selector the compact switch asks for, the colour sent when it
    // changed, then the children.
    void update() override;

    // To every remote, in the device list's order; nothing without a remote.
    void sendProgram(const std::string& text);
    void sendBrightness();
    // Points the widgets that edit one segment at the state's current segment.
    void bindCurrentSegment();

    const std::shared_ptr<FavoriteColorSelector>& getFavoriteColorSelector() const { return favoriteColorSelector; }
    const std::shared_ptr<FavoriteModeSelector>& getFavoriteModeSelector() const { return favoriteModeSelector; }
    const std::shared_ptr<DynamicModeSelector>& getDynamicModeSelector() const { return dynamicModeSelector; }
    const std::shared_ptr<CompactDynamicModeSelector>& getCompactDynamicModeSelector() const {
        return compactDynamicModeSelector;
    }
    const std::shared_ptr<SetIntSelector>& getSpeedSelector() const { return speedSelector; }
    const std::shared_ptr<ColorEdit>& getColorEdit() const { return colorEdit; }

private:
    void sendCurrentProgram();

    std::shared_ptr<FavoriteColorSelector> favoriteColorSelector;
    std::shared_ptr<FavoriteModeSelector> favoriteModeSelector;
    std::shared_ptr<DeviceList> deviceList;
    std::shared_ptr<LiveControlVariables> variables;
    std::shared_ptr<DynamicModeSelector> dynamicModeSelector;
    std::shared_ptr<CompactDynamicModeSelector> compactDynamicModeSelector;
    std::shared_ptr<SetIntSelector> speedSelector;
    std::shared_ptr<ColorEdit> colorEdit;
    Color lastColor;
};

} // namespace gm
