#pragma once
// Writes the Kpoi script of one device segment of a track group: every element of the export
// lane becomes an image block of pixel columns, the time between elements black gap blocks.
// The script is composed on a worker thread and stored in the group's generated-data cache,
// which compiles it for ZO2 hardware. The Export menu's Kpoi item also writes it, a picture
// of it and the elements' export images into a folder.
//
// Threads: generate runs on the main thread and takes everything the worker needs there
// (clones of the lane's elements, the marks, the target's cache entry), so the worker never
// reads the live model. The worker writes only into its own cache entry and the generator's
// atomic flags, and posts status messages (whose list has its own lock).
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "model/AbstractElement.h"
#include "model/DataCache.h"
#include "model/DeviceSegment.h"
#include "model/ElementData.h"
#include "model/TrackGroup.h"
#include "platform/Surface.h"

namespace gm {

class TrackList;

class KpoiGenerator {
public:
    // Longest run of one colour in one script line.
    static constexpr int kMaxRun = 136;

    // Everything one generation needs, taken on the main thread and owned by the worker.
    struct Job {
        DeviceSegment segment;     // the target
        DeviceSegment laneSegment; // the segment the lane's elements were made for
        std::vector<AbstractElementRef> elements; // clones of the lane's elements in the marks
        int startMark = 0;
        int endMark = 0;
        bool repeatShow = false;
        bool exporting = false;
        bool debugOutput = false;
        std::filesystem::path folder; // export folder, or the debug folder
        DataCacheRef entry;
    };

    KpoiGenerator() = default;
    explicit KpoiGenerator(TrackGroupRef group);
    // Waits for running workers: they write into this object's flags.
    ~KpoiGenerator();
    KpoiGenerator(const KpoiGenerator&) = delete;
    KpoiGenerator& operator=(const KpoiGenerator&) = delete;

    void setGroup(TrackGroupRef newGroup) { group = std::move(newGroup); }
    const TrackGroupRef& getGroup() const { return group; }

    // Main thread. Adds a cache entry for the segment to the group's list, gives it the
    // status, and starts a worker that composes the script into that entry. Generations of
    // one generator run one after the other.
    void generate(const DeviceSegment& segment, int status, int devicePart);
    // The worker of the last generate has stored its result (or failed).
    bool isDone() const { return done.load(); }
    // Blocks until every worker of this generator has finished. Main thread.
    void wait();
    // The cache entry of the last generate; empty before the first.
    DataCacheRef getCacheEntry() const;
    // Done, and the entry holds data a device may receive: not empty and, on ZO2 hardware,
    // compiled without error. A failed compile is never offered.
    bool hasUploadableData() const;
    // Lines of the last script, its "*L" value; 0 while none was written.
    int getLineCount() const { return lineCount.load(); }

    // The Export menu's Kpoi item (event code 19): asks for a folder, then composes the
    // active group's script and writes the files on a worker. No files without an active group.
    void exportKpoiToFolder(const std::shared_ptr<TrackList>& trackList);
    // The same for a given group.
    void exportKpoiToFolder(const TrackGroupRef& activeGroup);

    // ---- the script, pure functions of their arguments (any thread) ----

    // Takes the elements of the lane that reach into the marks and clones them for a job.
    static std::vector<AbstractElementRef> cloneElementsInMarks(const std::vector<AbstractElementRef>& lane,
                                                                int startMark, int endMark);
    // The export record of the job's clone index for its segment, clamped to the marks; null
    // when the clone has none. Runs the clone's onDeviceSegmentChanged, so once per clone.
    static ElementDataRef getExportRecord(Job& job, size_t index);
    // The export records of all the job's clones; each clone is used up as above.
    static std::vector<ElementDataRef> getExportableElements(Job& job);
    // The whole script; empty when there is no element. progress gets the percentage after
    // each element.
    static std::string getKpoiData(const std::vector<ElementDataRef>& elements, const DeviceSegment& segment,
                                   int startMark, int endMark, bool repeatShow,
                                   const std::function<void(int)>& progress = {});
    // The same script from records made one at a time: record(i) for i from 0 to count - 1,
    // in time order, null to skip one. Each record is released once its block is written, so
    // a generation holds the script and one element's export, never every element's.
    static std::string getKpoiData(size_t count, const std::function<ElementDataRef(size_t)>& record,
                                   const DeviceSegment& segment, int startMark, int endMark, bool repeatShow,
                                   const std::function<void(int)>& progress = {});

    // Pixels of one column: the LED indices, or the segment's LED count without them.
    static int pixelCount(const DeviceSegment& segment);
    static int columnsForDuration(int start, int end, double columnMicroS);
    // Each writer appends whole lines and adds their number to lines.
    static void writeGapBlock(std::string& out, int& lines, int fromMs, int toMs, const DeviceSegment& segment);
    // False (and nothing written) for an element shorter than one column.
    static bool writeImageBlock(std::string& out, int& lines, const ElementData& data, const DeviceSegment& segment);
    static void writeColumns(std::string& out, int& lines, const platform::Surface8u& surface, int x,
                             const DeviceSegment& segment);
    static void writeFirstColumns(std::string& out, int& lines, const platform::Surface8u& surface,
                                  const DeviceSegment& segment, int count);
    static std::string colourText(uint8_t r, uint8_t g, uint8_t b);

    // ---- the export files ----

    // Writes "<date time> <LEDs>.kpoi", ".png" and the element images into a new sub-folder
    // of folder; false when any of them could not be written.
    static bool writeKpoiFiles(const std::string& script, const DeviceSegment& segment,
                               const std::vector<ElementDataRef>& elements, const std::filesystem::path& folder);

    // The files of one export, for a generation that hands over its element images as it makes
    // them: the images are written at once, the script and its picture at the end.
    class ExportFiles {
    public:
        ExportFiles(const std::filesystem::path& folder, const DeviceSegment& segment);
        // The image of the index-th record; an empty surface has no picture.
        void saveElementImage(size_t index, const platform::Surface8u& surface);
        void saveScript(const std::string& script);
        // Every file so far was written.
        bool written() const { return ok; }

    private:
        // Makes the sub-folders once; false (and nothing written) without the export folder.
        bool prepare();

        std::filesystem::path folder;
        std::string name;
        std::filesystem::path showFolder;
        std::filesystem::path imageFolder;
        int prepared = 0; // 0 not yet, 1 done, -1 failed
        bool ok = true;
    };
    static bool saveKpoiScript(const std::string& script, const std::filesystem::path& path);
    // A picture of the show: one pixel column per script column, grey where spacing is.
    static bool saveKpoiAsImage(const std::string& script, const std::filesystem::path& path);
    static platform::Surface8u kpoiImage(const std::string& script);

private:
    void tGenerate(Job job);

    TrackGroupRef group;
    TrackRef exportTrack;
    DataCacheRef entry;
    // Held by a worker for its whole generation, so that workers of one generator take turns.
    std::mutex mutex;
    std::atomic<bool> done{false};
    std::atomic<int> pending{0};
    std::atomic<int> lineCount{0};
    bool exporting = false;
    std::filesystem::path folder;
    std::vector<std::thread> workers;
    // Clones a worker is done with. A clone may hold the last reference to a frame buffer
    // it shares with its original, which must be released on the main thread.
    std::mutex releasedMutex;
    std::vector<AbstractElementRef> released;
};

} // namespace gm
