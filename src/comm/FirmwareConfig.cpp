/*
 * Keeps a folder of firmware files together with the values of its firmware.cfg, and finds the
 * file and version that belong to a device target. Construction repairs a replacement that was cut
 * short, installs the shipped library when none is there or the installed one is damaged or older,
 * then loads the values. Shipped and imported libraries alike are unpacked into a staging folder,
 * checked there and swapped in by renames, so a package that fails its checks never touches the
 * installed one. Lookups go from a target through one table to a member holding part of a file
 * name, then to the folder.
 */
#include "comm/FirmwareConfig.h"

#include <cctype>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "core/Globals.h"
#include "core/JsonUtils.h"
#include "core/TextUtils.h"
#include "formats/ZipArchiveReader.h"
#include "platform/Files.h"
#include "platform/Log.h"

namespace gm {

namespace fs = std::filesystem;
using platform::JsonTree;

namespace {

const char documentName[] = "firmware.cfg";
const char archiveName[] = "firmware.zip";

// Whole megabytes of 1048576 bytes, rounded down; used for the limits named in error texts.
std::string megabytes(std::uint64_t bytes) { return std::to_string(bytes >> 20) + " MB"; }

// Lower-case digits without 0x or padding, a form parseHex reads back to the same value; readHex
// relies on that when it passes the current value as the default.
std::string hexText(std::uint32_t value) {
    std::ostringstream out;
    out << std::hex << value;
    return out.str();
}

// strtoul's base 16 without its sign and wrap-around: blanks, an optional 0x, then digits up
// to the first other character. False without a digit or above 32 bits.
bool parseHex(const std::string& text, std::uint32_t& value) {
    // "0x1A" skips the prefix and gives 1 * 16 + 10 = 26. "-1" fails, since the sign is no digit.
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    // The prefix counts only when a hex digit follows it. For "0x" alone the loop below reads the
    // 0, stops at the x and the result is 0, not a failure.
    if (i + 2 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2])))
        i += 2;
    std::uint64_t v = 0;
    size_t digits = 0;
    for (; i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i])); ++i, ++digits) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
        // After tolower a hex digit is either 0-9 or a-f, and the digits sort below the letters,
        // so one comparison tells them apart.
        v = v * 16 + std::uint64_t(c <= '9' ? c - '0' : c - 'a' + 10);
        // Checked after each digit, so v never exceeds 32 bits before the next multiplication and
        // cannot wrap in 64 bits. "100000000" fails at its ninth digit.
        if (v > 0xFFFFFFFFull)
            return false;
    }
    if (digits == 0)
        return false;
    // Written only on success: the caller's old value survives a text that does not parse.
    value = std::uint32_t(v);
    return true;
}

// A file name of the library's own folder: nothing that leaves it or names a sub-folder.
bool isPlainEntryName(const std::string& name) {
    // The name is joined to the staging folder when the entry is written, so "..", a slash or a
    // backslash could otherwise place a file elsewhere.
    if (name.empty() || name == "." || name == ".." || name.size() > ZipArchiveReader::MAX_NAME_LENGTH)
        return false;
    for (char c : name) {
        // As a signed char, a UTF-8 byte of 0x80 or above would be negative and be taken for a
        // control character.
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || u < 0x20 || u == 0x7f)
            return false;
    }
    return true;
}

// The whole file; false when it cannot be read or holds more than limit bytes.
bool readFileBytes(const fs::path& path, std::uint64_t limit, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.clear();
    char block[1 << 16];
    while (in) {
        // The last read usually comes up short and sets the fail bit, yet gcount still gives the
        // bytes it delivered, so they are appended before the loop tests the stream.
        in.read(block, sizeof block);
        bytes.append(block, size_t(in.gcount()));
        // Tested after each block, so at most one block beyond the limit is held in memory. A file
        // of exactly limit bytes passes; after a refusal bytes holds a partial content.
        if (bytes.size() > limit)
            return false;
    }
    // Reaching the end also sets the fail bit; only the bad bit means a read error.
    return !in.bad();
}

void writeFileBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    // Closed before the test, because buffered bytes may reach the disk only now and a full disk
    // would show up only here.
    out.close();
    if (!out)
        throw std::runtime_error("cannot write " + utils::escapeControlChars(path.string()));
}

// Throws instead of returning a flag, so that createFirmwareLibrary can handle reading and writing
// failures in one catch.
std::string readResource(const fs::path& path) {
    std::string bytes;
    if (!readFileBytes(path, FirmwareConfig::maxPackageSize, bytes))
        throw std::runtime_error("cannot read the resource " + utils::escapeControlChars(path.string()));
    return bytes;
}

// One text for the three places that can find the document too large: its declared size, its
// unpacking and its parsing.
std::string documentTooLarge() {
    return std::string("its ") + documentName + " is larger than " +
           std::to_string(FirmwareConfig::maxDocumentSize >> 10) + " KB";
}

// Unpacks the plain-named entries of archive into folder. Every declared size is checked
// before a byte is written, and the reader stops any entry that inflates beyond its claim.
// Returns why the package cannot be used, or an empty text. The shipped archive holds no
// document, and may hold no file at all: minizip cannot open an archive without entries, so
// for it an archive that does not open is an empty one.
std::string extractPackage(const fs::path& archive, const fs::path& folder, bool shipped) {
    ZipArchiveReader zip;
    if (!zip.open(archive.string())) {
        if (shipped && zip.getError().empty())
            return {};
        return zip.getError().empty() ? "the file is not a zip archive" : "the archive is damaged (" + zip.getError() + ")";
    }
    zip.setMaxEntrySize(FirmwareConfig::maxFileSize);
    // Directories count too, and the count is tested before the loop, which bounds the work done
    // for each entry.
    if (zip.getFiles().size() + zip.getDirectories().size() > FirmwareConfig::maxPackageEntries)
        return "the package holds more than " + std::to_string(FirmwareConfig::maxPackageEntries) + " entries";
    std::vector<std::string> names;
    std::uint64_t total = 0;
    bool hasDocument = false;
    for (const std::string& name : zip.getFiles()) {
        const std::string shown = utils::escapeControlChars(name);
        if (!isPlainEntryName(name)) {
            LW_LOG_W("Firmware package entry left out: " << shown);
            // An entry with an unusable name does not fail the package; it is neither unpacked nor
            // added to the total.
            continue;
        }
        // The first pass opens each entry only to learn its declared size; the contents are
        // unpacked in the second pass, once the whole list has passed.
        if (!zip.selectEntry(name))
            return "the file " + shown + " in the package cannot be read";
        const std::uint64_t declared = zip.getDeclaredSize();
        zip.closeEntry();
        if (declared > FirmwareConfig::maxFileSize)
            return "the file " + shown + " is larger than " + megabytes(FirmwareConfig::maxFileSize);
        if (name == documentName && declared > FirmwareConfig::maxDocumentSize)
            return documentTooLarge();
        // The sum cannot overflow: each size added is at most maxFileSize, and the function
        // returns as soon as the total passes maxPackageSize.
        total += declared;
        if (total > FirmwareConfig::maxPackageSize)
            return "the package unpacks to more than " + megabytes(FirmwareConfig::maxPackageSize);
        hasDocument = hasDocument || name == documentName;
        names.push_back(name);
    }
    if (!shipped && !hasDocument)
        return std::string("the package holds no ") + documentName;

    // The second pass keeps its own budget of bytes really written, so the package limit does not
    // rest on the declared sizes alone.
    std::uint64_t left = FirmwareConfig::maxPackageSize;
    for (const std::string& name : names) {
        const std::string shown = utils::escapeControlChars(name);
        if (!zip.selectEntry(name))
            return "the file " + shown + " in the package cannot be read";
        const fs::path target = folder / name;
        std::ofstream out(target, std::ios::binary | std::ios::trunc);
        if (!out) {
            zip.closeEntry();
            return "cannot write " + utils::escapeControlChars(target.string());
        }
        std::uint64_t written = 0;
        const bool document = name == documentName;
        // The document gets the smaller of its own limit and what is left of the package's budget;
        // other files get what is left.
        const ZipArchiveReader::ExtractResult result =
            zip.extract(out, document ? std::min(left, FirmwareConfig::maxDocumentSize) : left, {}, &written);
        out.close();
        // The min keeps the unsigned budget from wrapping below zero to a huge allowance.
        left -= std::min(written, left);
        // The stream is tested as well, after its close: an entry may be unpacked in full and
        // still fail on the last flush.
        if (result == ZipArchiveReader::ExtractResult::done && out)
            continue;
        switch (result) {
        case ZipArchiveReader::ExtractResult::tooLarge:
            if (document)
                return documentTooLarge();
            return "the file " + shown + " is larger than " + megabytes(FirmwareConfig::maxFileSize);
        // Reached with done only when the output stream failed, so it shares the text of a failed
        // write.
        case ZipArchiveReader::ExtractResult::done:
        case ZipArchiveReader::ExtractResult::notWritten:
            return "cannot write " + utils::escapeControlChars(target.string());
        default:
            return "the file " + shown + " in the package is damaged";
        }
    }
    return {};
}

// The unpacked document, which must be a JSON object; the reason when it is not.
std::string readDocument(const fs::path& path, JsonTree& tree) {
    // Reasons begin with "its" because they are read as a statement about the package. The same
    // text serves for a parse error and for valid JSON of another kind, such as an array.
    const std::string notObject = std::string("its ") + documentName + " is not a JSON object";
    platform::JsonParseLimits limits;
    limits.maxBytes = size_t(FirmwareConfig::maxDocumentSize);
    limits.maxValues = FirmwareConfig::maxDocumentValues;
    limits.maxDepth = 8;
    try {
        std::error_code ec;
        tree = fs::exists(path, ec) ? JsonTree::parseFile(path, limits) : JsonTree::parse("");
    } catch (const JsonTree::ExcTooLarge& e) {
        LW_LOG_EXC(std::string("Cannot read the new ") + documentName, e);
        std::error_code ec;
        // The parser reports too many bytes and too many values with the same exception, so the
        // file's size decides which of the two the text names.
        if (fs::file_size(path, ec) > FirmwareConfig::maxDocumentSize)
            return documentTooLarge();
        return std::string("its ") + documentName + " holds more than " +
               std::to_string(FirmwareConfig::maxDocumentValues) + " values";
    } catch (const JsonTree::Exc& e) {
        LW_LOG_EXC(std::string("Cannot read the new ") + documentName, e);
        return notObject;
    }
    return tree.isObject() ? std::string() : notObject;
}

// A firmware file for an update, held in memory whole: empty when it cannot be read or is too large.
std::string readFirmwareFile(const fs::path& path) {
    // Callers see an empty text both for a file that cannot be read and for one that is empty;
    // only the first is logged.
    std::string bytes;
    if (!readFileBytes(path, FirmwareConfig::maxFileSize, bytes)) {
        LW_LOG_E("Cannot read the firmware file " << utils::escapeControlChars(path.string())
                                                   << ": missing or larger than " << megabytes(FirmwareConfig::maxFileSize));
        return {};
    }
    return bytes;
}

// Never fails the caller: an error is only logged. A path that does not exist is no error for
// remove_all, so most callers need not test for it first.
void removeFolder(const fs::path& path) {
    std::error_code ec;
    fs::remove_all(path, ec);
    if (ec)
        LW_LOG_E("Cannot remove " << utils::escapeControlChars(path.string()) << ": " << ec.message());
}

} // namespace

FirmwareConfig::Folders FirmwareConfig::Folders::ofApplication() {
    return Folders{gm::appDataDir, gm::tempDir, platform::assetDir()};
}

// Takes over the other's count without changing it, after giving up its own. The self test is
// needed because release would otherwise drop the count this object still stands for.
FirmwareConfig::Use& FirmwareConfig::Use::operator=(Use&& other) noexcept {
    if (this != &other) {
        release();
        mCount = other.mCount;
        other.mCount = nullptr;
    }
    return *this;
}

void FirmwareConfig::Use::release() {
    if (mCount) {
        // The pointer is cleared with the decrement, so a second release does nothing and one use
        // is never subtracted twice.
        --*mCount;
        mCount = nullptr;
    }
}

// With no folders given, firmwarePath stays empty; the methods that would search or change the
// library test for that, and the built-in values apply.
FirmwareConfig::FirmwareConfig() = default;

// Without a data folder nothing on disk is touched and the built-in values stay.
FirmwareConfig::FirmwareConfig(const Folders& folders) : mFolders(folders) {
    if (folders.dataDir.empty())
        return;
    firmwarePath = folders.dataDir / "firmware";
    firmwareCfgPath = firmwarePath / documentName;
    // Has to come before the tests below: after an interruption between the two renames the
    // firmware folder is missing, and the shipped library would be installed although the previous
    // one is still there.
    recoverInterruptedReplacement();

    std::error_code ec;
    if (!fs::exists(firmwarePath, ec)) {
        LW_LOG_I("Firmware lib not exists");
        createFirmwareLibrary();
    } else if (!fs::exists(firmwareCfgPath, ec)) {
        LW_LOG_I("File firmware.cfg not exists");
        createFirmwareLibrary();
    } else {
        int installed = 0;
        bool damaged = false;
        try {
            // A document without a timestamp counts as 0 and so gives way to a shipped one with a
            // positive timestamp.
            installed = utils::safeGet<int>(loadJsonFile(firmwareCfgPath), "timestamp", 0);
        } catch (const JsonTree::Exc& e) {
            LW_LOG_EXC("The installed firmware.cfg is damaged; the shipped library replaces it", e);
            damaged = true;
        }
        // Without a readable shipped document there is nothing to compare: the installed
        // library stays.
        int shipped = installed;
        try {
            shipped = utils::safeGet<int>(loadJsonFile(folders.resourceDir / documentName), "timestamp", 0);
        } catch (const JsonTree::Exc& e) {
            LW_LOG_EXC("Cannot read the shipped firmware.cfg", e);
        }
        // Only a strictly older library is replaced: installed 5 against shipped 7 is, 7 against 7
        // is not. An imported package that is newer than the shipped one therefore survives a
        // start.
        if (damaged || installed < shipped) {
            createFirmwareLibrary();
            LW_LOG_I("Instaled firmware library is old");
        } else {
            LW_LOG_I("Instaled firmware library is newer or up to date");
        }
    }
    // Runs after every branch above, so the values come from whatever document is in the folder
    // now, whether or not an installation succeeded.
    try {
        loadFirmwareData(loadJsonFile(firmwareCfgPath));
    } catch (const JsonTree::Exc& e) {
        // A library that could not be installed: the built-in values stay.
        LW_LOG_EXC("Cannot read " + utils::escapeControlChars(firmwareCfgPath.string()), e);
    }
}

// Staging and previous folders lie beside the library, under the same parent, so that they can be
// swapped by renaming rather than by copying. With an empty firmwarePath the result would be a
// relative path, so callers test for that first.
fs::path FirmwareConfig::stagingPath() const { return firmwarePath.parent_path() / "firmware.new"; }

fs::path FirmwareConfig::previousPath() const { return firmwarePath.parent_path() / "firmware.old"; }

void FirmwareConfig::recoverInterruptedReplacement() {
    std::error_code ec;
    // The library is missing while the previous one exists only when replaceLibrary was stopped
    // between its two renames, or could not undo the first.
    if (!fs::exists(firmwarePath, ec) && fs::exists(previousPath(), ec)) {
        fs::rename(previousPath(), firmwarePath, ec);
        if (ec)
            LW_LOG_E("Cannot put the previous firmware library back: " << ec.message());
        else
            LW_LOG_W("The firmware library was put back after an interrupted replacement");
    }
    // A leftover staging folder may be half unpacked, so it is dropped and never installed.
    if (fs::exists(stagingPath(), ec))
        removeFolder(stagingPath());
    // The previous library goes only when an installed one exists. If the rename back failed
    // above, it is the last copy and is kept for the next start.
    if (fs::exists(firmwarePath, ec) && fs::exists(previousPath(), ec))
        removeFolder(previousPath());
}

// Moves the installed library aside, puts the staged one in its place and deletes the old one
// last. Returns an empty text on success, else the reason; the staging folder is then left for the
// caller to remove.
std::string FirmwareConfig::replaceLibrary() {
    const fs::path previous = previousPath();
    std::error_code ec;
    // A folder left from an earlier replacement would block the rename below, since a directory
    // cannot be renamed onto one that holds files.
    removeFolder(previous);
    // symlink_status looks at the link itself, so a link whose target is gone is also moved out of
    // the way.
    const bool hadLibrary = fs::exists(fs::symlink_status(firmwarePath, ec));
    if (hadLibrary) {
        fs::rename(firmwarePath, previous, ec);
        if (ec)
            return "the installed library cannot be moved aside (" + ec.message() + ")";
    }
    fs::rename(stagingPath(), firmwarePath, ec);
    if (ec) {
        // The text is built before the rename back, which overwrites ec.
        const std::string reason = "the new library cannot be put in place (" + ec.message() + ")";
        if (hadLibrary) {
            fs::rename(previous, firmwarePath, ec);
            if (ec)
                LW_LOG_E("Cannot put the previous firmware library back: " << ec.message());
        }
        return reason;
    }
    // By now the new library is in place, so failing to delete the old one is only logged; the
    // next start or replacement tries again.
    removeFolder(previous);
    return {};
}

// Installs the shipped document and archive through the staging folder. Failures are logged rather
// than thrown, and those before replaceLibrary leave the installed library untouched.
void FirmwareConfig::createFirmwareLibrary() {
    if (firmwarePath.empty())
        return;
    const fs::path staging = stagingPath();
    const fs::path shippedArchive = mFolders.resourceDir / archiveName;
    std::string archiveBytes;
    try {
        removeFolder(staging);
        fs::create_directories(staging);
        // The document is a resource of its own, so it is staged before the archive is unpacked
        // around it.
        writeFileBytes(staging / documentName, readResource(mFolders.resourceDir / documentName));
        archiveBytes = readResource(shippedArchive);
    } catch (const std::exception& e) {
        LW_LOG_EXC("Failed to create firmware dir ", e);
        removeFolder(staging);
        return;
    }
    // Without a temp folder the archive is opened where it was shipped; otherwise a copy in the
    // temp folder is opened.
    fs::path copy = shippedArchive;
    if (!mFolders.tempDir.empty()) {
        copy = mFolders.tempDir / archiveName;
        try {
            fs::create_directories(copy.parent_path());
            writeFileBytes(copy, archiveBytes);
        } catch (const std::exception& e) {
            LW_LOG_EXC("Failed to create firmware.zip in tmp dir ", e);
            removeFolder(staging);
            return;
        }
    }
    try {
        std::string reason = extractPackage(copy, staging, true);
        // Reasons are thrown so that they share the logging and the clean-up of the catch below.
        if (!reason.empty())
            throw std::runtime_error(reason);
        JsonTree tree;
        reason = readDocument(staging / documentName, tree);
        // The swap happens only once the staged document has been read as a JSON object.
        if (reason.empty())
            reason = replaceLibrary();
        if (!reason.empty())
            throw std::runtime_error(reason);
    } catch (const std::exception& e) {
        LW_LOG_EXC("Failed to decompress firmware ", e);
        removeFolder(staging);
    }
}

// Sets the members from the document's keys and logs the outcome as one entry. A missing key
// leaves its member as it was, so after an import values of the previous library can remain.
void FirmwareConfig::loadFirmwareData(const JsonTree& tree) {
    std::ostringstream report;
    report << "\n- - ----> Load firmware config <---- - -\n";
    // Each key is read from a node of its own, so that a failure logs that key's value rather
    // than the whole document.
    auto node = [&](const char* key, JsonTree& single) {
        if (!tree.hasChild(key))
            return false;
        single = JsonTree::makeObject();
        single.addChild(tree.getChild(key));
        return true;
    };
    auto readInt = [&](const char* key, int& member) {
        JsonTree single;
        if (node(key, single))
            member = utils::safeGet<int>(single, key, member);
        report << key << ": " << member << "\n";
    };
    auto readFloat = [&](const char* key, float& member) {
        JsonTree single;
        if (node(key, single))
            member = utils::safeGet<float>(single, key, member);
        report << key << ": " << member << "\n";
    };
    auto readText = [&](const char* key, std::string& member) {
        JsonTree single;
        if (node(key, single))
            member = utils::safeGet<std::string>(single, key, member);
        report << key << ": " << utils::escapeControlChars(member) << "\n";
    };
    auto readHex = [&](const char* key, std::uint32_t& member) {
        JsonTree single;
        if (node(key, single)) {
            // The present value is the default, so a fallback by safeGet parses back to the same
            // number. On text that is not hexadecimal, parseHex leaves the member alone.
            const std::string text = utils::safeGet<std::string>(single, key, hexText(member));
            if (!parseHex(text, member))
                LW_LOG_E("Not a 32-bit hexadecimal number in firmware.cfg: " << key << ": "
                                                                              << utils::escapeControlChars(text)
                                                                              << "; it stays " << hexText(member));
        }
        report << key << ": " << hexText(member) << "\n";
    };

    // Unlike the other keys, an absent timestamp does not keep the previous package's.
    timestamp = 0;
    readInt("timestamp", timestamp);
    // Built from the timestamp, so it has to follow the line that reads it.
    firmwarePackageText = packageInfoPrefix + std::to_string(timestamp);
    readInt("zo2firmware", zo2firmware);
    readHex("zo2bootloader", zo2Bootloader);
    readText("zo2AppFile", zo2AppFile);
    readText("zo2BouperFile", zo2BouperFile);
    readInt("zo1firmware", zo1firmware);
    readHex("zo1bootloader", zo1Bootloader);
    readText("zo1AppFile", zo1AppFile);
    readText("zo1Bouper10kFile", zo1Bouper10kFile);
    readText("zo1BouperNewFile", zo1BouperNewFile);
    readText("zo1BouperOldFile", zo1BouperOldFile);
    readInt("zo1CubeFirmware", zo1CubeFirmware);
    readHex("zo1CubeBootloader", zo1CubeBootloader);
    readText("zo1CubeAppFile", zo1CubeAppFile);
    readText("zo1CubeBouper10kFile", zo1CubeBouper10kFile);
    readText("zo1CubeBouperNewFile", zo1CubeBouperNewFile);
    readText("zo1CubeBouperOldFile", zo1CubeBouperOldFile);
    readInt("zo1LightFirmware", zo1LightFirmware);
    readHex("zo1LightBootloader", zo1LightBootloader);
    readText("zo1LightAppFile", zo1LightAppFile);
    readText("zo1LightBouper10kFile", zo1LightBouper10kFile);
    readInt("zoKpoiFirmware", zoKpoiFirmware);
    // The document's keys do not always equal the member names: here "kpoiBootloader" fills
    // zoKpoiBootloader, and further down "remoteProNordicFirmware" fills remoteProFirmware.
    readHex("kpoiBootloader", zoKpoiBootloader);
    readText("zoKpoiAppFile", zoKpoiAppFile);
    readText("zoKpoiBouper10kFile", zoKpoiBouper10kFile);
    readText("zoKpoiBouperNewFile", zoKpoiBouperNewFile);
    readText("zoKpoiBouperOldFile", zoKpoiBouperOldFile);
    readInt("zoKpoi5Firmware", zoKpoi5Firmware);
    readHex("kpoi5Bootloader", zoKpoi5Bootloader);
    readText("zoKpoi5AppFile", zoKpoi5AppFile);
    readText("zoKpoi5BouperFile", zoKpoi5BouperFile);
    readInt("remoteFirmware", remoteFirmware);
    readText("remoteFile", remoteFile);
    readInt("newRemoteFirmware", newRemoteFirmware);
    readText("newRemoteFile", newRemoteFile);
    readInt("remoteProNordicFirmware", remoteProFirmware);
    readText("remoteProNordicFile", remoteProNordicFile);
    readInt("remoteProCypressFirmware", remoteProCypressFirmware);
    readText("remoteProCypressFile", remoteProCypressFile);
    // The versions under "kpoiFirmware" and "kpoi5Firmware" are fractional numbers, unlike the
    // integer versions above.
    readFloat("kpoiFirmware", kpoiFirmware);
    readText("kpoiFile", kpoiFile);
    readFloat("kpoi5Firmware", kpoi5Firmware);
    readText("kpoi5File", kpoi5File);
    report << "\n";
    LW_LOG_I(report.str());
}

// Both halves in one call, for a caller that has nothing to do between unpacking and installing.
FirmwareConfig::ImportResult FirmwareConfig::importFirmware(const fs::path& package) {
    return finishImport(prepareImport(package));
}

// Unpacks and checks the package in the staging folder without changing the installed library or
// the loaded values; finishImport does both. The staged files must stay in place between the two
// calls.
FirmwareConfig::PreparedImport FirmwareConfig::prepareImport(const fs::path& package) {
    PreparedImport prepared;
    ImportResult& result = prepared.result;
    std::error_code ec;
    // A missing package is not reported as a failure: the result keeps its default status.
    if (!fs::exists(package, ec))
        return prepared;
    prepared.shownName = utils::escapeControlChars(package.filename().string());
    const std::string& shown = prepared.shownName;
    if (isInUse()) {
        LW_LOG_W("Firmware package " << shown << " not imported: a firmware update uses the library");
        result.status = ImportResult::Status::inUse;
        return prepared;
    }
    // Cleans up, logs and fills the result. It moves prepared out, and result and shown refer into
    // that object, so each use returns at once.
    auto fail = [&](const std::string& reason) {
        if (!firmwarePath.empty())
            removeFolder(stagingPath());
        LW_LOG_E("Firmware package " << shown << " not imported: " << reason);
        result.status = ImportResult::Status::failed;
        result.reason = reason;
        return std::move(prepared);
    };
    if (firmwarePath.empty())
        return fail("the application has no data folder");
    const fs::path staging = stagingPath();
    // Files left from an earlier package would otherwise be installed together with this one's.
    removeFolder(staging);
    fs::create_directories(staging, ec);
    if (ec)
        return fail("the firmware folder cannot be written (" + ec.message() + ")");
    std::string reason = extractPackage(package, staging, false);
    if (!reason.empty())
        return fail(reason);
    reason = readDocument(staging / documentName, prepared.document);
    if (!reason.empty())
        return fail(reason);
    // Here the status means only that the package is ready; finishImport goes on with this status
    // alone and may still turn it into inUse or failed.
    result.status = ImportResult::Status::imported;
    return prepared;
}

FirmwareConfig::ImportResult FirmwareConfig::finishImport(PreparedImport prepared) {
    ImportResult result = prepared.result;
    if (result.status != ImportResult::Status::imported)
        return result;
    const std::string& shown = prepared.shownName;
    // An update may have started while the package was unpacked.
    if (isInUse()) {
        // The unpacked files are dropped, so a later attempt has to begin with prepareImport
        // again.
        removeFolder(stagingPath());
        LW_LOG_W("Firmware package " << shown << " not imported: a firmware update uses the library");
        result.status = ImportResult::Status::inUse;
        return result;
    }
    const std::string reason = replaceLibrary();
    if (!reason.empty()) {
        removeFolder(stagingPath());
        LW_LOG_E("Firmware package " << shown << " not imported: " << reason);
        result.status = ImportResult::Status::failed;
        result.reason = reason;
        return result;
    }
    // The values change only after the files are in place, so a failed swap leaves the loaded
    // values as they were. The document parsed during preparation is used, without reading the
    // file again.
    loadFirmwareData(prepared.document);
    LW_LOG_I("Firmware package " << shown << " loaded");
    result.timestamp = timestamp;
    return result;
}

// A missing file is given to the parser as an empty text, so callers need no separate test for it.
JsonTree FirmwareConfig::loadJsonFile(const fs::path& path) {
    std::error_code ec;
    if (!fs::exists(path, ec))
        return JsonTree::parse("");
    return JsonTree::parseFile(path);
}

void FirmwareConfig::removeFirmwareLibrary() {
    std::error_code ec;
    // Tests the path itself rather than a link's target, so a dangling link is removed too. The
    // loaded values are not reset.
    if (!firmwarePath.empty() && fs::exists(fs::symlink_status(firmwarePath, ec)))
        removeFolder(firmwarePath);
}

// Finds the file whose name contains the text; despite the parameter's name it may stand anywhere.
// With "app", the files "app_1" and "app_2" give "app_2", but "app_9" wins over "app_10", since
// names compare as text.
fs::path FirmwareConfig::findFirmwarePath(const std::string& prefix) const {
    fs::path found;
    std::error_code ec;
    // An empty text is contained in each name and would pick an arbitrary file, so it finds
    // nothing.
    if (prefix.empty() || firmwarePath.empty() || !fs::is_directory(firmwarePath, ec))
        return found;
    // The last in name order, so that the choice does not depend on the file system's listing.
    std::string foundName;
    fs::directory_iterator it(firmwarePath, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.find(prefix) == std::string::npos || (!found.empty() && name <= foundName))
            continue;
        // An error code of its own: with the loop's ec, one entry that cannot be examined would
        // end the whole listing.
        std::error_code typeError;
        if (!fs::is_regular_file(it->path(), typeError))
            continue;
        found = it->path();
        foundName = name;
    }
    // A listing that breaks off is logged, and the best match found until then is still returned.
    if (ec)
        LW_LOG_E("Cannot list the firmware library " << utils::escapeControlChars(firmwarePath.string()) << ": "
                                                      << ec.message());
    return found;
}

// Gives a text for display: notFoundText when no file matches, never an empty one for that case.
std::string FirmwareConfig::getFirmwareFileName(const std::string& prefix) const {
    const fs::path path = findFirmwarePath(prefix);
    std::error_code ec;
    if (path.empty() || !fs::exists(path, ec))
        return notFoundText;
    return path.filename().string();
}

std::string FirmwareConfig::loadFirmwareText(const std::string& prefix) const {
    const fs::path path = findFirmwarePath(prefix);
    return path.empty() ? std::string() : readFirmwareFile(path);
}

// One row for each target, made of pointers to members rather than values: the table can be static
// and still yields what the last loaded document set.
struct FirmwareConfig::PropTarget {
    int target;
    std::string FirmwareConfig::*app;
    std::string FirmwareConfig::*bouperBelowThreshold; // null: none
    std::string FirmwareConfig::*bouper10k;
    std::string FirmwareConfig::*bouperGeneric; // null: the target never reports genericCpuId
    std::uint32_t FirmwareConfig::*bootloader;
    char cpuDigit;       // the second hex digit of the CPU ids of the target's model
    bool acceptsGeneric; // genericCpuId fits the target
};

// Null for a number without a row, such as 6. The file lookups then find nothing, and the
// bootloader and generic id tests answer false.
const FirmwareConfig::PropTarget* FirmwareConfig::propTarget(int target) {
    using F = FirmwareConfig;
    // Targets 5 and 8 name one file in both bouper columns, so the bootloader makes no difference
    // for them. Target 4 has a file only for 10k bootloaders.
    static const PropTarget targets[] = {
        {2, &F::zo1AppFile, &F::zo1BouperNewFile, &F::zo1Bouper10kFile, &F::zo1BouperOldFile, &F::zo1Bootloader, '1',
         true},
        {3, &F::zo1CubeAppFile, &F::zo1CubeBouperNewFile, &F::zo1CubeBouper10kFile, &F::zo1CubeBouperOldFile,
         &F::zo1CubeBootloader, '4', true},
        {4, &F::zo1LightAppFile, nullptr, &F::zo1LightBouper10kFile, nullptr, &F::zo1LightBootloader, '7', true},
        {5, &F::zo2AppFile, &F::zo2BouperFile, &F::zo2BouperFile, nullptr, &F::zo2Bootloader, '3', false},
        {7, &F::zoKpoiAppFile, &F::zoKpoiBouperNewFile, &F::zoKpoiBouper10kFile, &F::zoKpoiBouperOldFile,
         &F::zoKpoiBootloader, '2', true},
        {8, &F::zoKpoi5AppFile, &F::zoKpoi5BouperFile, &F::zoKpoi5BouperFile, nullptr, &F::zoKpoi5Bootloader, '8',
         false},
    };
    for (const PropTarget& t : targets)
        if (t.target == target)
            return &t;
    return nullptr;
}

// Empty for an unknown target, but notFoundText for a known one whose file is not in the library.
std::string FirmwareConfig::getAppFileName(int target) const {
    const PropTarget* t = propTarget(target);
    return t ? getFirmwareFileName(this->*(t->app)) : std::string();
}

std::string FirmwareConfig::loadAppFirmware(int target) const {
    const PropTarget* t = propTarget(target);
    return t ? loadFirmwareText(this->*(t->app)) : std::string();
}

// Empty in three cases: an unknown target, no file meant for this bootloader (target 4 when it is
// not a 10k one), or no matching file in the folder.
fs::path FirmwareConfig::findBouperPath(std::uint32_t bootloader, int target) const {
    const PropTarget* t = propTarget(target);
    if (!t)
        return {};
    std::string FirmwareConfig::*file = is10kBootloader(bootloader) ? t->bouper10k : t->bouperBelowThreshold;
    return file ? findFirmwarePath(this->*file) : fs::path();
}

// Unlike getAppFileName, an unknown target also gives notFoundText here, since the empty path does
// not tell the cases apart.
std::string FirmwareConfig::getBouperFileName(std::uint32_t bootloader, int target) const {
    const fs::path path = findBouperPath(bootloader, target);
    std::error_code ec;
    return path.empty() || !fs::exists(path, ec) ? std::string(notFoundText) : path.filename().string();
}

std::string FirmwareConfig::loadBouperFirmware(std::uint32_t bootloader, int target) const {
    const fs::path path = findBouperPath(bootloader, target);
    return path.empty() ? std::string() : readFirmwareFile(path);
}

// Only targets 2, 3 and 7 have such a file; the others give an empty text.
std::string FirmwareConfig::getOldBouperFileName(int target) const {
    const PropTarget* t = propTarget(target);
    return t && t->bouperGeneric ? getFirmwareFileName(this->*(t->bouperGeneric)) : std::string();
}

std::string FirmwareConfig::loadOldBouperFirmware(int target) const {
    const PropTarget* t = propTarget(target);
    return t && t->bouperGeneric ? loadFirmwareText(this->*(t->bouperGeneric)) : std::string();
}

// Compares with the version in the loaded document, and strictly: an equal or newer bootloader is
// not outdated.
bool FirmwareConfig::isBootloaderOutdated(std::uint32_t bootloader, int target) const {
    const PropTarget* t = propTarget(target);
    return t && this->*(t->bootloader) > bootloader;
}

bool FirmwareConfig::isGenericCpuId(std::uint32_t cpuId, int target) const {
    // The light accepts the generic id but has no updater for it.
    const PropTarget* t = propTarget(target);
    return t && t->bouperGeneric && cpuId == genericCpuId;
}

bool FirmwareConfig::cpuIdMatchesWithSelection(std::uint32_t cpuId, int selection) const {
    std::ostringstream digits;
    // Padded to eight digits so that the second digit keeps its place: 0x1234567 becomes
    // "01234567", whose second digit 1 fits target 2, while target 3 wants a 4.
    digits << std::hex << std::setw(8) << std::setfill('0') << cpuId;
    const std::string text = digits.str();
    LW_LOG_I("CPUID: " << text << "\n");
    const PropTarget* t = propTarget(selection);
    // A selection without a row sets no condition, so each id is accepted.
    if (!t)
        return true;
    // Tested before the digit, because the generic id does not have to carry the digit of the
    // target's model.
    if (t->acceptsGeneric && cpuId == genericCpuId)
        return true;
    return text[1] == t->cpuDigit;
}

} // namespace gm
