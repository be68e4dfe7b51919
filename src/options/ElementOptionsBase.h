#pragma once
// The base of the element option panels: the shown element and whether it is the kind's shared
// default, the lock-sizing and keep-original-size toggles (codes 81 and 80), the number keys,
// the repeat controls of the flash and rainbow panels, and the end of an edit on mouse-up and
// key-up. Panels poll: each frame the shown panel compares its bound values with the values last
// applied and applies a change to every selected element of its kind in the shown lanes. The
// undo step follows from the application's change check after mouse-up and key-up. Main thread.
#include <functional>
#include <memory>

#include <glm/vec2.hpp>

#include "model/AbstractElement.h"
#include "model/Track.h"
#include "ui/Content.h"

namespace gm {

class ImgToggle;
class Preview;
class TrackList;
template <typename T>
class TextArrayNumeric;

class ElementOptionsBase : public Content {
public:
    using ElementVisitor = std::function<void(const AbstractElementRef&, const TrackRef&)>;

    ElementOptionsBase(Rectf& parentRect, Rectf& clipRect, std::shared_ptr<TrackList> trackList,
                       std::shared_ptr<Preview> preview);
    ~ElementOptionsBase() override;

    void update() override;
    void resize() override;
    void mouseUp(MouseEvent& e) override;
    void keyUp(KeyEvent& e) override;

    void toggleLockSizing();
    void toggleKeepOrigSize();
    // A number key: every selected element of the shown lanes, whatever its kind, is locked and
    // repeats its pattern that many times. The options window runs it once for all panels.
    void setRepeatsOfSelected(double repeats);
    std::shared_ptr<ImgToggle> makeLockToggle(const glm::vec2& position, bool& value);
    std::shared_ptr<TextArrayNumeric<double>> makeRepeatsField(const glm::vec2& position, double& value);

    bool isEditingDefault() const { return editingDefault; }
    bool isLockSizing() const { return lockSizing; }
    bool isKeepOrigSize() const { return keepOrigSize; }
    const AbstractElementRef& getShownElement() const { return shownElement; }
    // The next update reloads every value from the element.
    void clearShownElement() { shownElement.reset(); }

protected:
    // The codes every element panel takes first.
    void takeSizingCodes();
    // Keeps the element as the shown one; true when it is new, so that the values reload.
    bool reloadTest(const AbstractElementRef& element);
    void forEachSelected(const ElementVisitor& visit) const;
    // An edit of the selection counts as a change of the show; the default element's does not.
    void markChanged();
    // The lock toggle of the repeat controls, polled after the value controls.
    void pollLockToggle(bool reload, const AbstractElement& shown, AbstractElement& defaultElement);

    std::shared_ptr<Preview> preview;
    std::shared_ptr<TrackList> trackList;
    bool editingDefault = false;
    bool lastEditingDefault = false;
    AbstractElementRef shownElement;
    bool lockSizing = false;
    bool lastLockSizing = false;
    bool keepOrigSize = false;
    bool lastKeepOrigSize = false;
};

} // namespace gm
