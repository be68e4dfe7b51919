#pragma once
// The effect elements of a large document's lanes, read on worker threads while the loading
// thread goes through the document: it takes them lane by lane, in document order.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "model/AbstractElement.h"
#include "platform/JsonTree.h"

namespace gm {

class ElementReadAhead {
public:
    // Starts up to workers threads on the lists document leaves out of its tree; the document
    // outlives this.
    ElementReadAhead(const platform::JsonDeferredDocument& document, unsigned workers);
    // Stops the workers after the record each is reading.
    ~ElementReadAhead();
    ElementReadAhead(const ElementReadAhead&) = delete;
    ElementReadAhead& operator=(const ElementReadAhead&) = delete;

    // The elements of list's records, one per record, waited for. A record is null where the
    // loading thread reads it itself (pictures, records that need a tree); the whole answer is
    // empty for a list not read ahead (one left out, taken before or that failed to read).
    std::vector<AbstractElementRef> take(const platform::JsonTree& list);

    // The workers a read-ahead of this machine uses.
    static unsigned defaultWorkers();

private:
    void work();
    // False when stopped before the list's end.
    bool readList(std::size_t list, std::vector<char>& buffer, std::vector<std::string_view>& texts,
                  platform::JsonFlatObject& record, std::vector<AbstractElementRef>& out);

    const platform::JsonDeferredDocument& document;
    std::mutex mutex;
    std::condition_variable ready;
    std::size_t next = 0;
    std::atomic<bool> stopping{false};
    std::vector<std::vector<AbstractElementRef>> results;
    std::vector<char> done;
    std::vector<std::thread> threads;
};

} // namespace gm
