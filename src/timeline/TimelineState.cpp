/*
 * Defines the shared timeline switches, with every snap target on at start.
 */
#include "timeline/TimelineState.h"

namespace gm {

bool snapToCursor = true;
bool snapToStartMark = true;
bool snapToEndMark = true;
bool endMarkDragging = false;

} // namespace gm
