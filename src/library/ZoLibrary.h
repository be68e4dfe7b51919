#pragma once
// The effect library: one tile for each simple effect kind and one for crossfades.
#include "library/Library.h"

namespace gm {

class ZoLibrary : public Library {
public:
    ZoLibrary(Rectf& contentRect, Rectf& windowRect, std::shared_ptr<TrackList> trackList);
    ~ZoLibrary() override;
};

} // namespace gm
