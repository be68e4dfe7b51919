// The bytes of generated Kpoi shows over every element kind whose export resamples its
// pattern (fewer columns, more columns, none), on Kpoi and ZO2 hardware, pinned to a stored
// script: a faster export must write exactly what the devices were given before.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <iomanip>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ImgTestSupport.h"
#include "ShowTestSupport.h"
#include "effects/ImgElement.h"
#include "effects/KpoiGenerator.h"
#include "effects/ZoDotsElement.h"
#include "effects/ZoFlashElement.h"
#include "effects/ZoGradientElement.h"
#include "effects/ZoPulseElement.h"
#include "effects/ZoRainbowElement.h"
#include "effects/ZoSolidElement.h"

using namespace gm;

namespace {

const char* const kFixture = LW_FIXTURE_DIR "/kpoi/element-kinds.txt";

DeviceSegment zo2Segment(int leds) {
    DeviceSegment segment = lwtest::plainSegment(leds, DeviceHardware::HW_ZO2_CUSTOM);
    segment.hardware.ledDensity = 144.0f;
    return segment;
}

// LEDs addressed from the far end, as a segment cut from a longer strip is.
DeviceSegment mappedSegment() {
    DeviceSegment segment = lwtest::plainSegment(24, DeviceHardware::HW_KPOI);
    segment.leds = LedMap({LedRange{4, 23}});
    return segment;
}

uint64_t fnv1a(const platform::Surface8u& surface) {
    uint64_t hash = 1469598103934665603ull;
    const size_t bytes = surface.getRowBytes() * size_t(surface.getHeight());
    for (size_t i = 0; i < bytes; ++i) {
        hash ^= surface.getData()[i];
        hash *= 1099511628211ull;
    }
    return hash;
}

class KpoiBytes : public imgtest::ImageStoreTest {
protected:
    using Make = std::function<AbstractElementRef()>;

    AbstractElementRef picture(int w, int h, float scale, float spacing) {
        const int id = add(imgtest::picture(w, h, [](int x, int y) {
            return Color(float((x * 37 + y * 11) % 256), float((x * y * 5) % 256), float((255 - x * 3 + y) % 256));
        }));
        return std::make_shared<ImgElement>(id, false, &store, scale, spacing);
    }

    // The script of elements of 700 ms, one every second, and what each record's whole
    // surface holds (the export folder's element pictures show all of it).
    static std::string generate(const DeviceSegment& segment, const std::vector<Make>& kinds) {
        std::vector<AbstractElementRef> lane;
        int start = 200;
        for (const Make& make : kinds) {
            AbstractElementRef element = make();
            element->setTimes(start, start + 700);
            lane.push_back(element);
            start += 1000;
        }
        KpoiGenerator::Job job;
        job.segment = segment;
        job.laneSegment = segment;
        job.startMark = 0;
        job.endMark = start;
        job.elements = KpoiGenerator::cloneElementsInMarks(lane, job.startMark, job.endMark);
        const std::vector<ElementDataRef> records = KpoiGenerator::getExportableElements(job);
        std::ostringstream text;
        text << KpoiGenerator::getKpoiData(records, segment, job.startMark, job.endMark, false, {});
        for (const ElementDataRef& r : records)
            text << "surface " << r->surface.getWidth() << "x" << r->surface.getHeight() << " " << std::hex
                 << fnv1a(r->surface) << std::dec << " column " << r->columnMicroS << "\n";
        return text.str();
    }

    std::vector<Make> everyKind() {
        return {
            [] { return std::make_shared<ZoSolidElement>(Color(0.9f, 0.2f, 0.4f)); },
            [] { return std::make_shared<ZoGradientElement>(Color(1.0f, 0.0f, 0.3f), Color(0.0f, 0.7f, 1.0f)); },
            // period 130 ms: 1,300 µs columns, kept
            [] { return std::make_shared<ZoFlashElement>(Color(1.0f), Color(0.1f, 0.5f, 0.0f), 35, 130); },
            // period 9 s: 90,000 µs columns, split into more
            [] { return std::make_shared<ZoFlashElement>(Color(0.3f), Color(0.0f, 0.0f, 1.0f), 60, 9000); },
            // 300 ms over 600 columns: 500 µs, halved to the device's limit
            [] { return std::make_shared<ZoRainbowElement>(Color(0.2f, 1.0f, 1.0f), 300); },
            [] { return std::make_shared<ZoRainbowElement>(Color(0.7f, 0.8f, 0.9f), 437); },
            [] { return std::make_shared<ZoDotsElement>(Color(0.0f, 1.0f, 0.5f), 2.0); },
            [] { return std::make_shared<ZoPulseElement>(Color(0.5f, 0.25f, 1.0f), 70); },
            [this] { return picture(40, 30, 1.0f, 0.0f); },
            [this] { return picture(90, 17, 0.5f, 1.0f); },
        };
    }

    struct Case {
        std::string name;
        DeviceSegment segment;
    };

    std::vector<Case> cases() {
        return {{"kpoi 36 LEDs", lwtest::plainSegment(36, DeviceHardware::HW_KPOI)}, {"zo2 20 LEDs", zo2Segment(20)}, {"mapped 20 of 24", mappedSegment()}};
    }

    static std::vector<std::string> splitCases(const std::string& text, std::vector<std::string>& names) {
        std::vector<std::string> bodies;
        std::istringstream in(text);
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind("== ", 0) == 0) {
                names.push_back(line.substr(3));
                bodies.emplace_back();
            } else if (!bodies.empty()) {
                bodies.back() += line + "\n";
            }
        }
        return bodies;
    }
};

} // namespace

TEST_F(KpoiBytes, EveryResampledElementKindWritesTheStoredScript) {
    std::ifstream file(kFixture, std::ios::binary);
    ASSERT_TRUE(file) << kFixture;
    std::stringstream stored;
    stored << file.rdbuf();
    std::vector<std::string> names;
    const std::vector<std::string> expected = splitCases(stored.str(), names);

    const std::vector<Case> table = cases();
    ASSERT_EQ(names.size(), table.size());
    for (size_t c = 0; c < table.size(); ++c) {
        SCOPED_TRACE(table[c].name);
        ASSERT_EQ(names[c], table[c].name);
        const std::string script = generate(table[c].segment, everyKind());
        if (script == expected[c])
            continue;
        // The first line that differs says more than two long texts.
        std::istringstream got(script), want(expected[c]);
        std::string a, b;
        int line = 1;
        while (std::getline(got, a) && std::getline(want, b) && a == b)
            ++line;
        ADD_FAILURE() << "line " << line << ": generated \"" << a << "\", stored \"" << b << "\"";
    }
}
