#pragma once
// The service dialog's header band: the "Active:" check box that limits the device list to the
// radio slaves in range. It edits the same setting as the upload dialog's header.
#include <memory>

#include "ui/Content.h"

namespace gm {

class CheckBox;

class ServiceHeaderContent : public Content {
public:
    ServiceHeaderContent(Rectf& parentRect, Rectf& clipRect);
    ~ServiceHeaderContent() override;

    CheckBox& getCheckBox() const { return *checkBox; }

private:
    std::shared_ptr<CheckBox> checkBox;
};

} // namespace gm
