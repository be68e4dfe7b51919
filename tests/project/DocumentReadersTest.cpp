// The document reader takes strict JSON with RapidJSON and leaves everything else to jsoncpp,
// the reader every stored project was opened with so far. Both must give one tree, hence one
// show, for every document: the fuzz seeds, documents our writer makes, and the corners of the
// grammar where the two libraries differ; and the bounds refuse a document before either runs.
// The open reads the element records one at a time from the text (JsonDeferredDocument): the
// tree it rebuilds and the show it makes must be those of the whole tree.
#include <algorithm>
#include <fstream>
#include <sstream>
#include <thread>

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

// The whole tree again from a document read with lists left out.
JsonTree rebuilt(const platform::JsonDeferredDocument& deferred, const JsonTree& node) {
    if (node.isValue())
        return node;
    JsonTree copy = node.isArray() ? JsonTree::makeArray(node.getKey()) : JsonTree::makeObject(node.getKey());
    for (const JsonTree& child : node) {
        if (node.isArray())
            copy.pushBack(rebuilt(deferred, child));
        else
            copy.addChild(rebuilt(deferred, child));
    }
    for (size_t k = 0; k < deferred.getDeferredCount(node); ++k)
        copy.pushBack(deferred.getDeferredEntry(node, k));
    return copy;
}

std::string showFrom(const platform::JsonDeferredDocument& deferred) {
    resetProjectState();
    Rectf area{0, 0, 800, 400};
    auto list = std::make_shared<TrackList>();
    list->setup(&area, &area);
    ProjectDocument reader(list, std::make_shared<PreviewSettings>(), std::make_shared<LoadControl>());
    std::string text;
    try {
        reader.readOpen(deferred.getRoot(), tempDir / "none", &deferred);
    } catch (const std::exception& e) {
        text = std::string("refused: ") + e.what() + "\n";
    }
    text += reader.projectText(reader.getProjectData());
    resetProjectState();
    return text;
}

// The texts of every list left out, read by several threads at once as the open's workers read
// them, are the texts of its entries one by one.
void expectListTextsAsEntryTexts(const platform::JsonDeferredDocument& deferred) {
    const size_t lists = deferred.getDeferredListCount();
    const size_t threadCount = std::min<size_t>(4, lists);
    std::vector<std::vector<std::string>> texts(lists);
    std::vector<std::string> errors(threadCount);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < threadCount; ++t)
        threads.emplace_back([&, t] {
            std::vector<char> buffer;
            std::vector<std::string_view> read;
            try {
                for (size_t i = t; i < lists; i += threadCount) {
                    deferred.readDeferredTexts(i, buffer, read);
                    texts[i].assign(read.begin(), read.end());
                }
            } catch (const std::exception& e) {
                errors[t] = e.what();
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    for (const std::string& error : errors)
        EXPECT_EQ(error, "");
    for (size_t i = 0; i < lists; ++i) {
        const JsonTree& list = deferred.getDeferredList(i);
        ASSERT_EQ(texts[i].size(), deferred.getDeferredCount(list));
        for (size_t k = 0; k < texts[i].size(); ++k)
            EXPECT_EQ(texts[i][k], deferred.getDeferredText(list, k));
    }
}

// The deferred reading of text, from memory and from a file, against the whole tree: the same
// refusal, or the same tree once the left-out entries are put back, and (for a document whose
// root is an object) the same show. Answers whether entries were left out.
bool expectDeferredSameAsWhole(const std::string& text, const std::string& name,
                               const JsonTree::ParseLimits& limits = JsonTree::ParseLimits()) {
    SCOPED_TRACE(name);
    const Outcome whole = readWith([&] { return JsonTree::parse(text, limits); });
    const std::filesystem::path file = tempDir / "deferred.gm3";
    std::ofstream(file, std::ios::binary).write(text.data(), std::streamsize(text.size()));
    bool deferredAny = false;
    for (bool fromFile : {false, true}) {
        SCOPED_TRACE(fromFile ? "from a file" : "from memory");
        platform::JsonDeferredDocument deferred;
        Outcome outcome;
        try {
            if (fromFile)
                deferred.parseFile(file, limits, ProjectDocument::recordLists());
            else
                deferred.parse(text, limits, ProjectDocument::recordLists());
            outcome.parsed = true;
        } catch (const JsonTree::ExcParseError& e) {
            outcome.error = e.what();
        }
        EXPECT_EQ(outcome.parsed, whole.parsed) << outcome.error << " / " << whole.error;
        if (!outcome.parsed || !whole.parsed) {
            if (!fromFile) {
                EXPECT_EQ(outcome.error, whole.error);
            }
            continue;
        }
        EXPECT_EQ(difference(rebuilt(deferred, deferred.getRoot()), whole.tree), "");
        expectListTextsAsEntryTexts(deferred);
        if (whole.tree.isObject()) {
            EXPECT_EQ(showFrom(deferred), showFrom(whole.tree));
        }
        deferredAny = deferred.isDeferred();
    }
    std::filesystem::remove(file);
    return deferredAny;
}

} // namespace

class DocumentReadersTest : public ProjectTreeTestBase {};

TEST_F(DocumentReadersTest, TheRecordsReadOneByOneGiveTheWholeTreeAndShowForEverySeed) {
    Session s(appData);
    platform::LogCaptureSink::Scope quiet;
    size_t deferred = 0;
    for (const auto& [name, text] : seedDocuments())
        deferred += expectDeferredSameAsWhole(text, name) ? 1 : 0;
    // Most seeds are projects our writer made: their records must be the ones left out.
    EXPECT_GE(deferred, 5u);
}

TEST_F(DocumentReadersTest, TheRecordsOfAWrittenShowAreLeftOutOfTheTree) {
    Session s(appData);
    s.addGroup("First", 3);
    s.addGroup("Second", 2);
    const std::string text = s.tree->getDocument().projectText(s.tree->getProjectData());
    EXPECT_TRUE(expectDeferredSameAsWhole(text, "written show"));
    platform::JsonDeferredDocument deferred;
    deferred.parse(text, JsonTree::ParseLimits(), ProjectDocument::recordLists());
    const JsonTree& groups = deferred.getRoot().getChild("trackGroups");
    ASSERT_EQ(groups.size(), 2u);
    const JsonTree& elements = groups.getChild(0).getChild("tracks").getChild(0).getChild("elements");
    EXPECT_EQ(elements.size(), 0u);
    EXPECT_EQ(deferred.getDeferredCount(elements), 3u);
    EXPECT_EQ(deferred.getDeferredEntry(elements, 2).getValueForKey<int>("startTime"), 2000);
}

TEST_F(DocumentReadersTest, ADocumentOfManyPiecesIsCountedAndReadAsAWholeOne) {
    Session s(appData);
    platform::LogCaptureSink::Scope quiet;
    // A file is read a megabyte at a time: tokens of every kind lie across the seams.
    std::string records;
    for (int i = 0; i < 9000; ++i) {
        records += i ? ",\r\n" : "";
        records += "{\"type\": 1, \"startTime\": " + std::to_string(i * 10) + ", \"endTime\": " +
                   std::to_string(i * 10 + 5) + ", \"color\": {\"r\": 0.5, \"g\": 0.25, \"b\": 1.0}, \"note\": \"" +
                   std::string(size_t(i % 97), 'x') + "\\\"\"}";
    }
    const std::string text = "{\"formatVersion\": 5, \"long\": \"" + std::string(1500000, 'y') +
                             "\", \"trackGroups\": [{\"deviceConfig\": {}, \"tracks\": [{\"elements\": [" +
                             records + "]}]}]}";
    ASSERT_GT(text.size(), size_t(2) << 20);
    EXPECT_TRUE(expectDeferredSameAsWhole(text, "pieces"));
    // The count that decides the bounds is the same from a file as from memory: the least
    // count the whole text passes with passes the file, one less refuses it.
    const std::filesystem::path file = outside.path() / "pieces.gm3";
    std::ofstream(file, std::ios::binary) << text;
    const auto refused = [&](size_t values, bool fromFile) {
        JsonTree::ParseLimits limits;
        limits.maxValues = values;
        try {
            platform::JsonDeferredDocument deferred;
            if (fromFile)
                deferred.parseFile(file, limits, ProjectDocument::recordLists());
            else
                JsonTree::parse(text, limits);
        } catch (const JsonTree::ExcTooLarge&) {
            return true;
        }
        return false;
    };
    size_t low = 1, high = 10000000; // refused at low, passed at high
    while (high - low > 1) {
        const size_t middle = (low + high) / 2;
        (refused(middle, false) ? low : high) = middle;
    }
    EXPECT_FALSE(refused(high, true));
    EXPECT_TRUE(refused(high - 1, true));
}

TEST_F(DocumentReadersTest, RecordsComeFromTheFileThatWasParsedWhenAnotherTakesItsPlace) {
    const std::filesystem::path file = outside.path() / "project.gm3";
    std::ofstream(file, std::ios::binary) << R"({"tracks": [{"elements": [{"startTime": 1}, {"startTime": 2}]}]})";
    platform::JsonDeferredDocument deferred;
    deferred.parseFile(file, JsonTree::ParseLimits(), ProjectDocument::recordLists());
    // Unpacking an archive may write a file of that name again.
    const std::filesystem::path other = outside.path() / "other.gm3";
    std::ofstream(other, std::ios::binary) << R"({"tracks": [{"elements": [{"startTime": 7}, {"startTime": 8}]}]})";
    std::filesystem::rename(other, file);
    const JsonTree& elements = deferred.getRoot().getChild("tracks").getChild(0).getChild("elements");
    ASSERT_EQ(deferred.getDeferredCount(elements), 2u);
    EXPECT_EQ(deferred.getDeferredEntry(elements, 0).getValueForKey<int>("startTime"), 1);
    EXPECT_EQ(deferred.getDeferredEntry(elements, 1).getValueForKey<int>("startTime"), 2);
}

TEST_F(DocumentReadersTest, ListsLeftOutAreReadAsTheWholeTreeReadsThem) {
    Session s(appData);
    platform::LogCaptureSink::Scope quiet;
    const auto lane = [](const std::string& elements) {
        return "{\"formatVersion\": 5, \"trackGroups\": [{\"tracks\": [{\"elements\": " + elements + "}]}]}";
    };
    const auto nested = [](size_t depth) {
        // The entry's innermost list at depth 4 + depth, the root at 1.
        return "{\"tracks\": [{\"elements\": [" + std::string(depth, '[') + std::string(depth, ']') + "]}]}";
    };
    const std::string cases[] = {
        // entries of every kind, with brackets, commas and quotes inside their strings
        lane(R"([ {"type": 5, "s": "a, ] } [ " \ ,"} ,7,"x" , [1, [2]], null, true, {}, [], -0, 1e400 ])"),
        lane("[\r\n\t{\"startTime\": 1}\r\n]"),
        // lists that are empty, written as {}, not lists at all, or short
        "{\"trackGroups\": [{\"tracks\": [{\"elements\": []}, {\"elements\": {}}, {\"elements\": 3},"
        " {\"elements\": {\"a\": [1]}}, {\"elements\": [1]}]}]}",
        // members repeated inside an entry and on the way to a list
        lane(R"([{"a": 1, "a": 2, "b": [3], "b": 4}])"),
        R"({"trackGroups": [{"tracks": [{"elements": [1]}]}], "trackGroups": [{"tracks": [{"elements": [2, 3]}]}]})",
        R"({"trackGroups": [{"tracks": [{"elements": [1], "elements": [2]}]}]})",
        R"({"tracks": [{"elements": [{"z": 1}], "other": [{"elements": [5]}]}], "elements": [6]})",
        // lists at other places keep their entries; a root list has no such paths
        R"({"x": {"trackGroups": [{"tracks": [{"elements": [1]}]}]}, "tracks": {"elements": [2]}})",
        R"([{"trackGroups": [{"tracks": [{"elements": [1]}]}]}])",
        // a byte order mark, comments, a text beyond strict JSON, a NUL, a fault in an entry
        "\xEF\xBB\xBF" + lane("[{\"b\": 1}, {\"a\": 2}]"),
        "// note\n" + lane("[1]"),
        lane("[1, 2,]"),
        lane("[\"nul\\u0000inside\", \"raw\xff\"]"),
        lane("[{\"a\": 1}]") + std::string(1, '\0'),
        lane("[\"a" + std::string(1, '\0') + "b\"]"),
        lane("[{\"a\": tru}]"),
        lane("[{\"a\" 1}]"),
        // nesting inside an entry at and around the depth limit
        nested(994), nested(995), nested(996), nested(997),
    };
    size_t i = 0;
    for (const std::string& text : cases) {
        expectDeferredSameAsWhole(text, "case " + std::to_string(i) + ": " + text.substr(0, 60));
        ++i;
    }
    // A raw control byte in a key and a text, at every place within 16 bytes of their start,
    // in entries at every place within 16 bytes: RapidJSON's vector scan lets some of these
    // bytes through where its byte scan refuses them.
    for (const char raw : {'\x01', '\x1a', '\x1c', '\x1f'}) {
        for (size_t at = 0; at < 16; ++at) {
            std::string name(20, 'k');
            name[at] = raw;
            for (size_t shift = 0; shift < 16; ++shift) {
                const std::string records =
                    "[{\"p\": \"" + std::string(shift, 'p') + "\"}, {\"" + name + "\": 2, \"s\": \"" + name + "\"}]";
                expectDeferredSameAsWhole(lane(records), "raw byte " + std::to_string(int(raw)) + " at " +
                                                             std::to_string(at) + ", entry shifted by " +
                                                             std::to_string(shift));
            }
        }
    }
    EXPECT_TRUE(expectDeferredSameAsWhole(lane("[{\"type\": 0}]"), "a lane's records"));
}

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
    auto& elements = group->getTrack(0)->editElements();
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
    const std::string text = R"({"list": [{}, {}, {}, {}, {}, {}, {}, {}], "name": "a fairly long text of more than sixty-four bytes, to be charged twice"})";
    // Eleven nodes and the long text's two extra charges: 13 in all.
    const std::filesystem::path file = outside.path() / "bounded.json";
    std::ofstream(file, std::ios::binary) << text;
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
        platform::JsonDeferredDocument deferred;
        const std::vector<platform::JsonDeferredDocument::Path> paths{{"list"}};
        if (c.refused) {
            EXPECT_THROW(JsonTree::parse(text, limits), JsonTree::ExcTooLarge);
            EXPECT_THROW(deferred.parse(text, limits, paths), JsonTree::ExcTooLarge);
            EXPECT_THROW(deferred.parseFile(file, limits, paths), JsonTree::ExcTooLarge);
        } else {
            EXPECT_NO_THROW(JsonTree::parse(text, limits));
            EXPECT_NO_THROW(deferred.parse(text, limits, paths));
            EXPECT_EQ(deferred.getDeferredCount(deferred.getRoot().getChild("list")), 8u);
            EXPECT_NO_THROW(deferred.parseFile(file, limits, paths));
            EXPECT_EQ(deferred.getDeferredCount(deferred.getRoot().getChild("list")), 8u);
        }
    }
}
