#include "preview/WaveformBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/Draw.h"
#include "core/Globals.h"

namespace gm {

namespace {

const ColorA waveformColour(0.1f, 0.662f, 0.557f, 0.8f);

uint32_t magnitudeBits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits & 0x7fffffffu;
}

// The largest magnitude of the samples, the scan ending as soon as it is exactly 1.0 (a later,
// larger sample then does not count). Blocks are scanned on the bit patterns, which order
// non-negative floats like integers and let the compiler vectorise; a block that reaches 1.0
// or holds a NaN is scanned again one sample at a time.
float peakUntilFullScale(const float* samples, size_t n) {
    constexpr uint32_t oneBits = 0x3f800000u, infinityBits = 0x7f800000u;
    constexpr size_t block = 1024;
    float peak = 0.0f;
    for (size_t from = 0; from < n; from += block) {
        const size_t to = std::min(n, from + block);
        uint32_t largest = 0;
        for (size_t i = from; i < to; ++i)
            largest = std::max(largest, magnitudeBits(samples[i]));
        if (largest < oneBits) {
            float value;
            std::memcpy(&value, &largest, sizeof value);
            peak = std::max(peak, value);
            continue;
        }
        for (size_t i = from; i < to; ++i) {
            if (magnitudeBits(samples[i]) > infinityBits)
                continue; // NaN
            peak = std::max(peak, std::fabs(samples[i]));
            if (peak == 1.0f)
                return peak;
        }
    }
    return peak;
}

} // namespace

WaveformBuilder::WaveformBuilder() = default;

WaveformBuilder::~WaveformBuilder() { clear(); }

void WaveformBuilder::request() {
    if (mState != idle)
        clear();
    mState = requested;
}

void WaveformBuilder::start(platform::AudioBufferRef buffer, size_t sampleRate) {
    if (mBuildThread.joinable())
        mBuildThread.join();
    mState = running;
    mBuildThread = std::thread(&WaveformBuilder::tBuild, this, std::move(buffer), sampleRate);
}

void WaveformBuilder::clear() {
    // Never hold the build mutex while joining: the build holds it until it ends.
    mStop = true;
    if (mBuildThread.joinable())
        mBuildThread.join();
    std::lock_guard<std::mutex> build(mBuildMutex);
    {
        std::lock_guard<std::mutex> lock(mSegmentsMutex);
        mSegments.clear();
        ++mRevision;
    }
    mStop = false;
    mState = idle;
}

bool WaveformBuilder::hasSegments() const {
    std::lock_guard<std::mutex> lock(mSegmentsMutex);
    return !mSegments.empty();
}

std::vector<WaveformSegmentRef> WaveformBuilder::getSegments() const {
    std::lock_guard<std::mutex> lock(mSegmentsMutex);
    return mSegments;
}

void WaveformBuilder::publish(std::shared_ptr<WaveformSegment>& segment) {
    if (!segment)
        return;
    std::lock_guard<std::mutex> lock(mSegmentsMutex);
    mSegments.push_back(std::move(segment));
    segment.reset();
    ++mRevision;
}

bool WaveformBuilder::stopped() {
    if (!mStop)
        return false;
    mState = idle;
    mStop = false;
    return true;
}

void WaveformBuilder::tBuild(platform::AudioBufferRef buffer, size_t sampleRate) {
    std::lock_guard<std::mutex> build(mBuildMutex);
    mState = running;
    const size_t n = buffer && buffer->getNumChannels() > 0 ? buffer->getNumFrames() : 0;
    float gain = 1.0f;
    const float msPerSample = 1.0f / (float(sampleRate) / 1000.0f);
    mMillisecondsPerSample = msPerSample;
    if (n == 0) {
        mState = built;
        return;
    }
    // Below 1,920 Hz the formula gives no step at all.
    const size_t step = std::max<size_t>(1, size_t(float(sampleRate) * float(decimation) / 48000.0f));
    const float* samples = buffer->getChannel(0);

    const float peak = peakUntilFullScale(samples, n);
    // A silent channel is drawn flat rather than divided by zero.
    if (peak != 1.0f && peak > 0.0f)
        gain = 1.0f / peak;

    // The extreme of each excursion beyond the threshold, one bit per sample: the first
    // sample beyond the threshold marks sample 0, and each crossing to the other side marks
    // the first highest (lowest) sample after the crossing before it, up to and with the
    // crossing sample; the last excursion's extreme is not marked. Each run is found with a plain search for the next crossing and
    // the extreme with a plain maximum, both free of the unpredictable branches a
    // sample-by-sample state machine takes on music. A stop is looked at once per run or
    // block.
    constexpr size_t block = 4096;
    std::vector<uint64_t> marks((n + 63) / 64, 0);
    const auto mark = [&](size_t i) { marks[i / 64] |= uint64_t(1) << (i % 64); };
    // The first index in [from, n) beyond the threshold on the given side (+1 above, -1 below).
    const auto nextCrossing = [&](size_t from, int side) {
        for (size_t i = from; i < n;) {
            if (stopped())
                return size_t(-1);
            const size_t to = std::min(n, i + block);
            if (side > 0) {
                for (; i < to; ++i)
                    if (samples[i] * gain > threshold)
                        return i;
            } else {
                for (; i < to; ++i)
                    if (samples[i] * gain < -threshold)
                        return i;
            }
        }
        return n;
    };
    size_t crossing = n;
    int direction = 0;
    for (size_t i = 0; i < n; ++i) {
        if (i % block == 0 && stopped())
            return;
        const float v = samples[i] * gain;
        if (v > threshold || v < -threshold) {
            crossing = i;
            direction = v > threshold ? 1 : -1;
            break;
        }
    }
    size_t extremeIndex = 0;
    float extreme = 0.0f;
    if (crossing < n)
        mark(extremeIndex);
    while (crossing < n) {
        const size_t next = nextCrossing(crossing + 1, -direction);
        if (next == size_t(-1))
            return;
        if (next >= n)
            break; // the last excursion
        // The run's extreme: the first sample of (crossing, next] holding its largest
        // (smallest) value, when that goes beyond the extreme kept so far (which starts at 0
        // and carries over runs that do not beat it). The sample that ends a run still counts
        // for it: the direction changes after it is looked at.
        {
            float best = samples[crossing + 1] * gain;
            if (direction > 0) {
                for (size_t i = crossing + 2; i <= next; ++i)
                    best = std::max(best, samples[i] * gain);
            } else {
                for (size_t i = crossing + 2; i <= next; ++i)
                    best = std::min(best, samples[i] * gain);
            }
            if (direction > 0 ? best > extreme : best < extreme) {
                size_t i = crossing + 1;
                while (i < next && samples[i] * gain != best)
                    ++i;
                extremeIndex = i;
                extreme = best;
            }
        }
        mark(extremeIndex);
        direction = -direction;
        crossing = next;
    }

    const auto point = [&](size_t k) {
        return glm::vec2(float(double(k) * double(msPerSample)), samples[k] * gain * heightScale + heightScale);
    };
    // The segment being filled; published once the next one begins, since marked peaks after
    // its last decimated point still join it.
    std::shared_ptr<WaveformSegment> segment;
    int m = 0;
    // Every step-th sample is a point; between two of them only the marked samples count, found
    // a word of marks at a time.
    for (size_t k = 0; k < n; k += step) {
        if ((k / step) % block == 0 && stopped())
            return;
        if (m == 0) {
            publish(segment);
            segment = std::make_shared<WaveformSegment>();
            // Room for as many kept peaks as points (music rarely has more), so the line is not
            // moved while it grows; room never used is never touched.
            segment->line.reserve(2 * size_t(pointsPerSegment) + 1);
            segment->start = uint64_t(double(k) * double(msPerSample));
        }
        segment->line.push_back(point(k));
        if (++m == pointsPerSegment) {
            if (k + 1 < n)
                segment->line.push_back(point(k + 1));
            segment->end = uint64_t(double(k + 1) * double(msPerSample));
            m = 0;
        }
        const size_t last = std::min(n, k + step);
        for (size_t i = k + 1; i < last;) {
            const uint64_t word = marks[i / 64] >> (i % 64);
            if (word == 0) {
                i = (i / 64 + 1) * 64;
                continue;
            }
            i += size_t(__builtin_ctzll(word));
            if (i < last)
                segment->line.push_back(point(i));
            ++i;
        }
    }
    segment->end = uint64_t(double(n) * double(msPerSample));
    publish(segment);
    mState = built;
}

void WaveformBuilder::draw(const glm::vec2& position, float zoom) const {
    Draw::flush();
    for (const WaveformSegmentRef& segment : getSegments())
        if (int64_t(segment->start) < int64_t(visibleEndTime) && int64_t(segment->end) > int64_t(visibleStartTime))
            Draw::polyline(segment->line, position, glm::vec2(zoom, 1.0f), waveformColour);
}

} // namespace gm
