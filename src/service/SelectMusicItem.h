#pragma once
// One row of the audio file manager's list: a stored file's name, size and linked banks, read
// from the remote Pro's store whenever the list draws it. The selection lives in the store.
#include <memory>
#include <string>
#include <vector>

#include "ui/SelectorItem.h"

namespace gm {

class RemoteProUploader;

class SelectMusicItem : public SelectorItem {
public:
    SelectMusicItem(std::string name, std::shared_ptr<RemoteProUploader> uploader);

    std::vector<std::string> getTexts() override;
    void select() override;
    void deselect() override;
    bool isSelected() override;

private:
    std::string name;
    std::shared_ptr<RemoteProUploader> uploader;
};

} // namespace gm
