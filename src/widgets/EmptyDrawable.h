#pragma once
// A face that draws nothing and takes no room: the blank state of a many-state switch.
#include "widgets/DrawableBase.h"

namespace gm {

class EmptyDrawable : public DrawableBase {
public:
    ~EmptyDrawable() override = default;
};

} // namespace gm
