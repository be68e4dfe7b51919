/*
 * Checks the lists of supported media extensions and container formats, and the two log entries
 * written from them. The list tests read the lists directly. The log test captures the output in a
 * sink scope and compares its end with the last entry of the extension list, so that check follows
 * the list instead of a fixed text.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "media/MediaFiles.h"
#include "platform/LogCaptureSink.h"

namespace {

bool listed(const std::vector<std::string>& list, const std::string& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

TEST(MediaFiles, ExtensionsAreSortedUniqueWithTheUsualOnesAndNoneOfTheIgnored) {
    const auto& extensions = gm::getSupportedExtensions();
    EXPECT_TRUE(std::is_sorted(extensions.begin(), extensions.end()));
    // adjacent_find compares neighbours, so it catches every duplicate only in a sorted list,
    // which the line above checks.
    EXPECT_EQ(std::adjacent_find(extensions.begin(), extensions.end()), extensions.end());
    for (const char* usual : {"3g2", "3gp2", "3gp", "3gpp", "m4a", "m4v", "mp4v", "mp4", "m2ts", "asf", "wm", "wmv", "wma",
                              "aac", "adt", "adts", "mp3", "wav", "avi", "ac3", "ec3", "ogg", "aif", "aiff", "aifc"})
        EXPECT_TRUE(listed(extensions, usual)) << usual;
    for (const char* ignored : {"txt", "srt", "gif"})
        EXPECT_FALSE(listed(extensions, ignored)) << ignored;
}

TEST(MediaFiles, FormatsFollowFfmpegAndEveryOneHasAName) {
    const auto& formats = gm::getSupportedFormats();
    ASSERT_FALSE(formats.empty());
    // Compares addresses, not contents: both calls must return the same list object.
    EXPECT_EQ(&formats, &gm::getSupportedFormats());
    EXPECT_TRUE(std::none_of(formats.begin(), formats.end(), [](const gm::MediaFormatInfo& f) { return f.name.empty(); }));
    EXPECT_TRUE(std::any_of(formats.begin(), formats.end(), [](const gm::MediaFormatInfo& f) {
        return f.name == "mp3" && f.extensions.find("mp3") != std::string::npos;
    }));
}

TEST(MediaFiles, LogLinesListEverythingWithoutATrailingComma) {
    platform::LogCaptureSink::Scope log;
    gm::logSupportedExtensions();
    gm::logSupportedFormats();
    const auto entries = log->entries();
    ASSERT_EQ(entries.size(), 2u);
    const std::string& line = entries[0].text;
    const std::string prefix = "Supported media file extensions: ";
    ASSERT_EQ(line.rfind(prefix, 0), 0u);
    EXPECT_EQ(line.substr(line.size() - gm::getSupportedExtensions().back().size()), gm::getSupportedExtensions().back());
    EXPECT_NE(line.back(), ',');
    // The commas on both sides show that entries are joined without spaces. mp3 has neighbours
    // because aac sorts before it and wmv after it.
    EXPECT_NE(line.find(",mp3,"), std::string::npos);
    EXPECT_EQ(entries[1].text.rfind("Supported media containers: \n", 0), 0u);
    EXPECT_NE(entries[1].text.find("mp3 (ext: mp2,mp3,m2a,mpa) - "), std::string::npos);
}

} // namespace
