// ZO script text of whole groups and its export to .qsf files.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "ShowTestSupport.h"
#include "formats/QsfCommandList.h"
#include "effects/ZoExport.h"
#include "effects/ZoFlashElement.h"
#include "effects/ZoGradientElement.h"
#include "effects/ZoSolidElement.h"
#include "model/TrackList.h"
#include "platform/LogCaptureSink.h"
#include "support/TestSupport.h"

using namespace gm;
using lwtest::ShowFixture;

namespace fs = std::filesystem;

namespace {

// gtest builds a new fixture object for each test, so ShowFixture's constructor and destructor run
// round every one. A test therefore starts with both marks at 0 and no repeat, and sets just what
// it needs.
class ZoExportTest : public ::testing::Test, public ShowFixture {
protected:
    // The two-lane show: lane A a red Solid 0-1000, lane B a black-to-white Gradient 500-1500.
    TrackGroupRef twoLaneShow(const std::string& name = "Show1") {
        TrackGroupRef group = makeGroup(name, {36, 36});
        place(group->getTrack(0), std::make_shared<ZoSolidElement>(Color(1.0f, 0.0f, 0.0f)), 0, 1000);
        place(group->getTrack(1), std::make_shared<ZoGradientElement>(Color(0.0f), Color(1.0f)), 500, 1500);
        return group;
    }

    // With the default times and an end mark of 3000 the script has black before, red between and
    // black after: three colour commands.
    TrackGroupRef solidShow(const std::string& name, int start = 1000, int end = 2000) {
        TrackGroupRef group = makeGroup(name, {36});
        place(group->getTrack(0), std::make_shared<ZoSolidElement>(Color(1.0f, 0.0f, 0.0f)), start, end);
        return group;
    }

    // Walks subfolders too and lists folders as well as files, so something written in the wrong
    // place shows up. A set makes the order in which the folder is read unimportant.
    std::set<std::string> filesIn(const fs::path& folder) {
        std::set<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            names.insert(fs::relative(entry.path(), folder).string());
        return names;
    }
};

// The parts of twoLaneShow() with the end mark at 2000. Lane A is red from 0 and goes black at
// 1000, where its Solid ends. Lane B is black until 500; its Gradient first sets the start colour
// in 0 ms, then fades to white over 1500 - 500 = 1000 ms, and black follows at 1500. Both run to
// the common end at 2000.
const std::string twoLaneSections = "\n@A\n"
                                    "\n"
                                    "0ms: setrgb A 0ms > 255, 0, 0\n"
                                    "1000ms: setrgb A 0ms > 0, 0, 0\n"
                                    "2000ms: end\n"
                                    "\n@B\n"
                                    "0ms: setrgb B 0ms > 0, 0, 0\n"
                                    "\n"
                                    "# gradient\n"
                                    "500ms: setrgb B 0ms > 0, 0, 0\n"
                                    "500ms: setrgb B 1000ms > 255, 255, 255\n"
                                    "1500ms: setrgb B 0ms > 0, 0, 0\n"
                                    "2000ms: end\n";

TEST_F(ZoExportTest, TwoLanesForkIntoTwoPartSections) {
    endMark = 2000;
    EXPECT_EQ(ZoExport::createScript(twoLaneShow()), "Show1\n"
                                                     "0: fork A\n"
                                                     "0: fork B\n"
                                                     "2000ms: end\n" +
                                                         twoLaneSections);
}

// The head gains a loop round the forks, with the show's own 2000 ms end inside it. The sections
// are compared with the same text as without repeat.
TEST_F(ZoExportTest, RepeatWrapsOnlyTheForkBlock) {
    endMark = 2000;
    repeatShow = true;
    EXPECT_EQ(ZoExport::createScript(twoLaneShow()), "Show1\n"
                                                     "# repeat sequence\n"
                                                     "0ms: loop 2147483647ms\n"
                                                     "\n"
                                                     "0: fork A\n"
                                                     "0: fork B\n"
                                                     "2000ms: end\n"
                                                     "\n"
                                                     "2147483647ms: end\n" +
                                                         twoLaneSections);
}

// A single lane needs no fork and no sections: AB addresses both parts in one list. The Solid
// starts at 1000, so a black line at 0 fills the gap.
TEST_F(ZoExportTest, OneLaneDrivesBothParts) {
    endMark = 3000;
    EXPECT_EQ(ZoExport::createScript(solidShow("Poi")), "Poi\n"
                                                        "0ms: setrgb AB 0ms > 0, 0, 0\n"
                                                        "\n"
                                                        "1000ms: setrgb AB 0ms > 255, 0, 0\n"
                                                        "2000ms: setrgb AB 0ms > 0, 0, 0\n"
                                                        "3000ms: end\n");
}

TEST_F(ZoExportTest, MarksClipAndMoveTheElements) {
    // Solid 1000-3000 seen through the marks 2000-2500 becomes 0-500; the Flash after the
    // end mark and a Solid ending at the start mark are left out.
    TrackGroupRef group = makeGroup("Clip", {36});
    place(group->getTrack(0), std::make_shared<ZoSolidElement>(Color(0.0f, 0.0f, 1.0f)), 500, 2000);
    place(group->getTrack(0), std::make_shared<ZoSolidElement>(Color(1.0f, 0.0f, 0.0f)), 2000, 3000);
    place(group->getTrack(0), std::make_shared<ZoFlashElement>(Color(1.0f), Color(0.0f), 50, 100), 3000, 4000);
    startMark = 2000;
    endMark = 2500;
    // The second Solid is cut to 2000-2500, then moved back by the start mark to 0-500. It reaches
    // the end mark, so no black line comes before the end.
    EXPECT_EQ(ZoExport::createScript(group), "Clip\n"
                                             "\n"
                                             "0ms: setrgb AB 0ms > 255, 0, 0\n"
                                             "500ms: end\n");
    // The lane itself is left as it was.
    EXPECT_EQ(group->getTrack(0)->getElement(1)->getStartTime(), 2000);
    EXPECT_EQ(group->getTrack(0)->getElement(1)->getEndTime(), 3000);
}

// Both marks are still 0 from the fixture, so no element falls between them. The two lanes still
// decide the shape: a fork and two sections, each ending at 0ms.
TEST_F(ZoExportTest, EqualMarksLeaveOnlyTheEndLines) {
    EXPECT_EQ(ZoExport::createScript(twoLaneShow("S")), "S\n"
                                                        "0: fork A\n"
                                                        "0: fork B\n"
                                                        "0ms: end\n"
                                                        "\n@A\n"
                                                        "0ms: end\n"
                                                        "\n@B\n"
                                                        "0ms: end\n");
}

// With only the second lane filled there is no fork. The first line turns both parts black, so A
// stays dark while B shows green up to the end mark.
TEST_F(ZoExportTest, EmptyFirstLaneWritesTheSecondAsPartB) {
    endMark = 2000;
    TrackGroupRef group = makeGroup("Half", {36, 36});
    place(group->getTrack(1), std::make_shared<ZoSolidElement>(Color(0.0f, 1.0f, 0.0f)), 0, 2000);
    EXPECT_EQ(ZoExport::createScript(group), "Half\n"
                                             "0ms: setrgb AB 0ms > 0, 0, 0\n"
                                             "\n"
                                             "0ms: setrgb B 0ms > 0, 255, 0\n"
                                             "2000ms: end\n");
}

// An empty string stands for no script; saveScript() then refuses to write a file. Three lanes are
// too many, since a script has only the parts A and B.
TEST_F(ZoExportTest, GroupsTheDevicesCannotRunGiveNoScript) {
    endMark = 1000;
    TrackGroupRef three = makeGroup("Three", {12, 12, 12});
    place(three->getTrack(0), std::make_shared<ZoSolidElement>(Color(1.0f)), 0, 500);
    EXPECT_EQ(ZoExport::createScript(three), "");

    TrackGroupRef none = makeGroup("None", {36});
    none->clearTracks();
    ASSERT_EQ(none->getTrackCount(), 0);
    EXPECT_EQ(ZoExport::createScript(none), "");
    EXPECT_EQ(ZoExport::createScript(nullptr), "");
}

TEST_F(ZoExportTest, ScriptNameKeepsTheCompilerReadingTheNameLine) {
    // Line breaks are dropped before the other rules apply: "\n5" becomes "5", which starts with a
    // digit, and so "_5". A name with nothing left gets kUnnamedScript.
    const struct {
        const char* name;
        const char* line;
    } cases[] = {
        {"3 poi", "_3 poi"},   // digits start times
        {"#x", "_#x"},         // comment
        {"x#", "x#"},          // '#' only counts first
        {"@A", "_@A"},         // section mark
        {" ,@A", "_ ,@A"},     // the first word is what the compiler reads
        {"a@", "a@"},          //
        {"two\r\nlines", "twolines"},
        {"\n5", "_5"},         // the rules apply to what is left
        {"", ZoExport::kUnnamedScript},
        {"\r\n", ZoExport::kUnnamedScript},
        {"Poi L", "Poi L"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZoExport::scriptName(c.name), c.line) << "name: " << c.name;
}

TEST_F(ZoExportTest, HostileNamesCompileToTheSameShowAsAPlainName) {
    endMark = 3000;
    const QsfCommandList plain(ZoExport::createScript(solidShow("Plain")));
    ASSERT_EQ(plain.commands.size(), 6u); // two headers, three colours, the end
    // Each name is empty or would upset the name line if written as it is; "1\n@B", for one, would
    // put a section mark on a line of its own.
    for (const std::string name : {"", "@AB", "\r\n", "#hidden", "1\n@B"}) {
        const std::string script = ZoExport::createScript(solidShow(name));
        const QsfCommandList show(script);
        // The loop below indexes both lists with the same i, so their sizes have to match first.
        // With six records it covers 2 to 4, the three colours.
        ASSERT_EQ(show.commands.size(), plain.commands.size()) << script;
        // The last record carries the checksum, which covers the name.
        for (size_t i = 2; i + 1 < show.commands.size(); ++i)
            EXPECT_EQ(show.commands[i], plain.commands[i]) << "record " << i << " of\n" << script;
        // Word 1 is left out of the comparison, as the name changes the checksum.
        EXPECT_EQ(show.commands.back().words[0], plain.commands.back().words[0]) << script;
        EXPECT_EQ(show.commands.back().words[2], plain.commands.back().words[2]) << script;
        EXPECT_EQ(show.commands[0].words[2], 3000u) << script; // the show's length
    }
}

TEST_F(ZoExportTest, FileNamesStayInsideTheFolderAndNeverCollide) {
    const std::vector<std::string> names = {"Poi L",      "Show.final", "3 poi",  "../evil", "a/b\\c",
                                            "..",         "",           ".hidden", "tab\there", "Poi L",
                                            "POI L",      "Poi L - 01", "  ",      "x\ny"};
    const std::vector<std::string> expected = {
        "Poi L.qsf",      "Show.final.qsf",   "3 poi.qsf",
        "_.._evil.qsf",   // one component; the "_" keeps it from being hidden
        "a_b_c.qsf",      "Unnamed.qsf",      "Unnamed - 01.qsf", "_.hidden.qsf", "tab_here.qsf",
        "Poi L - 01.qsf", "POI L - 02.qsf",   // letter case alone does not tell files apart everywhere
        "Poi L - 03.qsf", // its own name was taken by the copy before
        "Unnamed - 02.qsf", "x_y.qsf"};
    // "../evil" turns into ".._evil" and then, because of the leading dot, "_.._evil". Results
    // keep the order of the names, and earlier names win: the second "Poi L" takes 01, "POI L"
    // finds that used and takes 02, so the name "Poi L - 01" ends up as 03.
    EXPECT_EQ(ZoExport::safeFileNames(names), expected);

    const std::string longName(400, 'x');
    EXPECT_LE(ZoExport::safeFileStem(longName).size(), 200u);
    // Cut between whole UTF-8 letters: 150 two-byte letters.
    std::string umlauts;
    // 150 letters make 300 bytes, enough to force a cut. An odd length after it would mean half a
    // letter at the end.
    for (int i = 0; i < 150; ++i)
        umlauts += "\xC3\xA4";
    const std::string cut = ZoExport::safeFileStem(umlauts);
    EXPECT_EQ(cut.size() % 2, 0u);
    EXPECT_EQ(cut.substr(0, 4), "\xC3\xA4\xC3\xA4");
}

TEST_F(ZoExportTest, ExportWritesOneFilePerGroupAndReportsEach) {
    lwtest::TempDir start, target;
    exportQsfDir = start.path();
    endMark = 3000;
    dialogs->queueAnswer(target.path());
    TrackGroupRef left = solidShow("Poi L");
    TrackGroupRef right = solidShow("Poi R", 0, 500);
    ZoExport::save({left, right});

    EXPECT_EQ(lwtest::takeStatusTexts(),
              (std::vector<std::string>{"Poi L.qsf saved.", "Poi R.qsf saved.", "ZO Export done."}));
    EXPECT_EQ(lwtest::readFile(target / "Poi L.qsf"), ZoExport::createScript(left));
    EXPECT_EQ(lwtest::readFile(target / "Poi R.qsf"), ZoExport::createScript(right));
    EXPECT_EQ(filesIn(target.path()), (std::set<std::string>{"Poi L.qsf", "Poi R.qsf"}));
    // One question serves both groups. It opens at the old export folder, and the chosen one then
    // replaces that for the next export.
    ASSERT_EQ(dialogs->requests().size(), 1u);
    EXPECT_EQ(dialogs->requests()[0].kind, platform::Dialogs::Kind::ChooseFolder);
    EXPECT_EQ(dialogs->requests()[0].startPath, start.path());
    EXPECT_EQ(exportQsfDir, target.path());
}

TEST_F(ZoExportTest, HostileGroupNamesWriteOnlyInsideTheChosenFolder) {
    lwtest::TempDir outer;
    const fs::path target = outer / "chosen";
    fs::create_directories(target);
    endMark = 1000;
    std::vector<TrackGroupRef> groups;
    for (const std::string name : {"../escape", "../../etc/x", "sub/dir", "", "..", "Same", "Same", "\r\nbad\x01"})
        groups.push_back(solidShow(name, 0, 500));
    dialogs->queueAnswer(target);
    ZoExport::save(groups);

    // Lists the folder above the chosen one, so a file that climbed out would appear beside
    // "chosen". In "\r\nbad\x01" each of the three control characters becomes one "_".
    EXPECT_EQ(filesIn(outer.path()),
              (std::set<std::string>{"chosen", "chosen/_.._escape.qsf", "chosen/_.._.._etc_x.qsf", "chosen/sub_dir.qsf",
                                     "chosen/Unnamed.qsf", "chosen/Unnamed - 01.qsf", "chosen/Same.qsf",
                                     "chosen/Same - 01.qsf", "chosen/__bad_.qsf"}));
    // Each file holds its own group's script: the numbered copy did not overwrite.
    EXPECT_EQ(lwtest::readFile(target / "Same - 01.qsf"), ZoExport::createScript(groups[6]));
    EXPECT_EQ(lwtest::readFile(target / "Unnamed.qsf").substr(0, 8), "Unnamed\n");
    const auto texts = lwtest::takeStatusTexts();
    EXPECT_EQ(std::count_if(texts.begin(), texts.end(),
                            [](const std::string& t) { return t.find(" saved.") != std::string::npos; }),
              8);
}

TEST_F(ZoExportTest, FailuresAreReportedAndTheOtherGroupsStillWritten) {
    lwtest::TempDir target;
    endMark = 1000;
    // A folder in the way of one file; a group the devices cannot run; one that works.
    fs::create_directories(target / "Blocked.qsf");
    TrackGroupRef three = makeGroup("Three", {12, 12, 12});
    place(three->getTrack(0), std::make_shared<ZoSolidElement>(Color(1.0f)), 0, 500);
    dialogs->queueAnswer(target.path());
    platform::LogCaptureSink::Scope capture;
    ZoExport::save({solidShow("Blocked", 0, 500), three, solidShow("Fine", 0, 500)});

    // Messages follow the order of the groups: the blocked file fails, the three-lane group has an
    // empty script and is reported as canceled, and the last is still written.
    EXPECT_EQ(lwtest::takeStatusTexts(), (std::vector<std::string>{"Blocked.qsf could not be saved.", "Export canceled.",
                                                                   "Fine.qsf saved.", "ZO Export done."}));
    EXPECT_TRUE(fs::is_directory(target / "Blocked.qsf"));
    EXPECT_FALSE(fs::exists(target / "Three.qsf"));
    EXPECT_TRUE(fs::exists(target / "Fine.qsf"));
    EXPECT_TRUE(capture->contains("Failed to write ZO script"));
}

TEST_F(ZoExportTest, CancelledDialogAndNoSelection) {
    // Nothing is queued, so the dialog gives no folder and save() stops without the closing "done"
    // message.
    ZoExport::save({solidShow("x")});
    EXPECT_EQ(lwtest::takeStatusTexts(), std::vector<std::string>{"Please select a folder."});

    lwtest::TempDir target;
    dialogs->queueAnswer(target.path());
    // The type is spelled out because save() also takes a TrackList pointer, and a bare {} would
    // fit both.
    ZoExport::save(std::vector<TrackGroupRef>{});
    EXPECT_EQ(lwtest::takeStatusTexts(), (std::vector<std::string>{"No tracks selected.", "ZO Export done."}));
    EXPECT_TRUE(fs::is_empty(target.path()));
}

TEST_F(ZoExportTest, SaveScriptGivesThePathTheQsfExtension) {
    lwtest::TempDir target;
    EXPECT_TRUE(ZoExport::saveScript(target / "show", "x\n"));
    // The extension is replaced, not added to, so both calls write show.qsf and the later text
    // stays. Numbering is not done here.
    EXPECT_TRUE(ZoExport::saveScript(target / "show.txt", "y\n"));
    EXPECT_EQ(lwtest::readFile(target / "show.qsf"), "y\n");
    EXPECT_FALSE(ZoExport::saveScript(target / "empty.qsf", ""));
    EXPECT_FALSE(ZoExport::saveScript(fs::path(), "z\n"));
    EXPECT_FALSE(fs::exists(target / "empty.qsf"));
    EXPECT_EQ(lwtest::takeStatusTexts(),
              (std::vector<std::string>{"show.qsf saved.", "show.qsf saved.", "Export canceled.", "Export canceled."}));
}

TEST_F(ZoExportTest, TheTrackListGivesTheSelectedGroups) {
    endMark = 3000;
    lwtest::TempDir target;
    TrackList trackList;
    trackList.setup(&tracksArea, &timelineView);
    TrackGroupRef a = solidShow("A"), b = solidShow("B"), c = solidShow("C");
    trackList.addGroups({a, b, c});
    // Clears any selection that adding the groups may have made, so just A and C count.
    trackList.deselectAllGroups();
    a->setSelected(true);
    c->setSelected(true);
    dialogs->queueAnswer(target.path());
    // The list is a local object, so the pointer gets a deleter that does nothing; a plain
    // shared_ptr would delete it.
    ZoExport::save(std::shared_ptr<TrackList>(&trackList, [](TrackList*) {}));
    EXPECT_TRUE(fs::exists(target / "A.qsf"));
    EXPECT_FALSE(fs::exists(target / "B.qsf"));
    EXPECT_TRUE(fs::exists(target / "C.qsf"));
}

} // namespace
