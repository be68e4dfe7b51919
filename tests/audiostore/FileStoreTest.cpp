// The remote Pro's file store as the listings build it: entries, the extension rule, the
// selection after each kind of change, the bank links and the log of print.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "comm/RemoteCmdLine.h"
#include "comm/RemoteProFileSystem.h"
#include "comm/RemoteProUploadFile.h"
#include "platform/LogCaptureSink.h"

namespace {

using gm::RemoteProFile;
using gm::RemoteProFileSystem;

// The remote's answer to command: the echo, the body lines, the prompt.
gm::RemoteCmdList answer(const std::string& command, const std::vector<std::string>& lines,
                         const std::string& prompt = "CMD>OK")
{
    // The echo has to be the command itself, as the same string is handed to RemoteCmdList beside
    // the reply.
    std::string reply = command + "\r\n";
    for (const std::string& line : lines)
        reply += line + "\r\n";
    return gm::RemoteCmdList(command, reply + prompt + "\r\n", false);
}

// Every file gets size 10, for tests where only the names matter.
gm::RemoteCmdList listing(const std::vector<std::string>& names)
{
    std::vector<std::string> lines;
    for (const std::string& name : names)
        lines.push_back("LST>F:" + name + ";S:10");
    return answer("pflist", lines);
}

std::string selectedOf(const RemoteProFileSystem& store)
{
    return store.getSelectedName();
}

// The answer mixes good lines with ones that must leave no entry: an "INF>" line, an empty name, a
// repeated name and a line without "F". Only song.mp3 and alpha.wav remain.
TEST(RemoteProFileStore, ListingLinesBecomeEntriesInNameOrder)
{
    RemoteProFileSystem store;
    // The filter is on in a new store and would hide alpha.wav from getFileNames.
    store.audioOnly = false;
    store.setFileList(answer("pflist", {"LST>F:song.mp3;S:4096", "INF>F:other.mp3;S:1", "LST>F:;S:5",
                                        "LST>F:alpha.wav", "LST>F:song.mp3;S:99", "LST>S:12"}));
    const auto files = store.getFiles();
    ASSERT_EQ(store.getFileNames(), (std::vector<std::string>{"alpha.wav", "song.mp3"}));
    EXPECT_EQ(files.at("song.mp3").size, 4096); // the first of two equal names stays
    EXPECT_EQ(files.at("alpha.wav").size, 0);   // a missing "S" is 0
    EXPECT_EQ(files.at("alpha.wav").getSizeText(), "0");
    EXPECT_EQ(files.at("song.mp3").getSizeText(), "4096");
    EXPECT_EQ(files.at("song.mp3").extension, "mp3");
}

TEST(RemoteProFileStore, AudioOnlyListsExactlyTheMp3Extension)
{
    struct Case {
        std::string name;
        bool listed;
    };
    // Case matters, and only the last non-empty part between dots decides: "mp3." is listed and
    // "track.mp3.bak" is not. A name without a dot is judged as a whole, so "mp3" counts.
    const std::vector<Case> cases = {
        {"song.mp3", true},  {"song.MP3", false}, {"mp3", true},      {"track.mp3.bak", false},
        {"a.b.mp3", true},   {"notes.txt", false}, {"mp3.", true},    {"..mp3", true},
    };
    for (const Case& c : cases) {
        RemoteProFileSystem store;
        store.setFileList(listing({c.name}));
        EXPECT_EQ(store.getFileNames().size(), c.listed ? 1u : 0u) << c.name;
        // The filter works when the names are read, not when the list is loaded: the hidden entry
        // reappears without a new listing.
        store.audioOnly = false;
        EXPECT_EQ(store.getFileNames().size(), 1u) << c.name;
    }
}

TEST(RemoteProFileStore, SelectionFollowsTheStoresRules)
{
    struct Case {
        const char* what;
        std::vector<std::string> before;
        std::string selectedBefore; // "" none
        std::vector<std::string> after;
        std::string want; // "" none
    };
    // Each case is one change from a before list to an after list. The store has only the two
    // lists to tell an upload from an erase, since no command is reported to it here.
    const std::vector<Case> cases = {
        {"the first load selects the first file", {}, "", {"c.mp3", "a.mp3", "b.mp3"}, "a.mp3"},
        {"an upload selects the new file", {"a.mp3", "c.mp3"}, "a.mp3", {"a.mp3", "b.mp3", "c.mp3"}, "b.mp3"},
        {"the same name stays selected", {"a.mp3", "b.mp3"}, "b.mp3", {"a.mp3", "b.mp3"}, "b.mp3"},
        {"erasing the selected file selects the next", {"a.mp3", "b.mp3", "c.mp3"}, "b.mp3", {"a.mp3", "c.mp3"},
         "c.mp3"},
        {"erasing the selected last file selects the new last", {"a.mp3", "b.mp3", "c.mp3"}, "c.mp3",
         {"a.mp3", "b.mp3"}, "b.mp3"},
        {"a format selects nothing", {"a.mp3", "b.mp3"}, "a.mp3", {}, ""},
        {"nothing selected before stays so", {"a.mp3", "b.mp3"}, "", {"a.mp3", "b.mp3"}, ""},
        {"erasing an unselected file keeps the selection", {"a.mp3", "b.mp3", "c.mp3"}, "a.mp3",
         {"a.mp3", "c.mp3"}, "a.mp3"},
    };
    for (const Case& c : cases) {
        RemoteProFileSystem store;
        store.setFileList(listing(c.before));
        // Loading the before list already selects its first file, so every flag is set explicitly.
        // Otherwise the case that starts with nothing selected could not be built.
        for (const std::string& name : c.before)
            store.setSelected(name, name == c.selectedBefore);
        // Checks the starting point, so that a failure below is about the second listing and not
        // about the setup.
        ASSERT_EQ(selectedOf(store), c.selectedBefore) << c.what;
        store.setFileList(listing(c.after));
        EXPECT_EQ(selectedOf(store), c.want) << c.what;
        // getSelectedName gives a single name and would hide a second marked entry, so the flags
        // themselves are counted.
        int selected = 0;
        for (const auto& entry : store.getFiles())
            selected += entry.second.selected ? 1 : 0;
        EXPECT_LE(selected, 1) << c.what;
    }
}

// setSelected neither clears other entries nor creates missing ones. Moving the selection
// therefore takes two calls, one to unmark the old file and one to mark the new.
TEST(RemoteProFileStore, SetSelectedTouchesOnlyItsEntry)
{
    RemoteProFileSystem store;
    store.setFileList(listing({"a.mp3", "b.mp3"}));
    store.setSelected("b.mp3", true);
    store.setSelected("missing.mp3", true);
    EXPECT_TRUE(store.getFile("a.mp3").selected); // from the first load
    EXPECT_TRUE(store.getFile("b.mp3").selected);
    // Asking for an unknown name yields a blank file with size 0 and no extension, which other
    // tests use as the sign of absence.
    EXPECT_EQ(store.getFile("missing.mp3").size, 0);
    EXPECT_FALSE(store.getFile("missing.mp3").selected);
    EXPECT_EQ(store.getFile("missing.mp3").extension, "");
    // With both marked, unmarking a.mp3 leaves b.mp3 as the selected name.
    store.setSelected("a.mp3", false);
    EXPECT_EQ(selectedOf(store), "b.mp3");
}

TEST(RemoteProFileStore, ACommandTakesTheSelectedFileThatIsShown)
{
    RemoteProFileSystem store;
    store.audioOnly = false;
    store.setFileList(listing({"a.wav", "b.mp3"}));
    EXPECT_EQ(selectedOf(store), "a.wav");
    // "Audio only:" hides a.wav, still marked, and the list marks the first row it shows.
    store.audioOnly = true;
    // The mark on a.wav survives, but a hidden file is not reported, so a command cannot act on a
    // file the user does not see.
    EXPECT_EQ(selectedOf(store), "");
    store.setSelected("b.mp3", true);
    EXPECT_EQ(selectedOf(store), "b.mp3");
    store.audioOnly = false;
    // Both files are marked now, and the first shown in name order is the one reported.
    EXPECT_EQ(selectedOf(store), "a.wav");
}

TEST(RemoteProFileStore, BankListLinksKnownFilesAndClearsOnNoAnswer)
{
    RemoteProFileSystem store;
    store.setFileList(listing({"a.mp3", "b.mp3", "c.mp3"}));
    // Bank IDs count from 1: ID 1 fills the first slot of getBankFiles. The unknown file leaves
    // slot 2 empty, and the missing ID puts 0 in the banks of a.mp3 without filling a slot.
    store.setBankList(answer("pslist", {"LST>F:b.mp3;ID:1", "LST>F:unknown.mp3;ID:2", "LST>F:b.mp3;ID:3",
                                        "LST>F:c.mp3;ID:4", "LST>F:a.mp3"}));
    EXPECT_EQ(store.getFile("b.mp3").banks, (std::vector<int>{1, 3}));
    EXPECT_EQ(store.getFile("b.mp3").getBanksText(), "1,3");
    EXPECT_EQ(store.getFile("a.mp3").banks, (std::vector<int>{0})); // a missing "ID" is 0
    EXPECT_EQ(store.getBankFiles(), (std::vector<std::string>{"b.mp3", "", "b.mp3", "c.mp3"}));

    // Each answer replaces all links instead of adding to them: b.mp3 loses banks 1 and 3, and
    // a.mp3 has 2 in place of 0.
    store.setBankList(answer("pslist", {"LST>F:a.mp3;ID:2", "LST>F:c.mp3;ID:4"}));
    EXPECT_EQ(store.getFile("b.mp3").getBanksText(), "");
    EXPECT_EQ(store.getFile("a.mp3").getBanksText(), "2");

    store.setBankList(gm::RemoteCmdList("pslist", "", false)); // no answer
    // Without links there are still four slots, each an empty string.
    EXPECT_EQ(store.getBankFiles(), std::vector<std::string>(4));
    EXPECT_EQ(store.getFile("c.mp3").getBanksText(), "");
}

TEST(RemoteProFileStore, BanksTextJoinsWithCommas)
{
    RemoteProFile file;
    EXPECT_EQ(file.getBanksText(), "");
    file.banks = {2, 4};
    EXPECT_EQ(file.getBanksText(), "2,4");
}

// Files are logged in name order, so a.wav comes before b.mp3 although it was listed second. The
// bank list in the log has a comma after every number, "[1,3,]", unlike getBanksText.
TEST(RemoteProFileStore, PrintLogsEveryFile)
{
    RemoteProFileSystem store;
    store.audioOnly = false;
    store.setFileList(answer("pflist", {"LST>F:b.mp3;S:20", "LST>F:a.wav;S:7"}));
    store.setBankList(answer("pslist", {"LST>F:b.mp3;ID:1", "LST>F:b.mp3;ID:3"}));
    // The scope has to be open before print, or the lines would not be captured.
    platform::LogCaptureSink::Scope capture;
    store.print();
    std::vector<std::string> texts;
    for (const auto& entry : capture->entries())
        texts.push_back(entry.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"REMOTE PRO FILESYSTEM", "[]\t[wav]\t\t7\tbytes\t\t\ta.wav",
                                               "[1,3,]\t[mp3]\t\t20\tbytes\t\t\tb.mp3", "---------------------"}));
}

TEST(RemoteProFileStore, CommandSafeNames)
{
    // The limit is inclusive: a name of exactly maxNameLength passes and one byte more fails.
    const std::string longest(RemoteProFileSystem::maxNameLength, 'a');
    struct Case {
        std::string name;
        bool safe;
    };
    // Blanks and UTF-8 bytes are accepted; commas, semicolons, control characters, 0x7f and the
    // empty name are not. The explicit length 3 keeps the embedded zero byte, which would
    // otherwise end the string after "a".
    const std::vector<Case> cases = {
        {"song.mp3", true},      {"my song.mp3", true}, {"p\xc3\xadse\xc5\x88.mp3", true}, {longest, true},
        {longest + "b", false},  {"a,b.mp3", false},    {"a;b.mp3", false},                 {"a\nb", false},
        {std::string("a\0b", 3), false}, {"a\x7f", false}, {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RemoteProFileSystem::isCommandSafeName(c.name), c.safe) << c.name;
}

TEST(RemoteProFileStore, StoredNamesOfLocalFiles)
{
    // The four characters taken off leave room for ".mp3", so a long name is shortened in front of
    // its extension and still ends in it.
    const std::string cut(RemoteProFileSystem::maxNameLength - 4, 'x');
    struct Case {
        std::string local;
        std::string stored;
    };
    // The directory is dropped, and each replaced character becomes one underscore, even if it
    // takes two bytes in UTF-8. Dots inside the name stay. A long name without an extension may
    // use the whole limit.
    const std::vector<Case> cases = {
        {"/music/My Song.mp3", "My_Song.mp3"},
        {"/music/P\xc3\xadse\xc5\x88 \xc4\x8d.1.mp3", "P_se___.1.mp3"},
        {"/music/a,b;c\td.mp3", "a_b_c_d.mp3"},
        {"/music/" + std::string(100, 'x') + ".mp3", cut + ".mp3"},
        {"/music/" + std::string(100, 'x'), std::string(RemoteProFileSystem::maxNameLength, 'x')},
    };
    for (const Case& c : cases) {
        const std::string stored = gm::RemoteProUploadFile::storedName(c.local);
        EXPECT_EQ(stored, c.stored) << c.local;
        // Ties the two functions together: whatever storedName produces must pass the check made
        // before a name is sent.
        EXPECT_TRUE(RemoteProFileSystem::isCommandSafeName(stored)) << c.local;
    }
}

} // namespace
