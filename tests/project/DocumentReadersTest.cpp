// The document reader takes strict JSON with RapidJSON and leaves everything else to jsoncpp,
// the reader every stored project was opened with so far. Both must give one tree, hence one
// show, for every document: the fuzz seeds, documents our writer makes, and the corners of the
// grammar where the two libraries differ; and the bounds refuse a document before either runs.
#include <fstream>
#include <sstream>

#include "effects/ZoDotsElement.h"
#include "effects/ZoFlashElement.h"
#include "effects/ZoGradientElement.h"
#include "effects/ZoPulseElement.h"
#include "effects/ZoRainbowElement.h"
#include "formats/ZipArchiveReader.h"
#include "core/Constants.h"
#include "platform/LogCaptureSink.h"
#include "ProjectTreeTestSupport.h"

using namespace gm;
using namespace projtest;
using platform::JsonTree;

namespace {

// The first difference between two trees, as a path and a reason; empty when they are equal.
std::string difference(const JsonTree& a, const JsonTree& b, const std::string& where = "root") {
    if (a.getKey() != b.getKey())
        return where + ": key \"" + a.getKey() + "\" against \"" + b.getKey() + "\"";
    if (a.getNodeType() != b.getNodeType() || a.getValueType() != b.getValueType())
        return where + ": different kinds of node";
    if (a.isValue() && a.getValueType() != JsonTree::ValueType::Null &&
        a.getValue<std::string>() != b.getValue<std::string>())
        return where + ": \"" + a.getValue<std::string>() + "\" against \"" + b.getValue<std::string>() + "\"";
    if (a.size() != b.size())
        return where + ": " + std::to_string(a.size()) + " children against " + std::to_string(b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        std::string inner = difference(a.getChild(i), b.getChild(i), where + "/" + std::to_string(i));
        if (!inner.empty())
            return inner;
    }
    return {};
}

struct Outcome {
    bool parsed = false;
    JsonTree tree;
    std::string error;
};

Outcome readWith(const std::function<JsonTree()>& read) {
    Outcome outcome;
    try {
        outcome.tree = read();
        outcome.parsed = true;
    } catch (const JsonTree::ExcParseError& e) {
        outcome.error = e.what();
    }
    return outcome;
}

// What the reader in use gives against what jsoncpp alone gives; fastTaken tells whether
// RapidJSON read it.
void expectSameAsReference(const std::string& text, const std::string& name, bool* fastTaken = nullptr) {
    SCOPED_TRACE(name);
    const JsonTree::ParseLimits limits;
    const Outcome reference = readWith([&] { return JsonTree::parseReference(text, limits); });
    const Outcome used = readWith([&] { return JsonTree::parse(text, limits); });
    JsonTree fast;
    const bool taken = JsonTree::parseFast(text, limits, fast);
    if (fastTaken)
        *fastTaken = taken;
    ASSERT_EQ(used.parsed, reference.parsed) << used.error << " / " << reference.error;
    if (!reference.parsed) {
        EXPECT_FALSE(taken) << "RapidJSON took a document jsoncpp refuses";
        EXPECT_EQ(used.error, reference.error);
        return;
    }
    EXPECT_EQ(difference(used.tree, reference.tree), "");
    if (taken) {
        EXPECT_EQ(difference(fast, reference.tree), "");
    }
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Every document among the seeds: the JSON ones whole, and the document entry of each
// archive seed.
std::vector<std::pair<std::string, std::string>> seedDocuments() {
    std::vector<std::pair<std::string, std::string>> documents;
    const std::filesystem::path corpus = LW_FUZZ_CORPUS_DIR;
    for (const char* target : {"JsonTreeFuzz", "ProjectDocumentFuzz", "LegacyProjectTreeFuzz", "DeviceConfigFuzz"})
        for (const auto& entry : std::filesystem::directory_iterator(corpus / target))
            documents.emplace_back(entry.path().filename().string(), readFile(entry.path()));
    for (const auto& entry : std::filesystem::directory_iterator(corpus / "ProjectArchiveFuzz")) {
        ZipArchiveReader zip;
        std::ostringstream text;
        if (zip.open(entry.path().string()) && zip.selectEntry(projectJsonName) && zip.extractTo(text))
            documents.emplace_back(entry.path().filename().string() + ": " + projectJsonName, text.str());
    }
    return documents;
}

// The show a document makes, written back: what a reader difference would change.
std::string showFrom(const JsonTree& document) {
    resetProjectState();
    Rectf area{0, 0, 800, 400};
    auto list = std::make_shared<TrackList>();
    list->setup(&area, &area);
    ProjectDocument reader(list, std::make_shared<PreviewSettings>(), std::make_shared<LoadControl>());
    std::string text;
    try {
        reader.readOpen(document, tempDir / "none");
    } catch (const std::exception& e) {
        text = std::string("refused: ") + e.what() + "\n";
    }
    text += reader.projectText(reader.getProjectData());
    resetProjectState();
    return text;
}

} // namespace

class DocumentReadersTest : public ProjectTreeTestBase {};

TEST_F(DocumentReadersTest, BothReadersGiveOneTreeAndOneShowForEverySeed) {
    Session s(appData);
    platform::LogCaptureSink::Scope quiet;
    const auto documents = seedDocuments();
    ASSERT_GE(documents.size(), 20u);
    size_t takenByRapidJson = 0;
    for (const auto& [name, text] : documents) {
        bool taken = false;
        expectSameAsReference(text, name, &taken);
        takenByRapidJson += taken ? 1 : 0;
        JsonTree fast;
        if (!JsonTree::parseFast(text, JsonTree::ParseLimits(), fast) || !fast.isObject())
            continue;
        SCOPED_TRACE(name);
        const JsonTree reference = JsonTree::parseReference(text, JsonTree::ParseLimits());
        EXPECT_EQ(showFrom(fast), showFrom(reference));
    }
    // The seeds are mostly strict JSON: the fast reader must be the one that reads them.
    EXPECT_GE(takenByRapidJson, documents.size() / 2);
}

TEST_F(DocumentReadersTest, RapidJsonReadsWhatOurWriterWrites) {
    Session s(appData);
    TrackGroupRef group = s.addGroup("Mixed \"show\" \xC3\xA9\n", 12);
    auto& elements = group->getTrack(0)->getElements();
    AbstractElementRef kinds[] = {ZoGradientElement::getDefault()->clone(), ZoFlashElement::getDefault()->clone(),
                                  ZoRainbowElement::getDefault()->clone(), ZoDotsElement::getDefault()->clone(),
                                  ZoPulseElement::getDefault()->clone()};
    int start = 20000;
    for (const AbstractElementRef& element : kinds) {
        element->setTimes(start, start + 700);
        elements.push_back(element);
        start += 1000;
    }
    markers = {{1500}, {2500}};
    endMark = 31000;
    const std::string text = s.tree->getDocument().projectText(s.tree->getProjectData());
    bool taken = false;
    expectSameAsReference(text, "written show", &taken);
    EXPECT_TRUE(taken);
    JsonTree fast;
    ASSERT_TRUE(JsonTree::parseFast(text, JsonTree::ParseLimits(), fast));
    EXPECT_EQ(showFrom(fast), showFrom(JsonTree::parseReference(text, JsonTree::ParseLimits())));
    markers.clear();
}

TEST_F(DocumentReadersTest, TheCornersWhereTheLibrariesDifferGiveOneResult) {
    const std::string deep = [] {
        // The default depth limit is 1000: values at depth 999, 1000 and 1001.
        std::vector<std::string> texts;
        for (int depth : {999, 1000, 1001})
            texts.push_back(std::string(size_t(depth), '[') + std::string(size_t(depth), ']'));
        return texts[0] + "\n" + texts[1] + "\n" + texts[2];
    }();
    const std::string cases[] = {
        // numbers at the edges of jsoncpp's classes
        R"({"a": 9223372036854775807, "b": 9223372036854775808, "c": 18446744073709551615,
            "d": 18446744073709551616, "e": -9223372036854775808, "f": -9223372036854775809,
            "g": -0, "h": 0.1, "i": 1.0, "j": 1e5, "k": 1E-7, "l": 2147483648, "m": -1.5e300,
            "n": 1.00000049999, "o": 123456789.123})",
        R"([1e400, -1e400, 1e-400])",
        "[1" + std::string(400, '0') + "]",
        // members out of order, repeated, empty and odd keys
        R"({"b": 1, "a": 2, "b": 3, "": 4, "a\u0000b": 5, "\u00e9": 6, "B": 7})",
        R"({"x": {"z": [], "y": {}}, "w": null, "v": [true, false, null]})",
        // strings: escapes, surrogates, bytes that are no UTF-8
        R"(["\"\\\/\b\f\n\r\t", "\u0041\u00e9\u20ac\ud83d\ude00", "\udc00", "\ud800\u0041", "\ud800"])",
        "[\"\xff\xfe raw\", \"tab\there\"]",
        "[\"nul\0inside\"]",
        // what lies beyond strict JSON
        "\xEF\xBB\xBF{\"bom\": 1}",
        "// comment\r{\"a\": 1}",
        "// comment\r garbage\n{\"a\": 1}",
        "{\"a\": 1 /* inner */, \"b\": 2} // after",
        "[1, 2,]",
        "{\"a\": 1,}",
        "[01]",
        "[1.]",
        "[.5]",
        "[+1]",
        "['a']",
        "{} {}",
        "{}\0",
        "\"root\"",
        "42",
        "",
        "  \n ",
        "{\"a\": tru}",
        "[\"unterminated]",
        "{\"a\" 1}",
    };
    int i = 0;
    for (const std::string& text : cases)
        expectSameAsReference(text, "case " + std::to_string(i++) + ": " + text.substr(0, 40));
    std::istringstream depths(deep);
    std::string line;
    while (std::getline(depths, line))
        expectSameAsReference(line, "depth " + std::to_string(line.size() / 2));
}

TEST_F(DocumentReadersTest, TheBoundsRefuseBeforeEitherReaderRuns) {
    const std::string text = R"({"list": [1, 2, 3, 4, 5, 6, 7, 8], "name": "a fairly long text of more than sixty-four bytes, to be charged twice"})";
    // Eleven nodes and the long text's two extra charges: 13 in all.
    struct Case {
        std::size_t maxBytes, maxValues;
        bool refused;
    } cases[] = {
        {text.size(), 13, false},
        {text.size() - 1, 13, true},
        {text.size(), 12, true},
    };
    for (const Case& c : cases) {
        JsonTree::ParseLimits limits;
        limits.maxBytes = c.maxBytes;
        limits.maxValues = c.maxValues;
        SCOPED_TRACE(std::to_string(c.maxBytes) + " bytes, " + std::to_string(c.maxValues) + " values");
        if (c.refused)
            EXPECT_THROW(JsonTree::parse(text, limits), JsonTree::ExcTooLarge);
        else
            EXPECT_NO_THROW(JsonTree::parse(text, limits));
    }
}
