#pragma once
// The upload dialog's header: the "Active:" check box that limits the device list to the radio
// slaves in range. It edits the same setting as the service dialog's header.
#include <memory>

#include "ui/Content.h"

namespace gm {

class CheckBox;

class UploadHeaderContent : public Content {
public:
    UploadHeaderContent(Rectf& parentRect, Rectf& clipRect);

    CheckBox& getCheckBox() const { return *checkBox; }

private:
    std::shared_ptr<CheckBox> checkBox;
};

} // namespace gm
