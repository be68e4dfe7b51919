/*
 * Defines the global observer lists through which parts of the program signal one another without
 * knowing who listens. Each starts empty, so invoking one before anything has registered does
 * nothing.
 */
#include "core/Actions.h"

namespace gm {

ActionT<std::shared_ptr<Thumbnail>> libraryTileGrabbedAction;
ActionT<ColorA> snapGuideColorAction;
ActionT<std::vector<int>> snapGuidesAction;
ActionT<int> seekAction;
ActionT<double> numberKeyAction;
ActionT<ElementType> showOptionsAction;
ActionT<int> libraryTabAction;
ActionT<bool> elementEditedAction;
// Hands out a bare pointer: a callback that stores it does not keep the object alive.
ActionT<ImgThumbnail*> replaceSelectedAction;
ActionT<> trackListChangedAction;
ActionT<> trackAddedAction;
ActionT<int> viewFilterAction;
ActionT<> historyDropStepAction;
ActionT<> historySnapshotAction;
ActionT<std::vector<utils::ElementDevicePair>> elementsPlacedAction;
ActionT<> pingDevicesAction;
ActionT<> blackoutDevicesAction;
ActionT<> standbyDevicesAction;
ActionT<int> brightnessDevicesAction;
ActionT<std::string> directCommandAction;
ActionT<std::vector<std::string>> directReplyAction;

} // namespace gm
