#pragma once
// One row of a ScrollableSelector: a text per column and a selected mark. Held by shared
// pointers made as the concrete type.
#include <string>
#include <vector>

namespace gm {

class SelectorItem {
public:
    virtual std::vector<std::string> getTexts() = 0;
    virtual void select() = 0;
    virtual void deselect() = 0;
    virtual bool isSelected() = 0;

protected:
    ~SelectorItem() = default;
};

} // namespace gm
