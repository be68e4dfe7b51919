#pragma once
// The row of one upload entry: a track group, or one device of a split group (its number shows
// in the box at the right end). A click selects the entry; a rename goes into the project as
// any other edit. Valid only until the manager's entry list is rebuilt.
#include <memory>

#include "upload/UploadSelectHandle.h"

namespace gm {

class TrackList;
class UploadTrackEntry;

class UploadSelectTrack : public UploadSelectHandle {
public:
    // The track list takes the rename as an edit; may be empty, then only the group changes.
    UploadSelectTrack(Rectf& parentRect, Rectf& clipRect, const glm::vec2& offset, UploadTrackEntry* entry,
                      std::shared_ptr<TrackList> trackList);

    bool isCurrent() override;
    bool isSelected() override { return false; }
    int getProgressBank() override;
    int getProgress() override;
    void activate() override;
    void applyName() override;
    std::string getName() override;
    std::string getTypeText() override { return getPartLabel(); }
    void drawStatus(const Color& textColour) override;
    void mouseDoubleClick(MouseEvent& e) override { startNameEdit(e); }

    void updateStatusText(int progress);
    // The LED count of the entry's device, "?" for a part beyond the configuration's devices.
    std::string getPartLabel();

    UploadTrackEntry* getEntry() const { return entry; }

private:
    UploadTrackEntry* entry;
    std::shared_ptr<TrackList> trackList;
};

} // namespace gm
