#pragma once
// The window on the left under the library tools that holds one option panel per kind of thing
// that can be selected and shows exactly one of them. All panels are built once, with the
// window, and only hidden and shown afterwards. Other parts ask for a panel through
// showOptionsAction, which the Gui forwards to showOptions. Main thread only.
#include <map>
#include <memory>

#include "ui/ScrollableWindow.h"

namespace gm {

class Preview;
class TrackList;
class Waveform;

class OptionsWindow : public ScrollableWindow {
public:
    // Keys above 999: the panels that edit no element.
    static constexpr int emptyKey = 0;
    static constexpr int trackKey = 1000;
    static constexpr int customTrackKey = 1001;
    static constexpr int audioKey = 1002;

    OptionsWindow(Rectf& parentRect, std::shared_ptr<TrackList> trackList, std::shared_ptr<Preview> preview,
                  std::shared_ptr<Waveform> waveform);
    ~OptionsWindow() override;

    // The first panel registered under a key stays.
    void addPanel(int key, const ContentRef& panel);
    // A key without a panel changes nothing, not even currentOptionsKey.
    void showOptions(int key);

    const std::map<int, ContentRef>& getPanels() const { return panels; }
    ContentRef getPanel(int key) const;
    template <class P>
    std::shared_ptr<P> getPanelAs(int key) const {
        return std::dynamic_pointer_cast<P>(getPanel(key));
    }

private:
    // The number keys, once for every element panel.
    void applyNumberKey(double repeats);

    std::shared_ptr<TrackList> trackList;
    std::shared_ptr<Preview> preview;
    std::map<int, ContentRef> panels;
    bool showing = false;
    int pendingKey = -1;
    // numberKeyAction keeps its observers for the whole run; this dies with the window.
    std::shared_ptr<OptionsWindow*> self;
};

} // namespace gm
