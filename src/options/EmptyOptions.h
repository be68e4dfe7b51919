#pragma once
// The placeholder of the options window: shown while nothing is selected, for a grouped
// element, and while no panel of its own exists for a kind.
#include <memory>
#include <string>

#include "ui/Content.h"

namespace gm {

class SimpleText;

class EmptyOptions : public Content {
public:
    static constexpr const char* hint = "Select element or track.";

    EmptyOptions(Rectf& parentRect, Rectf& clipRect);
    ~EmptyOptions() override;

    const std::shared_ptr<SimpleText>& getText() const { return text; }

private:
    std::shared_ptr<SimpleText> text;
};

} // namespace gm
