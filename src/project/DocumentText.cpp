#include "project/DocumentText.h"

#include <charconv>
#include <cstring>

#include "effects/ImgElement.h"
#include "effects/ZoDotsElement.h"
#include "effects/ZoFlashElement.h"
#include "effects/ZoGradientElement.h"
#include "effects/ZoPulseElement.h"
#include "effects/ZoRainbowElement.h"
#include "effects/ZoSolidElement.h"
#include "platform/JsonTree.h"
#include "project/ImageRecord.h"

namespace gm {

namespace {

// One member of a record; written in key order as the tree does.
struct Member {
    enum Kind { Int, Real, Bool, Colour };
    const char* key = "";
    Kind kind = Int;
    long long i = 0;
    double d = 0.0;
    Color c;
};

class Record {
public:
    void addInt(const char* key, long long value) { add(key, Member::Int).i = value; }
    void addReal(const char* key, double value) { add(key, Member::Real).d = value; }
    void addBool(const char* key, bool value) { add(key, Member::Bool).i = value ? 1 : 0; }
    void addColour(const char* key, const Color& value) { add(key, Member::Colour).c = value; }
    // The same rule as ImageRecord::addTo: a NaN never equals its default.
    template <typename T>
    void addRealIfDifferent(const char* key, T value, T defaultValue) {
        if (!(value == defaultValue))
            addReal(key, double(value));
    }
    void addBoolIfSet(const char* key, bool value) {
        if (value)
            addBool(key, true);
    }

    void write(std::string& out, int depth) {
        // A handful of members: insertion sort by key.
        for (int a = 1; a < count; ++a)
            for (int b = a; b > 0 && std::strcmp(members[b].key, members[b - 1].key) < 0; --b)
                std::swap(members[b], members[b - 1]);
        out += "{\r\n";
        for (int m = 0; m < count; ++m) {
            const Member& member = members[m];
            DocumentText::appendIndent(out, depth + 1);
            out += '"';
            out += member.key;
            out += "\" : ";
            switch (member.kind) {
            case Member::Int: DocumentText::appendInt(out, member.i); break;
            case Member::Real: DocumentText::appendReal(out, member.d); break;
            case Member::Bool: out += member.i ? "true" : "false"; break;
            case Member::Colour:
                out += "{\r\n";
                DocumentText::appendIndent(out, depth + 2);
                out += "\"b\" : ";
                DocumentText::appendReal(out, double(member.c.b));
                out += ",\r\n";
                DocumentText::appendIndent(out, depth + 2);
                out += "\"g\" : ";
                DocumentText::appendReal(out, double(member.c.g));
                out += ",\r\n";
                DocumentText::appendIndent(out, depth + 2);
                out += "\"r\" : ";
                DocumentText::appendReal(out, double(member.c.r));
                out += "\r\n";
                DocumentText::appendIndent(out, depth + 1);
                out += '}';
                break;
            }
            out += m + 1 < count ? ",\r\n" : "\r\n";
        }
        DocumentText::appendIndent(out, depth);
        out += '}';
    }

private:
    Member& add(const char* key, Member::Kind kind) {
        Member& member = members[count++];
        member.key = key;
        member.kind = kind;
        return member;
    }

    Member members[32];
    int count = 0;
};

} // namespace

void DocumentText::appendIndent(std::string& out, int depth) {
    static const std::string blanks(96, ' ');
    std::size_t n = std::size_t(depth) * 3;
    while (n > 0) {
        const std::size_t step = std::min(n, blanks.size());
        out.append(blanks.data(), step);
        n -= step;
    }
}

void DocumentText::appendInt(std::string& out, long long value) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

void DocumentText::appendReal(std::string& out, double value) {
    const std::string text = platform::JsonTree::formatReal(value);
    // JSON has no NaN or infinity; a whole number keeps a point so that it reads back as a real.
    if (text == "nan" || text == "inf" || text == "-inf") {
        out += "null";
        return;
    }
    out += text;
    if (text.find_first_of(".e") == std::string::npos)
        out += ".0";
}

bool DocumentText::appendRecord(std::string& out, const AbstractElement& element, int depth) {
    Record record;
    record.addInt("type", int(element.getType()));
    record.addInt("startTime", element.getStartTime());
    record.addInt("endTime", element.getEndTime());
    switch (element.getType()) {
    case imageElement: {
        const auto* img = dynamic_cast<const ImgElement*>(&element);
        if (!img)
            break;
        const ImageRecord image = ImageRecord::fromElement(*img);
        record.addInt("id", image.id);
        record.addReal("scale", image.scale);
        record.addReal("spacing", image.spacing);
        record.addBool("lockSizing", image.lockSizing);
        record.addBoolIfSet("adjFlipX", image.flipX);
        record.addBoolIfSet("adjFlipY", image.flipY);
        record.addBoolIfSet("adjMirrorX", image.mirrorX);
        record.addBoolIfSet("adjMirrorY", image.mirrorY);
        record.addRealIfDifferent("adjOffsetTop", image.offsetTop, 0.0f);
        record.addRealIfDifferent("adjOffsetBottom", image.offsetBottom, 0.0f);
        record.addBoolIfSet("keepOriginalSize", image.keepOriginalSize);
        record.addRealIfDifferent("adjRepeatV", image.repeatV, 1.0);
        record.addRealIfDifferent("adjBrightness", image.brightness, 1.0f);
        record.addRealIfDifferent("adjContrast", image.contrast, 1.0f);
        record.addRealIfDifferent("adjSaturation", image.saturation, 1.0f);
        record.addRealIfDifferent("adjHueShift", image.hueShift, 0.0f);
        record.addBoolIfSet("adjRecolor", image.recolor);
        record.addRealIfDifferent("adjRecolorHue", image.recolorHue, 0.0f);
        record.addBoolIfSet("adjFpsEnabled", image.fpsEnabled);
        record.addRealIfDifferent("adjFpsLimitMicros", image.fpsLimitMicros, -1.0);
        break;
    }
    case solidElement:
        if (const auto* solid = dynamic_cast<const ZoSolidElement*>(&element))
            record.addColour("color", solid->getColor());
        break;
    case gradientElement:
        if (const auto* gradient = dynamic_cast<const ZoGradientElement*>(&element)) {
            record.addColour("colorStart", gradient->getColorStart());
            record.addColour("colorEnd", gradient->getColorEnd());
        }
        break;
    case flashElement:
        if (const auto* flash = dynamic_cast<const ZoFlashElement*>(&element)) {
            record.addColour("colorStart", flash->getColorA());
            record.addColour("colorEnd", flash->getColorB());
            record.addInt("ratio", flash->getDuty());
            record.addInt("period", flash->getPeriod());
        }
        break;
    case rainbowElement:
        if (const auto* rainbow = dynamic_cast<const ZoRainbowElement*>(&element)) {
            record.addColour("colorStart", rainbow->getColor());
            record.addInt("period", rainbow->getPeriod());
        }
        break;
    case dotsElement:
        if (const auto* dots = dynamic_cast<const ZoDotsElement*>(&element)) {
            record.addColour("color", dots->getColor());
            record.addReal("spacing", dots->getSpacing());
        }
        break;
    case pulseElement:
        if (const auto* pulse = dynamic_cast<const ZoPulseElement*>(&element)) {
            record.addColour("color", pulse->getColor());
            record.addInt("period", pulse->getPeriod());
        }
        break;
    default: return false;
    }
    record.write(out, depth);
    return true;
}

} // namespace gm
