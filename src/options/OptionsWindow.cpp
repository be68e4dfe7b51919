/*
 * Builds the option panels once, files them under their keys and swaps the visible one on request.
 * showOptions looks a key up in panels, hides all contents and makes the found panel the current
 * one; a request that arrives meanwhile is parked in pendingKey and served by the same loop. The
 * number keys take another path: numberKeyAction reaches applyNumberKey, which walks the same map
 * and picks out the element panels by their type.
 */
#include "options/OptionsWindow.h"

#include <utility>

#include "core/Actions.h"
#include "core/OptionsKey.h"
#include "model/TrackList.h"
#include "options/AudioOptions.h"
#include "options/CrossfadeOptions.h"
#include "options/EmptyOptions.h"
#include "options/ImgOptions.h"
#include "options/TrackCustomOptions.h"
#include "options/TrackOptions.h"
#include "options/ZoDotsOptions.h"
#include "options/ZoFlashOptions.h"
#include "options/ZoGradientOptions.h"
#include "options/ZoPulseOptions.h"
#include "options/ZoRainbowOptions.h"
#include "options/ZoSolidOptions.h"
#include "preview/Preview.h"

namespace gm {

OptionsWindow::OptionsWindow(Rectf& parentRect, std::shared_ptr<TrackList> trackList, std::shared_ptr<Preview> preview,
                             std::shared_ptr<Waveform> waveform)
    : ScrollableWindow(parentRect), trackList(std::move(trackList)), preview(std::move(preview)),
      self(std::make_shared<OptionsWindow*>(this)) {
    setWheelScrollsVertical();
    horizontalBar.disabled = true;

    Rectf& layout = getContentRect();
    Rectf& clip = getViewRect();
    // The parameters of the same names were moved from in the initialiser list and are null by
    // now, so the panels must be given the members.
    const auto& list = this->trackList;
    const auto& view = this->preview;
    addPanel(imageElement, std::make_shared<ImgOptions>(layout, clip, list, view));
    addPanel(solidElement, std::make_shared<ZoSolidOptions>(layout, clip, list, view));
    addPanel(gradientElement, std::make_shared<ZoGradientOptions>(layout, clip, list, view));
    addPanel(flashElement, std::make_shared<ZoFlashOptions>(layout, clip, list, view));
    addPanel(rainbowElement, std::make_shared<ZoRainbowOptions>(layout, clip, list, view));
    addPanel(dotsElement, std::make_shared<ZoDotsOptions>(layout, clip, list, view));
    addPanel(pulseElement, std::make_shared<ZoPulseOptions>(layout, clip, list, view));
    addPanel(crossfadeElement, std::make_shared<CrossfadeOptions>(layout, clip, list, view));
    addPanel(trackKey, std::make_shared<TrackOptions>(layout, clip, list, view));
    addPanel(customTrackKey, std::make_shared<TrackCustomOptions>(layout, clip, list, view));
    addPanel(audioKey, std::make_shared<AudioOptions>(layout, clip, std::move(waveform)));
    addPanel(emptyKey, std::make_shared<EmptyOptions>(layout, clip));
    showOptions(imageElement);

    // With only a weak reference in the callback, lock() yields null once the destructor has
    // dropped self, and the key press is ignored instead of reaching a dead window.
    std::weak_ptr<OptionsWindow*> target = self;
    numberKeyAction.registerCallback([target](double repeats) {
        if (auto window = target.lock()) (*window)->applyNumberKey(repeats);
    });
}

OptionsWindow::~OptionsWindow() {
    self.reset();
    panels.clear();
}

void OptionsWindow::addPanel(int key, const ContentRef& panel) {
    // A panel whose key is already taken still joins the contents, but showOptions and getPanel go
    // on finding the first one.
    addContent(panel);
    panels.emplace(key, panel);
}

ContentRef OptionsWindow::getPanel(int key) const {
    auto found = panels.find(key);
    return found == panels.end() ? nullptr : found->second;
}

void OptionsWindow::showOptions(int key) {
    // A panel that is being shown may ask for another one from its first update (the track
    // panel for a custom group): that request waits until this one is done.
    if (showing) {
        pendingKey = key;
        return;
    }
    showing = true;
    // Two panels asking for each other must not go on for ever.
    for (int hops = 0; hops < 4; ++hops) {
        auto found = panels.find(key);
        if (found == panels.end()) break;
        contents.hideAll();
        currentContent = found->second;
        scrollOffset = currentContent->getScrollOffset();
        currentContent->show();
        updateContentRect();
        currentOptionsKey = key;
        // Below zero means that nothing was asked for; 0 cannot serve for that, as it is emptyKey.
        // Showing 1000 for a custom group parks 1001 here, and the second round shows it.
        if (pendingKey < 0) break;
        key = pendingKey;
        pendingKey = -1;
    }
    // Also drops a request left over after the fourth round, so that the next call does not take
    // it up.
    pendingKey = -1;
    showing = false;
}

void OptionsWindow::applyNumberKey(double repeats) {
    bool first = true;
    bool editsSelection = false;
    for (const auto& entry : panels) {
        auto panel = std::dynamic_pointer_cast<ElementOptionsBase>(entry.second);
        if (!panel) continue;
        // One call, through the first element panel in key order, is enough for the selection; the
        // loop goes on because each element panel has to drop its shown element.
        if (first) panel->setRepeatsOfSelected(repeats);
        first = false;
        editsSelection = editsSelection || !panel->isEditingDefault();
        panel->clearShownElement();
    }
    if (!editsSelection) return;
    trackList->setChanged();
    if (preview) preview->refresh();
}

} // namespace gm
