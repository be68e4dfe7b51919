/*
 * Selecting an entry runs the callback, sets the entry's own flag and then activates its group, in
 * that order.
 */
#include "upload/UploadTrackEntry.h"

namespace gm {

UploadTrackEntry::UploadTrackEntry(TrackGroupRef group, unsigned devicePart, std::function<void()> selectCallback)
    : group(std::move(group)), devicePart(devicePart), selectCallback(std::move(selectCallback))
{
}

void UploadTrackEntry::select()
{
    if (selectCallback)
        selectCallback();
    // Set after the callback, which clears this entry's flag along with the others.
    selected = true;
    if (group)
        group->activate();
}

} // namespace gm
