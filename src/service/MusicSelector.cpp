/*
 * Turns the file names of a remote's store into selector rows that share the uploader. Nothing is
 * cached here except the column titles, so each call follows the store's current state.
 */
#include "service/MusicSelector.h"

#include "comm/RemoteProUploader.h"
#include "service/SelectMusicItem.h"

namespace gm {

MusicSelector::MusicSelector(Rectf& parentRect, Rectf& clipRect, const glm::vec2& offset,
                             std::shared_ptr<RemoteProUploader> uploader_, Format format)
    : ScrollableSelector(parentRect, clipRect, offset, std::move(format)), uploader(std::move(uploader_))
{
}

std::vector<std::shared_ptr<SelectorItem>> MusicSelector::getItems()
{
    std::vector<std::shared_ptr<SelectorItem>> items;
    // One list of names feeds both the rows and the count, so the title agrees with the rows
    // returned: three names give "Music files ( 3 ):".
    const std::vector<std::string> names = uploader->fileSystem.getFileNames();
    for (const std::string& name : names)
        items.push_back(std::make_shared<SelectMusicItem>(name, uploader));
    std::vector<std::string> titles = {"Music files ( " + std::to_string(names.size()) + " ):", "Size:", "Bank:"};
    // Set only when it changes: the list asks for its rows on every draw.
    if (titles != columnTitles)
        setColumnTitles(std::move(titles));
    return items;
}

size_t MusicSelector::getItemCount() { return uploader->fileSystem.getFileNames().size(); }

} // namespace gm
