/*
 * Turns the elements of a track group's export lane into a Kpoi script, a text of "*" lines giving
 * pixel runs column by column, and can also write that script and its pictures to a folder.
 * generate takes a snapshot on the calling thread: a cache entry, the settings and clones of the
 * elements go into a Job. A worker then renders one clone at a time, has getKpoiData append its
 * block, and stores the finished script in the cache entry. Workers share a mutex, so jobs run one
 * after another, and they hand their clones back through released for wait to destroy.
 */
#include "effects/KpoiGenerator.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <system_error>

#include "core/Developer.h"
#include "core/Globals.h"
#include "core/StatusMessages.h"
#include "core/TextUtils.h"
#include "model/TrackList.h"
#include "platform/Dialogs.h"
#include "platform/Files.h"
#include "platform/ImageIo.h"
#include "platform/Log.h"

namespace gm {

namespace fs = std::filesystem;

namespace {

// "0xRRGGBB" into text, without a formatted print per run.
void colourDigits(char (&text)[8 + 1], uint8_t r, uint8_t g, uint8_t b)
{
    // Each byte gives two digits, high half first: 0x0A becomes '0' and 'A'. The array bound in
    // the parameter makes the compiler refuse a buffer of another size.
    static constexpr char kHex[] = "0123456789ABCDEF";
    const uint8_t bytes[3] = {r, g, b};
    text[0] = '0';
    text[1] = 'x';
    for (int i = 0; i < 3; ++i) {
        text[2 + 2 * i] = kHex[bytes[i] >> 4];
        text[3 + 2 * i] = kHex[bytes[i] & 15];
    }
    text[8] = '\0';
}

// Script lines are composed in a buffer on the stack and appended a few kilobytes at a time:
// an append per line cost more than composing the lines.
class LineBuffer {
public:
    // The longest run line, "*136,0xRRGGBB" and its line feed, with room to spare.
    static constexpr size_t kLongestLine = 16;

    // Holds references to the caller's text and line count, so both must outlive the buffer. There
    // is no flush on destruction: whoever fills the buffer has to call flush() before it goes
    // away, or the last lines are counted but never appended.
    LineBuffer(std::string& out, int& lines) : out(out), lines(lines) {}
    LineBuffer(const LineBuffer&) = delete;
    LineBuffer& operator=(const LineBuffer&) = delete;

    // The run lines of count pixels of one colour ("0xRRGGBB", 8 characters), at most
    // kMaxRun pixels a line.
    void run(int count, const char* colour)
    {
        // A run of 300 pixels becomes three lines of 136, 136 and 28. A count of 0 or less writes
        // nothing.
        while (count > 0) {
            const int n = std::min(count, KpoiGenerator::kMaxRun);
            // Checking for room before the line is composed lets the writes below go without a
            // bounds check of their own.
            if (used + kLongestLine > sizeof text)
                flush();
            char* w = text + used;
            *w++ = '*';
            // n is 1 to 136.
            if (n >= 100)
                *w++ = char('0' + n / 100);
            // The tens digit is written for 100 and above too, so 105 comes out as "105" and not
            // "15".
            if (n >= 10)
                *w++ = char('0' + n / 10 % 10);
            *w++ = char('0' + n % 10);
            *w++ = ',';
            std::memcpy(w, colour, 8);
            w += 8;
            *w++ = '\n';
            // The line is counted here although its text may reach the output later, so text and
            // count agree again after flush().
            used = size_t(w - text);
            ++lines;
            count -= n;
        }
    }

    void flush()
    {
        out.append(text, used);
        used = 0;
    }

private:
    std::string& out;
    int& lines;
    char text[4096];
    size_t used = 0;
};

// Surface rows in the order the device addresses its LEDs; the same for every column of
// a surface, so a block works it out once.
std::vector<int> ledRows(int height, const DeviceSegment& segment)
{
    // The caller must pass a height above 0, because the rows are wrapped with a remainder by it.
    std::vector<int> rows;
    const std::vector<int>& indices = segment.leds.indices;
    const int first = segment.leds.firstLed;
    if (!indices.empty()) {
        const int n = int(indices.size());
        // When the LEDs do not fit below firstLed, no more of them are used than the surface has
        // rows. With 6 indices, first 0 and height 4, count is 4.
        const int count = (first + n <= height) ? n : std::min(n, height);
        int shift = 0;
        // On ZO2 hardware a surface shorter than the index list, or else shorter than the
        // resolution, gets its rows rotated by what is left over. With 6 indices and height 4 the
        // shift is 2, so index 3 reads row (3 + 2) % 4 = 1.
        if (segment.hardware.isZo2Hardware()) {
            if (height < n)
                shift = n % height;
            else if (height < segment.resolution)
                shift = segment.resolution % height;
        }
        rows.reserve(size_t(count));
        for (int p = 0; p < count; ++p) {
            // The indices are read from the last used one back to the first. A negative index
            // leaves a negative remainder in C++, which the next line brings back into the surface
            // by adding the height.
            const int row = (indices[size_t(count - 1 - p)] + shift) % height;
            rows.push_back(row < 0 ? row + height : row);
        }
    } else {
        // Without an index list the first LED is the bottom row, raised by firstLed, and the rows
        // go up to 0. A firstLed at or beyond the height gives an empty list.
        for (int row = height - 1 - first; row >= 0; --row)
            rows.push_back(row);
    }
    return rows;
}

// A pixel's channels as one number, so that a pixel is compared with one comparison; a
// surface without alpha counts as opaque, so comparing the channels it has compares colour and
// alpha.
template <int Channels>
uint32_t pixelKey(const uint8_t* p)
{
    // Red sits in the lowest byte, green and blue above it; writeColumnRuns takes the colour apart
    // again in this order.
    const uint32_t key = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
    if constexpr (Channels == 4)
        return key | uint32_t(p[3]) << 24;
    return key;
}

// Columns are read a block at a time, LED by LED: a column read alone steps down the surface a
// whole row per pixel, where a block reads each row's pixels of all its columns together. Most
// rows of a block repeat the row of the LED before them, which one comparison of the two rows
// finds.
constexpr int kBlockColumns = 16;

// Neighbouring LEDs of one column with the same pixelKey. The count is not limited here;
// LineBuffer::run splits long runs into lines.
struct Run {
    uint32_t key;
    int count;
};

// Compares the few dozen bytes of two block rows inline, eight at a time: the library's
// comparison costs more in its call than in comparing.
bool sameBytes(const uint8_t* a, const uint8_t* b, size_t count)
{
    // Differences are gathered without leaving early, so the result is 0 exactly when all bytes
    // match. Five columns of three channels are 15 bytes: one step of eight, then seven single
    // bytes.
    uint64_t difference = 0;
    size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        uint64_t x, y;
        // Copying into integers keeps the read valid at addresses that are not a multiple of
        // eight, as with rows of three-byte pixels.
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        difference |= x ^ y;
    }
    for (; i < count; ++i)
        difference |= uint64_t(a[i] ^ b[i]);
    return difference == 0;
}

// The run lines of columns first to last - 1; rowStarts[p] is where the row of LED p starts.
template <int Channels>
void writeColumnRuns(std::string& out, int& lines, const platform::Surface8u& surface, int first, int last,
                     const std::vector<size_t>& rowStarts)
{
    // No LEDs or no columns must end here, since the code below reads rowStarts[0]
    // unconditionally.
    const size_t pixels = rowStarts.size();
    if (pixels == 0 || first >= last)
        return;
    LineBuffer buffer(out, lines);
    // Per column of the block: its finished runs and the run that goes on.
    std::vector<Run> runs[kBlockColumns];
    // A column's pixels red, red, blue pass through here as {red, 1}, {red, 2}, then {red, 2} is
    // moved to runs and {blue, 1} goes on, giving "*2,0xFF0000" and "*1,0x0000FF".
    Run current[kBlockColumns];
    for (int x0 = first; x0 < last; x0 += kBlockColumns) {
        // The last block may be narrower: 40 columns make blocks of 16, 16 and 8.
        const int columns = std::min(kBlockColumns, last - x0);
        const size_t rowBytes = size_t(columns) * Channels;
        const uint8_t* origin = surface.getData() + size_t(x0) * Channels;
        const uint8_t* previous = origin + rowStarts[0];
        for (int k = 0; k < columns; ++k) {
            // Clearing keeps the vector's memory, so later blocks can fill it without allocating
            // again.
            runs[k].clear();
            current[k] = {pixelKey<Channels>(previous + k * Channels), 1};
        }
        for (size_t p = 1; p < pixels; ++p) {
            const uint8_t* row = origin + rowStarts[p];
            // If the whole block row repeats, each column's open run simply grows by one, and no
            // pixel key is built.
            if (sameBytes(row, previous, rowBytes)) {
                for (int k = 0; k < columns; ++k)
                    ++current[k].count;
            } else {
                for (int k = 0; k < columns; ++k) {
                    const uint32_t key = pixelKey<Channels>(row + k * Channels);
                    if (key == current[k].key) {
                        ++current[k].count;
                    } else {
                        runs[k].push_back(current[k]);
                        current[k] = {key, 1};
                    }
                }
            }
            // The comparison is with the LED just before, so this has to move on for equal and
            // differing rows alike.
            previous = row;
        }
        // The lines come out column after column, left to right, although the pixels were read row
        // by row. The run still open at the last LED is closed first, so no run reaches into the
        // next column.
        for (int k = 0; k < columns; ++k) {
            runs[k].push_back(current[k]);
            for (const Run& run : runs[k]) {
                char colour[8 + 1];
                // The alpha byte takes part in comparing but not in the text, so neighbours that
                // differ in alpha alone give two lines of the same colour.
                colourDigits(colour, uint8_t(run.key), uint8_t(run.key >> 8), uint8_t(run.key >> 16));
                buffer.run(run.count, colour);
            }
        }
    }
    buffer.flush();
}

// Picks the pixel size once per call, so the inner loops have it as a constant. A surface whose
// channel count is not 4 is read as three bytes per pixel.
void writeColumnRange(std::string& out, int& lines, const platform::Surface8u& surface, int first, int last,
                      const std::vector<size_t>& rowStarts)
{
    if (surface.getChannels() == 4)
        writeColumnRuns<4>(out, lines, surface, first, last, rowStarts);
    else
        writeColumnRuns<3>(out, lines, surface, first, last, rowStarts);
}

// Byte offsets of the rows in LED order, which spare the column loops a multiplication per pixel.
// Needs a surface height above 0, as ledRows does.
std::vector<size_t> rowStarts(const platform::Surface8u& surface, const DeviceSegment& segment)
{
    std::vector<size_t> starts;
    for (const int row : ledRows(surface.getHeight(), segment))
        starts.push_back(size_t(row) * surface.getRowBytes());
    return starts;
}

// Counts exactly one line, so text must not hold a line feed itself; otherwise the number in the
// script's "*L" head would no longer match.
void writeLine(std::string& out, int& lines, const std::string& text)
{
    out += text;
    out += '\n';
    ++lines;
}

// Matches the count in the script's head, because all script lines, the last one included, end
// with a line feed.
int countLines(const std::string& text)
{
    return int(std::count(text.begin(), text.end(), '\n'));
}

// "2024-03-05 14.07.09": the local time, with dots where a file name may not have colons.
std::string exportStamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%F %T", &local);
    std::string stamp = text;
    std::replace(stamp.begin(), stamp.end(), ':', '.');
    return stamp;
}

} // namespace

KpoiGenerator::KpoiGenerator(TrackGroupRef group) : group(std::move(group)) {}

KpoiGenerator::~KpoiGenerator()
{
    // Workers use this object's mutex, counters and lists until they end, and destroying a
    // std::thread that is still joinable terminates the program.
    wait();
}

void KpoiGenerator::wait()
{
    for (std::thread& worker : workers)
        if (worker.joinable())
            worker.join();
    workers.clear();
    // The workers' clones are destroyed here, on the calling thread, since elements may hold
    // textures that belong to the main thread. The list is swapped out under the lock and freed
    // when the function returns, after the lock is gone.
    std::vector<AbstractElementRef> finished;
    {
        std::lock_guard<std::mutex> lock(releasedMutex);
        finished.swap(released);
    }
}

DataCacheRef KpoiGenerator::getCacheEntry() const
{
    return entry;
}

bool KpoiGenerator::hasUploadableData() const
{
    // The null test has to stand before the entry's own queries: the entry is first assigned in
    // generate.
    return isDone() && entry && entry->isReady() && !entry->isFailed() && !entry->isEmpty();
}

void KpoiGenerator::generate(const DeviceSegment& segment, int status, int devicePart)
{
    LW_LOG_I("Call generate");
    if (!group) {
        LW_LOG_W("Kpoi generation without a track group");
        return;
    }
    // The generator's own entry: a search of the list by segment could find an older one.
    entry = DataCache::addToList(group->getDataCaches(), segment, devicePart);
    entry->setStatus(status);

    // The worker gets its own copy of the settings, because a later call may change the members
    // while this job waits or runs.
    Job job;
    job.segment = segment;
    job.entry = entry;
    job.startMark = startMark;
    job.endMark = endMark;
    job.repeatShow = repeatShow;
    job.exporting = exporting;
    job.debugOutput = Developer::debugKpoiOutput;
    if (exporting) {
        job.folder = folder;
    } else if (job.debugOutput) {
        const fs::path dataDir = appDataDir.empty() ? platform::appDataDir() : appDataDir;
        job.folder = dataDir / "debugKpoi";
    }
    // The lane is read and cloned on the calling thread, so the worker does not have to touch the
    // live show. If this throws or there is no export lane, the job runs without elements and ends
    // with an empty script and the message about missing images.
    try {
        exportTrack = group->getExportTrack(segment);
        if (exportTrack) {
            job.laneSegment = exportTrack->getDeviceSegment();
            job.elements = cloneElementsInMarks(exportTrack->getElements(), startMark, endMark);
        }
    } catch (const std::exception& e) {
        LW_LOG_EXC("Failed to prepare the Kpoi export lane.", e);
        job.elements.clear();
    }

    // With none pending every worker is past its last step, so joining them is immediate and
    // keeps the list from growing with every export.
    if (pending.load() == 0)
        wait();
    done.store(false);
    ++pending;
    // If no thread can be started, no worker will fill the entry or count down. Both are done
    // here, so that the owner does not wait for a script that never comes.
    try {
        workers.emplace_back(&KpoiGenerator::tGenerate, this, std::move(job));
    } catch (const std::system_error& e) {
        LW_LOG_EXC("Failed to start the Kpoi generator thread.", e);
        entry->setKpoiData(std::string());
        if (--pending == 0)
            done.store(true);
    }
}

void KpoiGenerator::tGenerate(Job job)
{
    std::string prefix;
    try {
        // Held for the whole job, so workers started by several generate calls take turns rather
        // than export side by side.
        std::lock_guard<std::mutex> lock(mutex);
        prefix = utils::threadLogPrefix();
        bool stored = false;
        try {
            LW_LOG_I(prefix << "New thread for Kpoi generator...");
            LW_LOG_I(prefix << "Call get exportable elements");
            const bool writeFiles = job.debugOutput || job.exporting;
            std::unique_ptr<ExportFiles> files;
            std::string script;
            if (!job.elements.empty()) {
                job.entry->setProgress(0);
                setStatusProgressText("Composing...");
                if (writeFiles) {
                    // The debug folder is made on demand, while a folder chosen for an export must
                    // already exist. An error is not looked at here because ExportFiles::prepare
                    // tests the folder itself.
                    std::error_code ec;
                    if (!job.exporting)
                        fs::create_directories(job.folder, ec);
                    files = std::make_unique<ExportFiles>(job.folder, job.segment);
                }
                const DataCacheRef target = job.entry;
                const bool exportingNow = job.exporting;
                // Each element is exported when its block is due and dropped once written: its
                // surface is many times the size of the text it becomes.
                size_t records = 0;
                script = getKpoiData(
                    job.elements.size(),
                    [&](size_t i) {
                        // An element without data gives no picture and takes no number: if element
                        // 0 has none, the picture of element 1 is "0.png".
                        ElementDataRef data = getExportRecord(job, i);
                        if (data && files)
                            files->saveElementImage(records, data->surface);
                        records += data ? 1 : 0;
                        return data;
                    },
                    job.segment, job.startMark, job.endMark, job.repeatShow,
                    [target, exportingNow](int percent) {
                        target->setProgress(percent);
                        if (exportingNow)
                            postStatusMessage("Composing... " + std::to_string(percent) + "%", true);
                    });
                job.entry->setProgress(-1);
            }
            if (script.empty())
                postStatusMessage("The track does not contain images", false);
            lineCount.store(countLines(script));
            // The cache takes the script over; only the export files still need it here.
            const bool keep = files && !script.empty();
            job.entry->setKpoiData(keep ? script : std::move(script));
            stored = true;

            // An empty script has nothing to write; the message above already said why.
            if (keep) {
                files->saveScript(script);
                if (job.exporting)
                    postStatusMessage(files->written() ? "Kpoi data exported." : "Kpoi data could not be exported.",
                                      false);
            }
        } catch (...) {
            LW_LOG_CURRENT_EXC(prefix + "Kpoi generation failed.");
            job.entry->setProgress(-1);
            // Ready and empty (or failed, on ZO2 hardware): never sent, and the owner stops
            // waiting. A script already stored stays: only its export files failed.
            if (!stored)
                job.entry->setKpoiData(std::string());
            if (job.exporting)
                postStatusMessage("Kpoi data could not be exported.", false);
        }
        // The clones are handed over after success and failure alike. The list takes its
        // references before the job drops its own, so the last reference does not die on this
        // thread.
        std::lock_guard<std::mutex> releasedLock(releasedMutex);
        released.insert(released.end(), job.elements.begin(), job.elements.end());
        job.elements.clear();
    } catch (...) {
        LW_LOG_CURRENT_EXC(prefix + "Kpoi generator thread failed.");
    }
    // Stands outside both try blocks, so a failed job is counted down as well. The worker that
    // brings the count to 0 reports everything done.
    if (--pending == 0)
        done.store(true);
}

std::vector<AbstractElementRef> KpoiGenerator::cloneElementsInMarks(const std::vector<AbstractElementRef>& lane,
                                                                    int startMark, int endMark)
{
    std::vector<AbstractElementRef> clones;
    for (const AbstractElementRef& element : lane) {
        // Touching a mark is not enough: with marks 1000 and 2000 an element from 500 to 1000 is
        // left out, while one from 1999 to 3000 is kept and later cut to 2000.
        if (!element || element->getEndTime() <= startMark || element->getStartTime() >= endMark)
            continue;
        AbstractElementRef copy = element->clone();
        // The listeners reach into the live show, which the worker must never touch.
        copy->clearListeners();
        // A template exports one pass of its pattern, without the repeats a lane element has.
        copy->setTemplate(true);
        copy->setTemplateOverride(true);
        clones.push_back(copy);
    }
    return clones;
}

// Converts the clone in place from the lane's segment to the target's before rendering it, so it
// should run once per element of a job; a second call would apply the segment change again. An
// index past the end throws std::out_of_range.
ElementDataRef KpoiGenerator::getExportRecord(Job& job, size_t index)
{
    LW_LOG_I(utils::threadLogPrefix() << "copy element and change device type");
    const AbstractElementRef& copy = job.elements.at(index);
    copy->onDeviceSegmentChanged(job.laneSegment, job.segment);
    ElementDataRef data = copy->getExportData(job.segment);
    if (!data)
        return data;
    // The element may reach beyond the marks. With marks 1000 and 5000, a record from 0 to 2000
    // becomes 1000 to 2000, which also lowers the number of columns it gets.
    data->startTime = std::max(data->startTime, job.startMark);
    data->endTime = std::min(data->endTime, job.endMark);
    return data;
}

// Renders all elements at once and keeps their surfaces in memory together. It changes the job's
// clones through getExportRecord, so it must not be combined with another export of the same job.
std::vector<ElementDataRef> KpoiGenerator::getExportableElements(Job& job)
{
    LW_LOG_I(utils::threadLogPrefix() << "Call get exportable elements");
    std::vector<ElementDataRef> result;
    for (size_t i = 0; i < job.elements.size(); ++i)
        if (ElementDataRef data = getExportRecord(job, i))
            result.push_back(std::move(data));
    return result;
}

int KpoiGenerator::pixelCount(const DeviceSegment& segment)
{
    // A list of LED indices takes precedence over the resolution, as it may address fewer or more
    // LEDs.
    return segment.leds.indices.empty() ? segment.resolution : int(segment.leds.indices.size());
}

int KpoiGenerator::columnsForDuration(int start, int end, double columnMicroS)
{
    // Written as a negated comparison so that NaN is turned away along with 0 and negative times.
    if (!(columnMicroS > 0.0))
        return 0;
    // Only whole columns count: 100 ms at 300 microseconds a column is 333.3, so 333. The result
    // is limited before the cast, since converting a double too large for int is undefined.
    const double columns = std::floor(float(int64_t(end - start) * 1000) / columnMicroS);
    if (columns <= 0.0)
        return 0;
    return columns >= double(INT32_MAX) ? INT32_MAX : int(columns);
}

std::string KpoiGenerator::colourText(uint8_t r, uint8_t g, uint8_t b)
{
    char text[8 + 1];
    colourDigits(text, r, g, b);
    return text;
}

void KpoiGenerator::writeGapBlock(std::string& out, int& lines, int fromMs, int toMs, const DeviceSegment& segment)
{
    // Elements that touch or overlap leave no gap, and then nothing is written.
    if (toMs <= fromMs)
        return;
    const int pixels = pixelCount(segment);
    // ZO2 scripts state the pixel count in each block; for other hardware getKpoiData writes it
    // once in the head.
    if (segment.hardware.isZo2Hardware())
        writeLine(out, lines, "*X" + std::to_string(pixels));
    writeLine(out, lines, "*P1000");
    // The gap is one black column in steps of 1000 microseconds, so its length in milliseconds is
    // the step count: 250 ms gives "*Z250".
    const float micros = float(int64_t(toMs - fromMs) * 1000);
    writeLine(out, lines, "*Z" + std::to_string(int64_t(std::floor(micros / 1000))));
    // 200 pixels become a line of 136 and one of 64, as a run line takes at most kMaxRun.
    if (pixels > kMaxRun) {
        writeLine(out, lines, "*" + std::to_string(kMaxRun) + ",0x000000");
        writeLine(out, lines, "*" + std::to_string(pixels - kMaxRun) + ",0x000000");
    } else {
        writeLine(out, lines, "*" + std::to_string(pixels) + ",0x000000");
    }
    writeLine(out, lines, "*K");
}

bool KpoiGenerator::writeImageBlock(std::string& out, int& lines, const ElementData& data,
                                    const DeviceSegment& segment)
{
    const int columns = columnsForDuration(data.startTime, data.endTime, data.columnMicroS);
    // Shorter than one column: no column time exists for it; its time stays in the gaps.
    if (columns <= 0)
        return false;
    const double duration = double(int64_t(data.endTime - data.startTime) * 1000);
    // The column time is stretched so that whole columns fill the full duration, in 256ths of a
    // microsecond, rounded. For 100 ms and 333 columns: 100000 / 333 * 256 is 76876.88, written as
    // 76877.
    const auto columnTime = int64_t(std::floor(duration / columns * 256.0 + 0.5));
    const platform::Surface8u& surface = data.surface;
    const int width = surface.getWidth();
    if (segment.hardware.isZo2Hardware())
        writeLine(out, lines, "*X" + std::to_string(std::min(pixelCount(segment), surface.getHeight())));
    writeLine(out, lines, "*p" + std::to_string(columnTime));
    writeLine(out, lines, "*Z" + std::to_string(columns));
    // Columns beyond the duration would never be reached, so a picture wider than the column count
    // is cut.
    writeFirstColumns(out, lines, surface, segment, std::min(width, columns));
    // Spacing follows the picture only if time is left after it, and no more than that: width 50,
    // 60 columns and spacing 20 give "*S10".
    if (data.spacing > 0 && width < columns)
        writeLine(out, lines, "*S" + std::to_string(std::min(data.spacing, columns - width)));
    writeLine(out, lines, "*K");
    return true;
}

void KpoiGenerator::writeFirstColumns(std::string& out, int& lines, const platform::Surface8u& surface,
                                      const DeviceSegment& segment, int count)
{
    // ledRows divides by the height, so an empty surface has to be turned away before rowStarts is
    // called.
    const int height = surface.getHeight();
    if (height <= 0)
        return;
    writeColumnRange(out, lines, surface, 0, std::min(count, surface.getWidth()), rowStarts(surface, segment));
}

void KpoiGenerator::writeColumns(std::string& out, int& lines, const platform::Surface8u& surface, int x,
                                 const DeviceSegment& segment)
{
    const int height = surface.getHeight();
    if (height <= 0 || x < 0 || x >= surface.getWidth())
        return;
    writeColumnRange(out, lines, surface, x, x + 1, rowStarts(surface, segment));
}

std::string KpoiGenerator::getKpoiData(const std::vector<ElementDataRef>& elements, const DeviceSegment& segment,
                                       int startMark, int endMark, bool repeatShow,
                                       const std::function<void(int)>& progress)
{
    // The lambda refers to the caller's vector, which is enough because records are fetched before
    // this call returns.
    return getKpoiData(
        elements.size(), [&elements](size_t i) { return elements[i]; }, segment, startMark, endMark, repeatShow,
        progress);
}

std::string KpoiGenerator::getKpoiData(size_t count, const std::function<ElementDataRef(size_t)>& record,
                                       const DeviceSegment& segment, int startMark, int endMark, bool repeatShow,
                                       const std::function<void(int)>& progress)
{
    if (count == 0)
        return {};
    LW_LOG_I(utils::threadLogPrefix() << "Generating Kpoi data for device: " << segment.resolution);
    const bool zo2 = segment.hardware.isZo2Hardware();
    // Written in place: the line count of the head is filled in at the end, so the script is
    // never copied behind a head of its own.
    static constexpr char kHead[] = "*L00000000\n";
    std::string script = kHead;
    int lines = 1; // the "*L" line
    if (!zo2)
        writeLine(script, lines, "*X" + std::to_string(pixelCount(segment)));
    writeLine(script, lines, "*G2250");
    int previousEnd = startMark;
    bool any = false;
    for (size_t i = 0; i < count; ++i) {
        // A null record is skipped without a trace in the script; if all are null, the result is
        // empty, just as for a count of 0.
        if (const ElementDataRef data = record(i)) {
            any = true;
            // Tested before the gap is written, since a gap must not be closed for a block that
            // will not follow. A record too short for one column leaves previousEnd alone, so the
            // next gap covers its time as well.
            if (columnsForDuration(data->startTime, data->endTime, data->columnMicroS) > 0) {
                writeGapBlock(script, lines, previousEnd, data->startTime, segment);
                writeImageBlock(script, lines, *data, segment);
                previousEnd = data->endTime;
            }
        }
        // The percentage is that of the elements before this one: four elements report 0, 25, 50
        // and 75, never 100.
        if (progress)
            progress(int(float(i) * 100.0f / float(count)));
    }
    if (!any)
        return {};
    writeGapBlock(script, lines, previousEnd, endMark, segment);
    if (repeatShow)
        writeLine(script, lines, "*J0");
    writeLine(script, lines, "*E");

    char count8[16];
    const int digits = std::snprintf(count8, sizeof count8, "%08d", lines);
    // Replaces the eight zeros after "*L": kHead is 12 bytes with its terminator, less "*L", the
    // line feed and the terminator. 1234 lines give "*L00001234".
    script.replace(2, sizeof kHead - 4, count8, size_t(digits));
    // The cache keeps the script as long as the show stands: without the room it grew into.
    script.shrink_to_fit();
    return script;
}

bool KpoiGenerator::saveKpoiScript(const std::string& script, const fs::path& path)
{
    std::string error;
    if (platform::replaceFile(path, script, &error))
        return true;
    LW_LOG_E(utils::threadLogPrefix() << "Failed to write Kpoi script " << path.string() << ": " << error);
    return false;
}

platform::Surface8u KpoiGenerator::kpoiImage(const std::string& script)
{
    // Two walks over the same lines: the first measures, the second paints.
    const std::vector<std::string> lines = utils::splitLines(script);
    int width = 0;
    int height = 0;
    for (int pass = 0; pass < 2; ++pass) {
        platform::Surface8u picture;
        if (pass == 1) {
            // The grey background stays visible where the script paints nothing, such as columns
            // skipped by "*S", and sets them apart from pixels written as black.
            picture = platform::Surface8u(width, height, true);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    picture.setPixel(x, y, 20, 20, 20, 255);
        }
        int columnHeight = 0;
        int fill = 0;
        int x = 0;
        for (const std::string& line : lines) {
            const std::vector<std::string> tokens = utils::split(line, "*,\n");
            if (tokens.empty())
                continue;
            const std::string& head = tokens[0];
            if (head[0] == 'X') {
                columnHeight = utils::safeStoi(head.substr(1), 0);
                // Blocks may state different pixel counts, so the picture takes the largest, and
                // shorter columns stand on its bottom edge.
                height = pass == 0 ? std::max(height, columnHeight) : height;
            } else if (head[0] == 'S') {
                // Lines with other letters are passed over, so times and repeats do not show: a
                // gap of any length is a single black column.
                x += std::max(0, utils::safeStoi(head.substr(1), 0));
            } else if (head[0] >= '0' && head[0] <= '9' && tokens.size() >= 2 && columnHeight > 0) {
                const int run = utils::safeStoi(head, 0);
                const auto colour = uint32_t(utils::safeStoul(tokens[1], 0, nullptr, 16));
                for (int k = 0; k < run; ++k) {
                    // The first pixel of a column is at the bottom, matching the order ledRows
                    // uses without an index list.
                    const int y = height - 1 - fill;
                    if (pass == 1 && x < width && y >= 0 && y < height)
                        picture.setPixel(x, y, uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour), 255);
                    // A column ends by its pixel count, not by a line: with "*X4" a run of 6 fills
                    // one column and two pixels of the next. A last column left unfinished adds
                    // nothing to the width, and the bounds test keeps it from being painted.
                    if (++fill >= columnHeight) {
                        fill = 0;
                        ++x;
                    }
                }
            }
        }
        if (pass == 0)
            width = x;
        else
            return picture;
    }
    return {};
}

bool KpoiGenerator::saveKpoiAsImage(const std::string& script, const fs::path& path)
{
    const std::string prefix = utils::threadLogPrefix();
    // Errors end here as false, so a picture that cannot be made does not undo the script saved
    // before it.
    try {
        const platform::Surface8u picture = kpoiImage(script);
        LW_LOG_I(prefix << "Width = " << picture.getWidth() << " Height = " << picture.getHeight());
        LW_LOG_I(prefix << "Write image");
        platform::saveImage(picture, path);
        return true;
    } catch (const std::exception& e) {
        LW_LOG_EXC(prefix + "Error write image. ", e);
        return false;
    }
}

// Members are initialised in the order the class declares them, so name has to be declared before
// showFolder, and showFolder before imageFolder. Nothing is created on disk until the first save
// calls prepare.
KpoiGenerator::ExportFiles::ExportFiles(const fs::path& folder, const DeviceSegment& segment)
    : folder(folder), name(exportStamp() + " " + std::to_string(segment.resolution)), showFolder(folder / name),
      imageFolder(showFolder / (name + " images"))
{
}

bool KpoiGenerator::ExportFiles::prepare()
{
    // prepared is 0 before the first try, 1 when the folders stand and -1 after a failure, so a
    // missing folder is logged once and later saves return at once.
    if (prepared != 0)
        return prepared > 0;
    prepared = -1;
    ok = false;
    std::error_code ec;
    if (folder.empty() || !fs::is_directory(folder, ec)) {
        LW_LOG_E(utils::threadLogPrefix() << "Kpoi export folder missing: " << folder.string());
        return false;
    }
    // Creates showFolder on the way, as it is the parent of imageFolder.
    fs::create_directories(imageFolder, ec);
    if (ec) {
        LW_LOG_E(utils::threadLogPrefix() << "Failed to create " << imageFolder.string() << ": " << ec.message());
        return false;
    }
    prepared = 1;
    ok = true;
    return true;
}

void KpoiGenerator::ExportFiles::saveElementImage(size_t index, const platform::Surface8u& surface)
{
    if (!prepare())
        return;
    // An element without columns has no picture to show.
    if (surface.empty())
        return;
    try {
        platform::saveImage(surface, imageFolder / (std::to_string(index) + ".png"));
    } catch (const std::exception& e) {
        LW_LOG_EXC(utils::threadLogPrefix() + "Failed to write element image.", e);
        ok = false;
    }
}

void KpoiGenerator::ExportFiles::saveScript(const std::string& script)
{
    if (!prepare())
        return;
    // The save stands left of && so that it is tried even if something failed earlier; the other
    // way round, one bad element picture would keep the script from being written.
    ok = saveKpoiScript(script, showFolder / (name + ".kpoi")) && ok;
    ok = saveKpoiAsImage(script, showFolder / (name + ".png")) && ok;
}

bool KpoiGenerator::writeKpoiFiles(const std::string& script, const DeviceSegment& segment,
                                   const std::vector<ElementDataRef>& elements, const fs::path& folder)
{
    ExportFiles files(folder, segment);
    files.saveScript(script);
    // Pictures are numbered by position here, and the elements are used without a null test, so
    // the list must not hold null entries.
    for (size_t i = 0; i < elements.size(); ++i)
        files.saveElementImage(i, elements[i]->surface);
    return files.written();
}

void KpoiGenerator::exportKpoiToFolder(const std::shared_ptr<TrackList>& trackList)
{
    exportKpoiToFolder(trackList ? trackList->getActiveGroup() : TrackGroupRef());
}

void KpoiGenerator::exportKpoiToFolder(const TrackGroupRef& activeGroup)
{
    const fs::path chosen = platform::Dialogs::getFolderPath(exportQsfDir);
    if (chosen.empty()) {
        postStatusMessage("Please select a folder.", false);
        return;
    }
    if (!activeGroup)
        return;
    // generate copies these members into its job, so they have to be set before it is called.
    group = activeGroup;
    exportQsfDir = chosen;
    folder = chosen;
    exporting = true;
    DeviceSegment segment;
    try {
        segment = group->getDeviceConfig().getMergedSegment();
    } catch (const std::exception& e) {
        LW_LOG_EXC("Kpoi export failed.", e);
        postStatusMessage("Kpoi data could not be exported.", false);
        return;
    }
    postStatusMessage("Composing... 0%", false);
    generate(segment, 0, 0);
}

} // namespace gm
