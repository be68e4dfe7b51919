#pragma once
// The upload dialog's track list: one row per upload entry of the manager. Up and Down move the
// selection (both wrap) unless a name field took the key. Main thread only.
#include <memory>
#include <vector>

#include "core/FocusGroup.h"
#include "ui/Content.h"

namespace gm {

class UploadManager;
class UploadSelectTrack;

class UploadTracks : public Content {
public:
    static constexpr float rowPitch = 29.0f;

    UploadTracks(Rectf& parentRect, Rectf& clipRect, std::shared_ptr<UploadManager> uploadManager);

    // Rebuilds the manager's entries and the rows over them.
    void rebuild();

    void update() override;
    void resize() override;
    void keyDown(KeyEvent& e) override;

    int getRowCount() const { return rowCount; }
    std::shared_ptr<UploadSelectTrack> getRow(size_t i) const;

private:
    std::shared_ptr<UploadManager> uploadManager;
    int rowCount = 0;
    FocusGroupRef focusGroup;
    std::vector<std::shared_ptr<UploadSelectTrack>> rows;
};

} // namespace gm
