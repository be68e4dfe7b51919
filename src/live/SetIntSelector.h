#pragma once
// Picks one value out of a list of labelled values (values 0, 1, 2 ... in the order of the
// format's option labels), with a "previous" and a "next" arrow that stop at the ends. The
// value cells only report a pick; the arrows store the stepped value themselves, then report
// it. Brightness and speed of the live-control page. Main thread only.
#include <functional>

#include "ui/ValueSelector.h"

namespace gm {

class SetIntSelector : public ValueSelector {
public:
    // value is the caller's and outlives the selector (or is re-bound).
    SetIntSelector(Rectf& parentRect, Rectf& clipRect, std::function<void(int)> callback, int& value,
                   const glm::vec2& offset, const Format& format);
    ~SetIntSelector() override;

    // Every cell shows and changes this int from the next frame on.
    void bindValue(int* value);
};

} // namespace gm
