#pragma once
// Switches of the timeline that the time ruler, the music row and the snapping share. The
// other timeline values (cursor, marks, zoom, the time under the mouse, the visible range)
// live with the process-wide values in core/Globals.h. Main thread only.

namespace gm {

// Snap targets; a drag of the item itself switches its own off until the mouse is released.
extern bool snapToCursor;
extern bool snapToStartMark;
extern bool snapToEndMark;
// Set while the time ruler drags the end mark: the composition does not shrink meanwhile.
extern bool endMarkDragging;

} // namespace gm
