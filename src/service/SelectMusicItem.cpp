/*
 * Keeps only the file's name as a key and asks the store on each call, so rows can be thrown away
 * and rebuilt without losing the selection or showing an old size.
 */
#include "service/SelectMusicItem.h"

#include "comm/RemoteProUploader.h"

namespace gm {

SelectMusicItem::SelectMusicItem(std::string name, std::shared_ptr<RemoteProUploader> uploader)
    : name(std::move(name)), uploader(std::move(uploader))
{
}

std::vector<std::string> SelectMusicItem::getTexts()
{
    const RemoteProFile file = uploader->fileSystem.getFile(name);
    return {name, file.getSizeText(), file.getBanksText()};
}

void SelectMusicItem::select() { uploader->fileSystem.setSelected(name, true); }

void SelectMusicItem::deselect() { uploader->fileSystem.setSelected(name, false); }

bool SelectMusicItem::isSelected() { return uploader->fileSystem.getFile(name).selected; }

} // namespace gm
