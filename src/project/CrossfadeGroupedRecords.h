#pragma once
// Plugs the crossfade and the grouped element into the project records (ElementRecordHooks):
// a crossfade is read with its "hardLimit", a grouped element with its layers and the flag it
// was made with. The application calls this once at start-up.
namespace gm {

void installCrossfadeGroupedRecords();

} // namespace gm
