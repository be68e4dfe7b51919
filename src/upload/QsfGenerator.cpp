/*
 * Runs one compile at a time, handing a script and its cache entry from the calling thread to a
 * worker.
 */
#include "upload/QsfGenerator.h"

#include <exception>

#include "core/TextUtils.h"
#include "effects/ZoExport.h"
#include "formats/QsfCommandList.h"
#include "platform/Log.h"

namespace gm {

QsfGenerator::QsfGenerator(TrackGroupRef group) : group(std::move(group)) {}

QsfGenerator::~QsfGenerator() { wait(); }

void QsfGenerator::wait()
{
    if (worker.joinable())
        worker.join();
}

void QsfGenerator::generate(const DeviceSegment& segment)
{
    // Assigning to a std::thread that is still joinable terminates the program, and an earlier
    // worker could set done after the reset below.
    wait();
    done = false;
    const DataCacheRef entry = DataCache::addToList(group->getDataCaches(), segment, 0);
    LW_LOG_I(utils::threadLogPrefix() << "Generating Qsf...");
    std::string script = ZoExport::createScript(group);
    worker = std::thread([this, entry, script = std::move(script)] {
        compileInto(script, entry);
        // Set last, so whoever reads true finds the show already stored.
        done = true;
    });
}

void QsfGenerator::compileInto(const std::string& script, const DataCacheRef& entry)
{
    QsfCommandList show;
    try {
        show.compile(script);
    } catch (const std::exception& e) {
        // Nothing is sent of a script the compiler cannot read.
        LW_LOG_I(utils::threadLogPrefix() << "Qsf compile failed: " << e.what());
        // Drops whatever a failed compile left behind; the entry is still filled below, with an
        // empty show.
        show = QsfCommandList();
    } catch (...) {
        LW_LOG_I(utils::threadLogPrefix() << "Qsf compile failed");
        show = QsfCommandList();
    }
    entry->setQsfData(show);
}

} // namespace gm
