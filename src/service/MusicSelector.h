#pragma once
// The audio file manager's list of the files in a remote Pro's store (only the mp3 files while
// "Audio only:" is ticked), with the file count in the first column's title.
#include <memory>

#include "ui/ScrollableSelector.h"

namespace gm {

class RemoteProUploader;

class MusicSelector : public ScrollableSelector {
public:
    MusicSelector(Rectf& parentRect, Rectf& clipRect, const glm::vec2& offset,
                  std::shared_ptr<RemoteProUploader> uploader, Format format);

    std::vector<std::shared_ptr<SelectorItem>> getItems() override;
    size_t getItemCount() override;
    const std::vector<std::string>& getColumnTitles() const { return columnTitles; }

private:
    std::shared_ptr<RemoteProUploader> uploader;
};

} // namespace gm
