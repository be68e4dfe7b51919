/*
 * Checks how audio samples become the polylines of a waveform. A build scales the first channel to
 * its peak, takes a point at regular steps of about 25 samples at 48 kHz, adds the extremes of
 * loud excursions between them, and cuts the result into segments of 4800 regular points. The
 * tests call request(), then start(), and wait for the built state, since building runs in the
 * background. Most compare with worked-out indices and heights; one compares with a slow, plain
 * version of the same algorithm. In a line, x is in milliseconds and y runs from 0 to 50 with
 * silence at 25.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "core/Draw.h"
#include "core/Globals.h"
#include "media/AudioReader.h"
#include "preview/PreviewTestSupport.h"
#include "preview/WaveformBuilder.h"
#include "support/AudioFixtures.h"

namespace {

using gm::WaveformBuilder;
using previewtest::waitFor;

// Just channel 0 is filled, and the expected values throughout are derived from it alone.
platform::AudioBufferRef bufferOf(const std::vector<float>& channel0) {
    auto buffer = std::make_shared<platform::AudioBuffer>(channel0.size(), 2);
    std::copy(channel0.begin(), channel0.end(), buffer->getChannel(0));
    return buffer;
}

// request() has to come before start(), as it puts the builder into the state from which a build
// begins.
std::vector<gm::WaveformSegmentRef> build(WaveformBuilder& builder, platform::AudioBufferRef buffer, size_t rate) {
    builder.request();
    builder.start(std::move(buffer), rate);
    // No segments when the build never ends: the test fails on them.
    if (!waitFor([&] { return builder.getState() == WaveformBuilder::built; })) {
        ADD_FAILURE() << "the waveform was never built";
        return {};
    }
    return builder.getSegments();
}

// A half-sine bump of the given height over [from, to], peaking in its middle.
void bump(std::vector<float>& samples, size_t from, size_t to, float height) {
    // Both ends are included and from must be smaller than to, as equal values would divide zero
    // by zero. For 27 to 47 the middle is sample 37, where the sine of half of pi gives the full
    // height.
    for (size_t i = from; i <= to; ++i)
        samples[i] = height * float(std::sin(M_PI * double(i - from) / double(to - from)));
}

// A segment holds 4800 points at a step of 25, so 120,000 samples or 2500 ms. Ten seconds
// therefore make four segments, and each but the last ends 1 ms before the next one starts.
TEST(WaveformBuilder, SegmentsCoverTwoAndAHalfSecondsAt48kHz) {
    std::vector<float> samples(480000);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.5f * float(std::sin(2 * M_PI * 100.0 * double(i) / 48000.0));
    WaveformBuilder builder;
    const auto segments = build(builder, bufferOf(samples), 48000);
    ASSERT_EQ(segments.size(), 4u);
    const uint64_t starts[] = {0, 2500, 5000, 7500};
    const uint64_t ends[] = {2499, 4999, 7499, 10000};
    for (size_t s = 0; s < 4; ++s) {
        EXPECT_EQ(segments[s]->start, starts[s]) << s;
        EXPECT_EQ(segments[s]->end, ends[s]) << s;
    }
    // The peak of 0.5 is scaled to the full height.
    float top = 0.0f, bottom = 50.0f;
    for (const auto& segment : segments)
        for (const glm::vec2& p : segment->line) {
            top = std::max(top, p.y);
            bottom = std::min(bottom, p.y);
        }
    EXPECT_NEAR(top, 50.0f, 0.01f);
    EXPECT_NEAR(bottom, 0.0f, 0.01f);
    EXPECT_FLOAT_EQ(builder.getMillisecondsPerSample(), 1.0f / 48.0f);
}

TEST(WaveformBuilder, KeepsTheExtremeOfEveryEndedExcursion) {
    // Excursions peak at samples 37 (+1.0), 88 (-0.8) and 140 (+0.6); at 48 kHz every 25th
    // sample is a point. The first crossing marks sample 0, each later one the extreme of the
    // run that ended; the last run's extreme is not kept.
    std::vector<float> samples(200, 0.0f);
    bump(samples, 27, 47, 1.0f);
    bump(samples, 78, 98, -0.8f);
    bump(samples, 130, 150, 0.6f);
    WaveformBuilder builder;
    const auto segments = build(builder, bufferOf(samples), 48000);
    ASSERT_EQ(segments.size(), 1u);
    std::vector<size_t> indices;
    // x is in milliseconds, so 48 samples per millisecond lead back to the index; rounding removes
    // the float error.
    for (const glm::vec2& p : segments[0]->line)
        indices.push_back(size_t(std::lround(p.x * 48.0f)));
    EXPECT_EQ(indices, (std::vector<size_t>{0, 25, 37, 50, 75, 88, 100, 125, 150, 175}));
    EXPECT_FLOAT_EQ(segments[0]->line[2].y, 50.0f); // gain 1: the peak is exactly 1.0
    // -0.8 * 25 + 25 = 5, the kept extreme at sample 88.
    EXPECT_FLOAT_EQ(segments[0]->line[5].y, 5.0f);
    // 200 samples last about 4.17 ms, and the end is cut to whole milliseconds, so 4.
    EXPECT_EQ(segments[0]->end, uint64_t(200.0 / 48.0));
}

// The step is rate * 25 / 48000 cut to a whole number: 44100 gives 22.97 and so 22, which makes 10
// points of 220 frames. At 1000 Hz it would be 0 and is raised to 1. A constant level of 0.3 is
// its own peak and is scaled to the top, 50.
TEST(WaveformBuilder, SilenceAndVeryLowRatesStillBuild) {
    struct Case {
        size_t rate;
        float level;
        size_t frames;
        size_t points;
    };
    const Case cases[] = {
        {48000, 0.0f, 1000, 40}, // silent: flat at the middle, not divided by zero
        {1000, 0.0f, 100, 100},  // below 1,920 Hz every sample is a point
        {1000, 0.3f, 100, 100},
        {44100, 0.0f, 220, 10},  // step 22
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        WaveformBuilder builder;
        const auto segments = build(builder, bufferOf(std::vector<float>(c.frames, c.level)), c.rate);
        ASSERT_EQ(segments.size(), 1u);
        EXPECT_EQ(segments[0]->line.size(), c.points);
        for (const glm::vec2& p : segments[0]->line)
            EXPECT_FLOAT_EQ(p.y, c.level > 0.0f ? 50.0f : 25.0f);
    }
}

// The height of sample 25 reveals the gain: unscaled it is 0.5 * 25 + 25 = 37.5, and with a peak
// of 2 it is 0.25 * 25 + 25 = 31.25. In the NaN case the peak is 0.5 itself, so the point reaches
// 50. The samples at 1030 and 2000 show that the scan also stops further into the buffer.
TEST(WaveformBuilder, PeakScanStopsAtExactlyFullScale) {
    struct Case {
        const char* name;
        std::vector<std::pair<size_t, float>> samples;
        float y25; // the point of sample 25, which is 0.5 before scaling
    };
    const Case cases[] = {
        {"full scale first: a larger sample after it does not count", {{10, 1.0f}, {20, 2.0f}}, 37.5f},
        {"larger first: scaled down", {{10, 2.0f}, {20, 1.0f}}, 31.25f},
        {"negative full scale", {{1030, -1.0f}, {2000, 4.0f}}, 37.5f},
        {"a NaN is passed over", {{3, std::nanf("")}}, 50.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> samples(3000, 0.0f);
        // At 48 kHz sample 25 falls on the regular grid, so it has a point whatever the samples
        // around it do.
        samples[25] = 0.5f;
        for (const auto& [index, value] : c.samples)
            samples[index] = value;
        WaveformBuilder builder;
        const auto segments = build(builder, bufferOf(samples), 48000);
        ASSERT_EQ(segments.size(), 1u);
        const auto& line = segments[0]->line;
        // Searched by time and not by position, because kept extremes before it would shift its
        // place in the line.
        const auto at25 = std::find_if(line.begin(), line.end(), [](const glm::vec2& p) { return std::lround(p.x * 48.0f) == 25; });
        ASSERT_NE(at25, line.end());
        EXPECT_FLOAT_EQ(at25->y, c.y25);
    }
}

// The build as its definition reads, one sample at a time: every point of every segment.
std::vector<std::vector<glm::vec2>> definitionPoints(const std::vector<float>& samples, size_t rate) {
    const size_t n = samples.size();
    float peak = 0.0f;
    // The scan ends at a peak of exactly 1. std::max returns its first argument when the
    // comparison is false, as it is with a NaN, so peak has to stand first for a NaN to be
    // skipped.
    for (size_t i = 0; i < n && peak != 1.0f; ++i)
        peak = std::max(peak, std::fabs(samples[i]));
    // Silence has a peak of 0 and keeps a gain of 1, which avoids the division by zero.
    const float gain = peak != 1.0f && peak > 0.0f ? 1.0f / peak : 1.0f;
    const float ms = 1.0f / (float(rate) / 1000.0f);
    const size_t step = std::max<size_t>(1, size_t(float(rate) * 25.0f / 48000.0f));
    std::vector<bool> marks(n);
    int d = 0;
    size_t e = 0;
    float f = 0.0f;
    for (size_t i = 0; i < n; ++i) {
        const float v = samples[i] * gain;
        // d still belongs to the run before this sample, so the sample that opens a run is not a
        // candidate for its extreme; the search starts at the next one. f needs no reset, because
        // the old extreme lies on the other side of zero. The strict comparison keeps the first of
        // equal values.
        if ((d == 1 && v > f) || (d == -1 && v < f)) {
            e = i;
            f = v;
        }
        // Values between -0.2 and 0.2 leave the direction as it is, so small noise around zero
        // does not end a run.
        const int next = v > 0.2f ? 1 : v < -0.2f ? -1 : d;
        if (next != d) {
            marks[e] = true;
            d = next;
        }
    }
    std::vector<std::vector<glm::vec2>> segments;
    const auto point = [&](size_t k) {
        return glm::vec2(float(double(k) * double(ms)), samples[k] * gain * 25.0f + 25.0f);
    };
    // l counts samples since the last regular point and m the regular points of the current
    // segment. A new segment is opened at the first regular point after m has gone back to 0.
    size_t l = 0;
    int m = 0;
    for (size_t k = 0; k < n; ++k) {
        if (l == 0) {
            if (m == 0)
                segments.emplace_back();
            segments.back().push_back(point(k));
            // A full segment also gets the sample right after its last regular point. At step 25
            // the 4800th point is sample 119,975, the closing one is 119,976 and the next segment
            // opens at 120,000. Extremes marked in between still go to the closed segment.
            if (++m == 4800) {
                if (k + 1 < n)
                    segments.back().push_back(point(k + 1));
                m = 0;
            }
        } else if (marks[k]) {
            segments.back().push_back(point(k));
        }
        l = (l + 1) % step;
    }
    return segments;
}

TEST(WaveformBuilder, MatchesTheSampleBySampleDefinition) {
    // The constant seed makes each run test the same signals.
    std::mt19937 random(7);
    std::normal_distribution<float> noise(0.0f, 0.15f);
    std::vector<std::pair<const char*, std::vector<float>>> signals;
    std::vector<float> music(300000), spikes(20000, 0.0f), quietStart(130000), plateaus(5000);
    float low = 0.0f;
    // Smoothed noise plus a tone that is switched off for the last 18,000 of each 48,000 samples,
    // which mixes loud and quiet stretches.
    for (size_t i = 0; i < music.size(); ++i) {
        low = 0.97f * low + noise(random);
        music[i] = 0.25f * low + 0.3f * float(std::sin(double(i) * 0.057)) * float(i % 48000 < 30000);
    }
    for (size_t i = 0; i < spikes.size(); i += 7)
        spikes[i] = (i / 7) % 3 == 0 ? -0.9f : 0.8f; // single-sample runs, some right after another
    // A sample of exactly 1 ends the peak scan and leaves the gain at 1. Its index is not a
    // multiple of 7, so it is an additional spike.
    spikes[10000] = 1.0f;
    for (size_t i = 0; i < quietStart.size(); ++i)
        quietStart[i] = i < 60000 ? 0.01f * noise(random) : noise(random);
    for (size_t i = 0; i < plateaus.size(); ++i)
        plateaus[i] = ((i / 40) % 2 ? 0.5f : -0.5f) + ((i / 40) % 5 == 0 ? 0.1f : 0.0f); // equal values: first wins
    signals = {{"music", music}, {"spikes", spikes}, {"quiet start", quietStart}, {"plateaus", plateaus}};
    for (const auto& [name, samples] : signals)
        for (size_t rate : {48000u, 44100u, 1000u}) {
            SCOPED_TRACE(std::string(name) + " at " + std::to_string(rate));
            WaveformBuilder builder;
            const auto segments = build(builder, bufferOf(samples), rate);
            const auto expected = definitionPoints(samples, rate);
            ASSERT_EQ(segments.size(), expected.size());
            for (size_t s = 0; s < segments.size(); ++s) {
                const auto& got = segments[s]->line;
                const auto& want = expected[s];
                // Finds the first differing point for the failure message, which gives its sample
                // number, or -1 where one of the lines has already ended. The comparison is exact,
                // so the reference must round in the same way as the builder.
                size_t first = 0;
                while (first < std::min(got.size(), want.size()) && got[first] == want[first])
                    ++first;
                ASSERT_TRUE(got == want) << "segment " << s << " differs from point " << first << ": "
                                         << (first < got.size() ? got[first].x * float(rate) / 1000.0f : -1.0f) << " instead of "
                                         << (first < want.size() ? want[first].x * float(rate) / 1000.0f : -1.0f);
            }
        }
}

// No samples is still a finished build: the state must reach built, or a caller that waits for it
// would wait until its limit.
TEST(WaveformBuilder, EmptyBufferIsBuiltWithoutSegments) {
    WaveformBuilder builder;
    EXPECT_TRUE(build(builder, std::make_shared<platform::AudioBuffer>(0, 2), 48000).empty());
    EXPECT_FALSE(builder.hasSegments());
}

TEST(WaveformBuilder, DecodedToneKeepsEveryHalfWavePeak) {
    lwtest::TempDir dir;
    const auto path = lwtest::makeTone(dir, "tone.wav", 440, 48000, 3);
    const platform::AudioBufferRef buffer = AudioReader(path).loadBuffer(48000);
    WaveformBuilder builder;
    const auto segments = build(builder, buffer, 48000);
    // Rounds up, so a last partial segment counts: 144,000 frames would give 2.
    ASSERT_EQ(segments.size(), (buffer->getNumFrames() + 119999) / 120000);

    // Points off the 25-sample grid are the kept peaks: all at full height, about one per
    // half-wave (880 per second) less those that fall on the grid.
    size_t peaks = 0;
    for (const auto& segment : segments) {
        int gridPoints = 0;
        for (size_t i = 0; i < segment->line.size(); ++i) {
            const glm::vec2& p = segment->line[i];
            const long sample = std::lround(double(p.x) * 48.0);
            if (sample % 25 == 0) {
                ++gridPoints;
                continue;
            }
            // The point that closes a full segment is the sample after its last grid point.
            const bool closingPoint = gridPoints == WaveformBuilder::pointsPerSegment &&
                                      std::lround(double(segment->line[i - 1].x) * 48.0) % 25 == 0 &&
                                      sample % 25 == 1;
            // Looking at the point before is possible because the segment's full count of grid
            // points has already been passed by then.
            if (!closingPoint) {
                ++peaks;
                EXPECT_NEAR(std::fabs(p.y - 25.0f), 25.0f, 0.2f) << "at sample " << sample;
            }
        }
    }
    // Three seconds hold 2640 half-waves. About one peak in 25 falls on the grid and is not
    // counted, which leaves some 2530, between the limits of 2376 and 2640.
    EXPECT_GT(peaks, size_t(3 * 880 * 0.9));
    EXPECT_LT(peaks, size_t(3 * 880));
}

// Eight million samples make it likely that the build is still running when the second request
// arrives. The state is checked without waiting: the request itself must drop the old result.
TEST(WaveformBuilder, RequestDuringABuildStopsItAndDropsItsSegments) {
    std::vector<float> samples(8000000);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = float(std::sin(double(i) * 0.05));
    WaveformBuilder builder;
    builder.request();
    builder.start(bufferOf(samples), 48000);
    builder.request();
    EXPECT_EQ(builder.getState(), WaveformBuilder::requested);
    EXPECT_FALSE(builder.hasSegments());
    builder.clear();
    EXPECT_EQ(builder.getState(), WaveformBuilder::idle);
}

// Records the polylines the builder draws.
class PolylineRecorder : public gm::DrawBackend {
public:
    void polyline(const std::vector<glm::vec2>& points, const glm::vec2& offset, const glm::vec2& scale,
                  const gm::ColorA& colour) override {
        // The first x is enough to tell which segment was drawn, since it equals the segment's
        // start time.
        calls.push_back({points.front().x, offset, scale, colour});
    }
    void flush() override { ++flushes; }
    struct Call {
        float firstX;
        glm::vec2 offset, scale;
        gm::ColorA colour;
    };
    std::vector<Call> calls;
    int flushes = 0;
};

// A segment is drawn when it starts before the window's end and ends after the window's start,
// both strictly. The window from 4999 to 5000 thus shows nothing: the second segment ends at 4999
// and the third starts at 5000.
TEST(WaveformBuilder, DrawsOnlyTheSegmentsInTheVisibleWindow) {
    WaveformBuilder builder;
    build(builder, bufferOf(std::vector<float>(480000, 0.1f)), 48000); // 0-2499, 2500-4999 ...
    PolylineRecorder recorder;
    gm::Draw::setBackend(&recorder);
    struct Case {
        int from, to;
        std::vector<float> firstX;
    };
    const Case cases[] = {
        {3000, 4000, {2500.0f}},
        {0, 2500, {0.0f}},             // starts must lie before the window's end
        {2499, 2501, {2500.0f}},       // and ends after its start
        {2498, 2501, {0.0f, 2500.0f}}, // and ends after its start
        {4999, 5000, {}},
        {9999, 20000, {7500.0f}},
        {10000, 20000, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        gm::visibleStartTime = c.from;
        gm::visibleEndTime = c.to;
        recorder.calls.clear();
        builder.draw({10.0f, 20.0f}, 0.5f);
        std::vector<float> drawn;
        for (const auto& call : recorder.calls) {
            drawn.push_back(call.firstX);
            EXPECT_EQ(call.offset, glm::vec2(10.0f, 20.0f));
            // Time is scaled by the given 0.5, while the height of the line stays as it was built.
            EXPECT_EQ(call.scale, glm::vec2(0.5f, 1.0f));
            EXPECT_EQ(call.colour, gm::ColorA(0.1f, 0.662f, 0.557f, 0.8f));
        }
        EXPECT_EQ(drawn, c.firstX);
    }
    // One flush for each of the seven windows, including the two that draw no line.
    EXPECT_EQ(recorder.flushes, 7);
    // The backend pointer is global and recorder is local, so it must be taken out before the
    // recorder is destroyed.
    gm::Draw::setBackend(nullptr);
}

} // namespace
