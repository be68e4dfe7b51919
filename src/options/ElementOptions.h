#pragma once
// An element option panel bound to one element class T: which element it edits (the main
// element when it is a T, else the kind's shared default) and the value flow of one control.
#include <functional>
#include <memory>
#include <utility>

#include "core/Actions.h"
#include "model/Track.h"
#include "model/TrackList.h"
#include "options/ElementOptionsBase.h"

namespace gm {

template <class T>
class ElementOptions : public ElementOptionsBase {
public:
    template <class V>
    using Apply = std::function<void(const std::shared_ptr<T>&, const TrackRef&, V)>;

    ElementOptions(Rectf& parentRect, Rectf& clipRect, std::shared_ptr<TrackList> trackList,
                   std::shared_ptr<Preview> preview)
        : ElementOptionsBase(parentRect, clipRect, std::move(trackList), std::move(preview)),
          defaultElement(T::getDefault()) {}
    ~ElementOptions() override = default;

    // Sets editingDefault.
    std::shared_ptr<T> getElement() {
        if (auto main = std::dynamic_pointer_cast<T>(trackList->getMainElement())) {
            editingDefault = false;
            return main;
        }
        editingDefault = true;
        return defaultElement;
    }

    const std::shared_ptr<T>& getDefaultElement() const { return defaultElement; }

protected:
    // Loading a value never writes elements; a changed panel value goes to the default element
    // or to every selected T of the shown lanes, once.
    template <class V>
    void updateValue(const V& elementValue, V& panelValue, V& lastValue, bool reload, const Apply<V>& apply) {
        if (reload) {
            lastValue = panelValue = elementValue;
            return;
        }
        if (panelValue == lastValue) return;
        // The apply functions may write back into the panel's values.
        const V value = panelValue;
        if (editingDefault) apply(defaultElement, std::make_shared<Track>(), value);
        forEachSelected([&](const AbstractElementRef& element, const TrackRef& lane) {
            if (auto typed = std::dynamic_pointer_cast<T>(element)) apply(typed, lane, value);
        });
        markChanged();
        elementEditedAction.invoke(true);
        lastValue = value;
    }

    std::shared_ptr<T> defaultElement;
};

} // namespace gm
