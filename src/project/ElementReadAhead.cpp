#include "project/ElementReadAhead.h"

#include <algorithm>
#include <system_error>

#include "model/DeviceSegment.h"
#include "project/ElementRecords.h"

namespace gm {

ElementReadAhead::ElementReadAhead(const platform::JsonDeferredDocument& document, unsigned workers)
    : document(document) {
    const std::size_t lists = document.getDeferredListCount();
    results.resize(lists);
    done.assign(lists, 0);
    const std::size_t count = std::min<std::size_t>(workers, lists);
    threads.reserve(count);
    try {
        for (std::size_t i = 0; i < count; ++i)
            threads.emplace_back(&ElementReadAhead::work, this);
    } catch (const std::system_error&) {
        // Fewer threads read the same.
    }
    if (threads.empty()) {
        // Nothing is read ahead: the loading thread reads every list.
        std::fill(done.begin(), done.end(), 1);
        next = lists;
    }
}

ElementReadAhead::~ElementReadAhead() {
    stopping = true;
    for (std::thread& thread : threads)
        thread.join();
}

unsigned ElementReadAhead::defaultWorkers() {
    // The loading thread takes what they read and reads the rest; a core is left to the window.
    const unsigned cores = std::thread::hardware_concurrency();
    return std::clamp(cores > 2 ? cores - 2 : 1u, 1u, 6u);
}

std::vector<AbstractElementRef> ElementReadAhead::take(const platform::JsonTree& list) {
    const std::size_t i = document.findDeferredList(list);
    if (i == results.size())
        return {};
    std::unique_lock<std::mutex> lock(mutex);
    ready.wait(lock, [&] { return done[i] != 0; });
    return std::move(results[i]);
}

void ElementReadAhead::work() {
    std::vector<char> buffer;
    std::vector<std::string_view> texts;
    platform::JsonFlatObject record;
    for (;;) {
        std::size_t list = 0;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (stopping || next == results.size())
                return;
            list = next++;
        }
        std::vector<AbstractElementRef> elements;
        try {
            if (!readList(list, buffer, texts, record, elements))
                return;
        } catch (...) {
            // The loading thread reads the list again and reports what fails.
            elements.clear();
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            results[list] = std::move(elements);
            done[list] = 1;
        }
        ready.notify_all();
    }
}

bool ElementReadAhead::readList(std::size_t list, std::vector<char>& buffer, std::vector<std::string_view>& texts,
                                platform::JsonFlatObject& record, std::vector<AbstractElementRef>& out) {
    document.readDeferredTexts(list, buffer, texts);
    out.resize(texts.size());
    // Without a picture store pictures are refused, and left to the loading thread with the
    // lane's segment; no effect reads its segment.
    const ElementReadContext noPictures;
    const DeviceSegment noSegment;
    for (std::size_t k = 0; k < texts.size(); ++k) {
        if ((k & 255) == 0 && stopping)
            return false;
        if (record.parse(texts[k], document.getMaxDepth()))
            ElementRecords::readPlain(record, noSegment, noPictures, out[k]);
    }
    return true;
}

} // namespace gm
