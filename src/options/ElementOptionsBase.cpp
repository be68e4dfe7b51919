/*
 * Carries the edit cycle that the element panels share: a toggle or a polled control changes a
 * panel flag, the flag is written to the selected elements, and markChanged reports the change.
 * markChanged relies on editingDefault, which holds the outcome of the latest element lookup. The
 * two factory methods at the end build repeat controls around a flag or a number that belongs to
 * the caller.
 */
#include "options/ElementOptionsBase.h"

#include <utility>

#include "core/Actions.h"
#include "core/EventCodes.h"
#include "core/EventQueue.h"
#include "model/TrackList.h"
#include "options/PanelStyle.h"
#include "platform/Log.h"
#include "preview/Preview.h"
#include "widgets/ImgToggle.h"
#include "widgets/TextArrayNumeric.h"
#include "widgets/TextureIcon.h"

namespace gm {

ElementOptionsBase::ElementOptionsBase(Rectf& parentRect, Rectf& clipRect, std::shared_ptr<TrackList> trackList,
                                       std::shared_ptr<Preview> preview)
    : Content(parentRect, clipRect), preview(std::move(preview)), trackList(std::move(trackList)) {
    setBackgroundColor(panelStyle::background);
}

ElementOptionsBase::~ElementOptionsBase() {
    shownElement.reset();
    trackList.reset();
    preview.reset();
}

void ElementOptionsBase::update() {
    // A hidden panel returns before it consumes the codes, so it does not take them away from the
    // panel that is shown.
    if (!visible) return;
    takeSizingCodes();
}

void ElementOptionsBase::takeSizingCodes() {
    if (consumeEvent(EventCode::toggleLockSizing)) toggleLockSizing();
    if (consumeEvent(EventCode::toggleKeepOriginalSize)) toggleKeepOrigSize();
}

void ElementOptionsBase::resize() {
    for (const auto& child : children) child->resize();
    redraw = true;
}

void ElementOptionsBase::mouseUp(MouseEvent& e) {
    if (!visible) return;
    for (const auto& child : children) child->mouseUp(e);
    // The children get the release first, so a value they settle on comes before the false that
    // ends the edit; updateValue sends true while an edit is going on.
    elementEditedAction.invoke(false);
}

void ElementOptionsBase::keyUp(KeyEvent& e) {
    if (!visible) return;
    for (const auto& child : children) child->keyUp(e);
    elementEditedAction.invoke(false);
}

void ElementOptionsBase::forEachSelected(const ElementVisitor& visit) const {
    // The lane goes along with the element because repeats and sizes are worked out on the device
    // segment of that lane.
    for (const TrackRef& lane : trackList->getTracks(false))
        for (const AbstractElementRef& element : lane->getSelectedElements()) visit(element, lane);
}

void ElementOptionsBase::markChanged() {
    if (editingDefault) return;
    trackList->setChanged();
    if (preview) preview->refresh();
}

void ElementOptionsBase::toggleLockSizing() {
    // lastLockSizing is left as it was. A panel that polls this flag therefore sees a difference,
    // unless it reloads, and applies the new state again, then also to the default element if that
    // is being edited.
    lockSizing = !lockSizing;
    forEachSelected([this](const AbstractElementRef& element, const TrackRef&) { element->setLockSizing(lockSizing); });
    markChanged();
}

void ElementOptionsBase::toggleKeepOrigSize() {
    keepOrigSize = !keepOrigSize;
    LW_LOG_I("Toggle original size");
    forEachSelected([this](const AbstractElementRef& element, const TrackRef&) { element->setKeepOrigSize(keepOrigSize); });
    markChanged();
}

void ElementOptionsBase::setRepeatsOfSelected(double repeats) {
    forEachSelected([repeats](const AbstractElementRef& element, const TrackRef& lane) {
        element->setLockSizing(true);
        element->setRepeats(lane->getDeviceSegment(), repeats);
    });
}

bool ElementOptionsBase::reloadTest(const AbstractElementRef& element) {
    // Elements are compared by identity. The shared pointer keeps the old element alive, so a new
    // one cannot reuse its address and pass for the one already shown. After clearShownElement the
    // null pointer differs from the next element, which forces the reload.
    if (element == shownElement) return false;
    shownElement = element;
    redraw = true;
    return true;
}

void ElementOptionsBase::pollLockToggle(bool reload, const AbstractElement& shown, AbstractElement& defaultElement) {
    // Both copies take the element's state. Loading lockSizing alone would look like a click at
    // the next poll and be written to the whole selection.
    if (reload) {
        lockSizing = lastLockSizing = shown.getLockSizing();
        return;
    }
    if (lockSizing == lastLockSizing) return;
    if (editingDefault) defaultElement.setLockSizing(lockSizing);
    forEachSelected([this](const AbstractElementRef& element, const TrackRef&) { element->setLockSizing(lockSizing); });
    markChanged();
    lastLockSizing = lockSizing;
}

std::shared_ptr<ImgToggle> ElementOptionsBase::makeLockToggle(const glm::vec2& position, bool& value) {
    Button::Format format;
    format.setTooltip("Lock number of repeats")
        .setSize({22.0f, 20.0f})
        .setImagePadding({4.0f, 3.0f})
        .setColorBackground(panelStyle::background)
        .setColorHoverBackground(panelStyle::buttonHover);
    auto off = std::make_shared<TextureIcon>("iconLockUnlocked.png", Color(colGreyLight));
    auto on = std::make_shared<TextureIcon>("iconLockLocked.png", Color(colBlue));
    return std::make_shared<ImgToggle>(getLayoutRect(), getParentRect(), value, position, on, off, format);
}

std::shared_ptr<TextArrayNumeric<double>> ElementOptionsBase::makeRepeatsField(const glm::vec2& position,
                                                                              double& value) {
    TextArray::Format format;
    format.setLabel("Repeats:")
        .setTooltip("Number of repeats")
        .setSize({50.0f, 20.0f})
        .setAlign(0)
        .setVerticalAlign(0)
        .setTextAlign(1)
        .setMaxLength(8)
        .setDisabledText("")
        .setQuasiRoundingPrecision(2)
        .setColorBackground(panelStyle::fieldBackground)
        .setColorFocusBackground(panelStyle::fieldFocus)
        .setColorDisabledBackground(panelStyle::fieldDisabledBackground)
        .setColorDisabledBorder(panelStyle::fieldDisabledBorder);
    return std::make_shared<TextArrayNumeric<double>>(getLayoutRect(), getParentRect(), position, value, format, 0.0,
                                                      1000000.0);
}

} // namespace gm
