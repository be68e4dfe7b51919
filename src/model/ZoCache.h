#pragma once
// The compiled QSF show of one ZO1 segment.
#include "formats/QsfCommandList.h"
#include "model/DataCache.h"

namespace gm {

class ZoCache : public DataCache {
public:
    explicit ZoCache(const DeviceSegment& key);

    void setQsfData(const QsfCommandList& show) override;
    QsfCommandList getQsfData() const override;
    bool isEmpty() const override;

private:
    QsfCommandList qsfShow;
};

} // namespace gm
