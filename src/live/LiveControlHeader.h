#pragma once
// The tab row of the live-control dialog: one tab, "Live Control", for the live page.
#include <functional>

#include "ui/Content.h"

namespace gm {

class LiveControlHeader : public Content {
public:
    // currentTab is the dialog's and outlives the header.
    LiveControlHeader(Rectf& layoutRect, Rectf& parentRect, std::function<void(int)> tabCallback, int& currentTab);
    ~LiveControlHeader() override;
};

} // namespace gm
