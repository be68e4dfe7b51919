#pragma once
// One file in the remote Pro's store, as its listing reports it.
#include <string>
#include <vector>

namespace gm {

class RemoteProFile {
public:
    // The size in decimal, without a unit.
    std::string getSizeText() const;
    // The linked banks joined by ",", empty when none.
    std::string getBanksText() const;

    int size = 0;
    // Banks 1-4 in reply order.
    std::vector<int> banks;
    // The name's last piece after a "."; a name without one is its own extension.
    std::string extension;
    bool selected = false;
};

} // namespace gm
