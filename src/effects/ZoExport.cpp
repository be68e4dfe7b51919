/*
 * Builds script text from track groups and writes it to files. save asks for a folder, saveGroups
 * fixes all file names before writing, and createScript assembles each text from a name line and
 * one section per lane used. Times are cut to the global marks and counted from startMark, so a
 * section spans endMark - startMark. An empty script means there is nothing to run, and saveScript
 * then writes no file.
 */
#include "effects/ZoExport.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <exception>
#include <set>

#include "core/FileUtils.h"
#include "core/Globals.h"
#include "core/StatusMessages.h"
#include "core/TextUtils.h"
#include "model/TrackList.h"
#include "platform/Dialogs.h"
#include "platform/Files.h"
#include "platform/Log.h"

namespace gm {

namespace fs = std::filesystem;

namespace {

// Characters at which the QSF compiler cuts a line into words.
bool isCompilerDelimiter(char c) { return std::strchr(",:>/ \t", c) != nullptr && c != '\0'; }

// Leaves room for " - 99", ".qsf" and some more in a 255-byte file name.
constexpr size_t kMaxStemBytes = 200;

// Cuts at most maxBytes bytes without splitting a UTF-8 sequence.
std::string cutUtf8(const std::string& text, size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return text;
    // text[end] is the first byte dropped, so the cut moves back while that byte continues a
    // character. With a limit of 200 and a three-byte character at bytes 199 to 201, the result is
    // 199 bytes long.
    size_t end = maxBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

std::string asciiLower(std::string text)
{
    // Bytes outside A to Z stay as they are, which keeps UTF-8 sequences intact whatever the
    // locale.
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

} // namespace

std::string ZoExport::scriptName(const std::string& name)
{
    std::string line;
    line.reserve(name.size() + 1);
    // A line break inside the name would push the rest of it onto a script line of its own.
    for (char c : name)
        if (c != '\r' && c != '\n')
            line += c;
    // The compiler drops an empty line (the first command would become the name), a line
    // starting with '#' (a comment), and reads a first word starting with '@' as a section.
    if (line.empty())
        return kUnnamedScript;
    // Leading delimiters are skipped because the compiler's first word starts after them: "/@A"
    // becomes "_/@A".
    const auto firstWord = std::find_if_not(line.begin(), line.end(), isCompilerDelimiter);
    const bool sectionWord = firstWord != line.end() && *firstWord == '@';
    const bool digit = line[0] >= '0' && line[0] <= '9';
    if (digit || line[0] == '#' || sectionWord)
        line.insert(0, "_");
    return line;
}

std::string ZoExport::createHeader(const TrackGroup& group)
{
    return scriptName(group.getName()) + "\n";
}

std::string ZoExport::blackLine(int timeMs, const std::string& part)
{
    return std::to_string(timeMs) + "ms: setrgb " + part + " 0ms > 0, 0, 0\n";
}

std::vector<AbstractElementRef> ZoExport::getElementsInMarks(const Track& lane)
{
    std::vector<AbstractElementRef> clones;
    for (const AbstractElementRef& element : lane.getElements()) {
        // An element that only touches a mark is left out. With marks 1000 and 5000, one ending at
        // 1000 is skipped, one from 500 to 2000 becomes 0 to 1000, and one from 4000 to 6000
        // becomes 3000 to 4000.
        if (!element || element->getEndTime() <= startMark || element->getStartTime() >= endMark)
            continue;
        // The times are changed on a clone, so the show's own element keeps its place.
        AbstractElementRef copy = element->clone();
        copy->setTimes(std::max(0, element->getStartTime() - startMark),
                       std::min(element->getEndTime() - startMark, endMark - startMark));
        clones.push_back(copy);
    }
    return clones;
}

std::string ZoExport::createSection(const Track& lane, const std::string& part)
{
    std::string text;
    // t is the end of what has been written so far, which relies on the lane's elements being in
    // time order. In a section of 3000 ms with elements at 0 to 1000 and 1500 to 2000, black lines
    // come at 1000 and 2000; elements that touch get none between them.
    int t = 0;
    for (const AbstractElementRef& clone : getElementsInMarks(lane)) {
        if (t < clone->getStartTime())
            text += blackLine(t, part);
        text += "\n";
        text += clone->zoScript(part);
        t = clone->getEndTime();
    }
    const int length = endMark - startMark;
    if (t < length)
        text += blackLine(t, part);
    text += std::to_string(length) + "ms: end\n";
    return text;
}

std::string ZoExport::createFork(const std::vector<std::string>& parts)
{
    std::string text;
    for (const std::string& part : parts)
        text += "0: fork " + part + "\n";
    text += std::to_string(endMark - startMark) + "ms: end\n";
    return text;
}

std::string ZoExport::wrapRepeat(const std::string& text)
{
    if (!repeatShow)
        return text;
    // INT_MAX, not 2^32 - 1: the devices read it as a signed length and treat it as endless.
    const std::string forever = std::to_string(INT_MAX);
    // The end line inside text closes the loop, and the last line ends the script around it.
    return "# repeat sequence\n0ms: loop " + forever + "ms\n\n" + text + "\n" + forever + "ms: end\n";
}

std::string ZoExport::createScript(const TrackGroupRef& group)
{
    if (!group)
        return {};
    const int laneCount = group->getTrackCount();
    // A group without lanes has nothing to run; its script would be a bare name line.
    if (laneCount == 0)
        return {};
    const TrackRef first = group->getFirstTrack();
    if (!first)
        return {};

    std::string script = createHeader(*group);
    if (laneCount == 1) {
        script += wrapRepeat(createSection(*first, "AB"));
        return script;
    }
    // This comes before the check for two lanes, so a longer group with an empty first lane still
    // runs its second.
    if (first->getElementCount() == 0) {
        const TrackRef second = group->getSecondTrack();
        if (!second)
            return {};
        // Stands outside the repeat and names both parts, because the section after it sets only B
        // and would leave A as it was.
        script += blackLine(0, "AB");
        script += wrapRepeat(createSection(*second, "B"));
        return script;
    }
    if (laneCount != 2)
        return {};

    // Only the forks are repeated; the two sections follow after the loop, each under the "@" name
    // its fork line uses.
    script += wrapRepeat(createFork({"A", "B"}));
    const std::pair<TrackRef, std::string> sections[] = {{first, "A"}, {group->getSecondTrack(), "B"}};
    for (const auto& [lane, part] : sections) {
        script += "\n@" + part + "\n";
        script += createSection(*lane, part);
    }
    return script;
}

std::string ZoExport::safeFileStem(const std::string& name)
{
    std::string stem;
    stem.reserve(name.size());
    for (char c : name) {
        // Where char is signed, UTF-8 bytes would be negative and pass for control characters
        // without this cast.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F)
            stem += '_';
        else
            stem += c;
    }
    // Blanks at either end are easy to miss in a file manager and some systems drop them.
    const auto notBlank = [](char c) { return c != ' '; };
    stem.erase(stem.begin(), std::find_if(stem.begin(), stem.end(), notBlank));
    // base() turns the reverse position into the one just past the last non-blank, so the erase
    // takes only the trailing blanks.
    stem.erase(std::find_if(stem.rbegin(), stem.rend(), notBlank).base(), stem.end());
    // This also holds for an empty stem, so stem[0] below exists. As an example, " ../Intro "
    // turns into ".._Intro" and then "_.._Intro".
    if (stem.find_first_not_of('.') == std::string::npos)
        return kUnnamedFile;
    // A leading dot would hide the file.
    if (stem[0] == '.')
        stem.insert(0, "_");
    // The cut comes last so that an inserted underscore counts towards the limit.
    return cutUtf8(stem, kMaxStemBytes);
}

std::vector<std::string> ZoExport::safeFileNames(const std::vector<std::string>& names)
{
    std::vector<std::string> files;
    std::set<std::string> taken;
    for (const std::string& name : names) {
        fs::path file = safeFileStem(name) + ".qsf";
        // A loop, since the numbered name may itself be taken by another group. The set holds
        // lower-case names while the result keeps the case: "Intro" and "intro" give "Intro.qsf"
        // and "intro - 01.qsf".
        while (taken.count(asciiLower(file.string())) != 0)
            file = utils::nextCopyPath(file);
        taken.insert(asciiLower(file.string()));
        files.push_back(file.string());
    }
    return files;
}

bool ZoExport::saveScript(const fs::path& path, const std::string& text)
{
    if (path.empty()) {
        postStatusMessage("Export canceled.", false);
        return false;
    }
    fs::path target = path;
    // The comparison is case-sensitive, so "show.QSF" also becomes "show.qsf", as does "show.txt".
    if (target.extension() != ".qsf")
        target.replace_extension("qsf");
    // Checked before the file is touched, so an existing file of that name survives a group
    // without a script.
    if (text.empty()) {
        postStatusMessage("Export canceled.", false);
        return false;
    }
    const std::string shownName = utils::pathToAscii(target.filename(), '_');
    std::string error;
    if (!platform::replaceFile(target, text, &error)) {
        LW_LOG_E("Failed to write ZO script " << target.string() << ": " << error);
        postStatusMessage(shownName + " could not be saved.", false);
        return false;
    }
    postStatusMessage(shownName + " saved.", false);
    return true;
}

void ZoExport::saveGroups(const fs::path& folder, const std::vector<TrackGroupRef>& groups)
{
    std::vector<std::string> names;
    // A null group still adds an empty name, because files[i] must belong to groups[i].
    for (const TrackGroupRef& group : groups)
        names.push_back(group ? group->getName() : std::string());
    const std::vector<std::string> files = safeFileNames(names);
    for (size_t i = 0; i < groups.size(); ++i) {
        // The try block is inside the loop, so a group that throws is logged and the ones after it
        // are still exported.
        try {
            saveScript(folder / files[i], createScript(groups[i]));
        } catch (const std::exception& e) {
            LW_LOG_EXC("ZO export failed.", e);
        }
    }
}

void ZoExport::save(const std::shared_ptr<TrackList>& trackList)
{
    save(trackList ? trackList->getSelectedGroups() : std::vector<TrackGroupRef>());
}

void ZoExport::save(const std::vector<TrackGroupRef>& groups)
{
    const fs::path folder = platform::Dialogs::getFolderPath(exportQsfDir);
    if (folder.empty()) {
        postStatusMessage("Please select a folder.", false);
        return;
    }
    // Kept in the global only after a folder was picked, so a cancelled dialog leaves the folder
    // passed to the next one unchanged.
    exportQsfDir = folder;
    if (groups.empty())
        postStatusMessage("No tracks selected.", false);
    saveGroups(folder, groups);
    postStatusMessage("ZO Export done.", false);
}

} // namespace gm
