#include "upload/QsfGenerator.h"

#include <exception>

#include "core/TextUtils.h"
#include "effects/ZoExport.h"
#include "formats/QsfCommandList.h"
#include "model/DataCache.h"
#include "platform/Log.h"

namespace gm {

QsfGenerator::QsfGenerator(TrackGroupRef group) : group(std::move(group)) {}

void QsfGenerator::generate(const DeviceSegment& segment)
{
    DataCacheList& caches = group->getDataCaches();
    DataCache::addToList(caches, segment, 0);
    LW_LOG_I(utils::threadLogPrefix() << "Generating Qsf...");
    QsfCommandList show;
    try {
        show.compile(ZoExport::createScript(group));
    } catch (const std::exception& e) {
        // A script the compiler cannot read leaves an empty show: nothing is sent.
        LW_LOG_I(utils::threadLogPrefix() << "Qsf compile failed: " << e.what());
        show = QsfCommandList();
    }
    DataCache::setQsfDataInList(caches, segment, show);
    done = true;
}

} // namespace gm
