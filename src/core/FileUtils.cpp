/*
 * Classifies paths by extension, builds the names of numbered copies, and orders and logs files.
 * The image and audio tests share one comparison and differ only in the list they pass to it. The
 * copy functions split a path into folder, stem and extension, read the number off the end of the
 * stem and join the parts again, so that the number lands before the extension.
 */
#include "core/FileUtils.h"

#include <algorithm>
#include <cctype>

#include "core/MediaExtensions.h"
#include "core/TextUtils.h"
#include "platform/ImageIo.h"
#include "platform/Log.h"

namespace gm {
namespace utils {

namespace {

// Continues a log entry on a new line, aligned under the entry's text.
constexpr char logContinuation[] = " \n|       | ";

bool extensionListed(const fs::path& path, const std::vector<std::string>& extensions)
{
    if (path.empty() || !path.has_filename())
        return false;
    // Only the path's side is lowered, so the listed extensions must be lower case and have no
    // dot: "Photo.PNG" becomes ".png" and matches "png".
    const std::string ext = toLowerAscii(path.extension().string());
    for (const auto& e : extensions)
        if (ext == "." + e)
            return true;
    return false;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

unsigned char upperByte(char c)
{
    // Unsigned, so that bytes from 0x80 up sort after ASCII rather than as negative values.
    // Raising the letters puts "ab" before "a_b", since B is 0x42 and the underscore 0x5F.
    const auto b = static_cast<unsigned char>(c);
    return (b >= 'a' && b <= 'z') ? static_cast<unsigned char>(b - 'a' + 'A') : b;
}

bool fileNameLess(const fs::path& a, const fs::path& b)
{
    const std::string na = a.filename().string();
    const std::string nb = b.filename().string();
    return std::lexicographical_compare(na.begin(), na.end(), nb.begin(), nb.end(),
                                        [](char x, char y) { return upperByte(x) < upperByte(y); });
}

} // namespace

bool isImageFile(const fs::path& path)
{
    return extensionListed(path, platform::readableImageExtensions());
}

bool isAudioFile(const fs::path& path)
{
    return extensionListed(path, getSupportedExtensions());
}

bool hasExtension(const fs::path& path, const std::string& extension)
{
    return path.extension().string() == "." + extension;
}

bool hasExtensionAnyCase(const fs::path& path, const std::string& extension)
{
    const std::string found = path.extension().string();
    // The length test comes first: it guarantees that found[0] exists and that found[i + 1] in the
    // loop stays inside the string.
    if (found.size() != extension.size() + 1 || found[0] != '.')
        return false;
    for (size_t i = 0; i < extension.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(found[i + 1])) != std::tolower(static_cast<unsigned char>(extension[i])))
            return false;
    return true;
}

int getCopyNumber(const std::string& name)
{
    const size_t n = name.size();
    // The shortest match is the five characters of " - 01"; without this test n - 5 could wrap
    // around.
    if (n <= 4)
        return -1;
    if (!isDigit(name[n - 1]) || !isDigit(name[n - 2]))
        return -1;
    if (name.compare(n - 5, 3, " - ") != 0)
        return -1;
    return (name[n - 2] - '0') * 10 + (name[n - 1] - '0');
}

bool hasCopyNumber(const std::string& name)
{
    return getCopyNumber(name) >= 0;
}

fs::path makeUniqueName(const fs::path& path)
{
    const fs::path folder = path.parent_path();
    const std::string stem = path.stem().string();
    const std::string ext = path.extension().string();

    fs::path candidate = folder / (stem + " - 01" + ext);
    const bool numbered = hasCopyNumber(stem);
    const bool firstTaken = fs::exists(candidate);
    if (!numbered && !firstTaken)
        return candidate;

    std::string base;
    int i;
    if (firstTaken) {
        // The whole stem is kept, even a numbered one: if "a - 03 - 01" exists, the next try for
        // "a - 03" is "a - 03 - 02".
        base = stem + " - ";
        i = 2;
    } else {
        // Only a numbered stem gets here. Its two digits are replaced, counting from 01, so "a -
        // 03" tries "a - 01" first and fills a gap in the numbering.
        base = stem.substr(0, stem.size() - 2);
        i = 1;
    }
    // Past 99 the numbers simply grow to three digits; a folder holds finitely many names.
    candidate = folder / (base + twoDigits(i) + ext);
    while (fs::exists(candidate)) {
        ++i;
        candidate = folder / (base + twoDigits(i) + ext);
    }
    return candidate;
}

fs::path nextCopyPath(const fs::path& path)
{
    const fs::path folder = path.parent_path();
    const std::string stem = path.stem().string();
    const std::string ext = path.extension().string();
    const int n = getCopyNumber(stem);
    // After 99 a second suffix begins: "a - 99.png" gives "a - 99 - 01.png", whereas "a - 09.png"
    // gives "a - 10.png".
    if (n == -1 || n == 99)
        return folder / (stem + " - 01" + ext);
    return folder / (stem.substr(0, stem.size() - 2) + twoDigits(n + 1) + ext);
}

void sortPaths(std::vector<fs::path>& paths)
{
    std::sort(paths.begin(), paths.end(), fileNameLess);
}

void logDirList(const fs::path& folder)
{
    LW_LOG_I(":" << logContinuation << "dir list: " << folder.string());
    // The folder test must come first, because is_empty throws for a missing path.
    if (!fs::is_directory(folder) || fs::is_empty(folder))
        return;
    std::string text = std::string("files: ") + logContinuation;
    for (const auto& entry : fs::directory_iterator(folder))
        text += escapeControlChars(entry.path().string()) + logContinuation;
    LW_LOG_I(text);
}

} // namespace utils
} // namespace gm
