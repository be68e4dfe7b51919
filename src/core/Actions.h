#pragma once
// The global action lists through which parts pass values to each other. All are registered on
// the main thread while the application builds its objects and invoked on the main thread, except:
// the project open thread invokes trackAddedAction and libraryTabAction while holding the project
// lock, and a remote's serial thread invokes directReplyAction (its observer only appends to the
// mutex-guarded message log).
#include <memory>
#include <string>
#include <vector>

#include "core/ActionT.h"
#include "core/Color.h"
#include "core/ElementType.h"

namespace gm {

class Thumbnail;
class ImgThumbnail;
namespace utils {
struct ElementDevicePair; // an element with a copy of the segment of its lane; the timeline defines it
}

extern ActionT<std::shared_ptr<Thumbnail>> libraryTileGrabbedAction;
extern ActionT<ColorA> snapGuideColorAction;
extern ActionT<std::vector<int>> snapGuidesAction;
extern ActionT<int> seekAction;
extern ActionT<double> numberKeyAction;
extern ActionT<ElementType> showOptionsAction;
extern ActionT<int> libraryTabAction;
extern ActionT<bool> elementEditedAction;
extern ActionT<ImgThumbnail*> replaceSelectedAction;
extern ActionT<> trackListChangedAction;
extern ActionT<> trackAddedAction;
extern ActionT<int> viewFilterAction;
extern ActionT<> historyDropStepAction;
extern ActionT<> historySnapshotAction;
extern ActionT<std::vector<utils::ElementDevicePair>> elementsPlacedAction;
extern ActionT<> pingDevicesAction;
extern ActionT<> blackoutDevicesAction;
extern ActionT<> standbyDevicesAction;
extern ActionT<int> brightnessDevicesAction;
extern ActionT<std::string> directCommandAction;
extern ActionT<std::vector<std::string>> directReplyAction;

} // namespace gm
