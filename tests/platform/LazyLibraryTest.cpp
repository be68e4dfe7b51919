/*
 * Checks that a set of shared library files is opened as one unit, with symbols looked up across
 * it and failures reported in text. The first three tests use their own LazyLibrary objects, and
 * the last goes through the FFmpeg functions. The library files named here must be installed where
 * the tests run.
 */
#include "platform/Ffmpeg.h"
#include "platform/LazyLibrary.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

using platform::LazyLibrary;

TEST(LazyLibraryTest, OpensItsFilesInOrderAndFindsSymbolsInAnyOfThem) {
    LazyLibrary library("Compression", {"libz.so.1", "libm.so.6"});
    EXPECT_TRUE(library.load());
    EXPECT_EQ(library.problem(), "");
    // zlibVersion comes from the first file and cos from the second, so the lookup has to go past
    // the first.
    EXPECT_NE(library.symbol("zlibVersion"), nullptr);
    EXPECT_NE(library.symbol("cos"), nullptr);
    EXPECT_EQ(library.symbol("no_such_symbol_anywhere"), nullptr);
}

TEST(LazyLibraryTest, AMissingFileSaysWhichLibraryAndWhyAndFindsNothing) {
    LazyLibrary library("Sound decoding", {"libz.so.1", "liblw-not-installed.so.3"});
    EXPECT_FALSE(library.load());
    const std::string problem = library.problem();
    // Searching backwards from position 0 can match at the start only, which makes this a prefix
    // test.
    EXPECT_EQ(problem.rfind("Sound decoding could not be loaded: ", 0), 0u) << problem;
    EXPECT_NE(problem.find("liblw-not-installed.so.3"), std::string::npos) << problem;
    // Files opened before the missing one do not make it half there.
    EXPECT_EQ(library.symbol("zlibVersion"), nullptr);
    // Asking again after a failure must fail again.
    EXPECT_FALSE(library.load());
}

TEST(LazyLibraryTest, AMissingSymbolOfAnOpenedLibraryEndsTheProgramNamingIt) {
    LazyLibrary library("Compression", {"libz.so.1"});
    // The death test runs the call in a child process, so the program's end does not take the
    // other tests with it.
    EXPECT_DEATH(library.requireSymbol("no_such_symbol_anywhere"), "Compression has no no_such_symbol_anywhere");
}

// The program's FFmpeg calls reach the library opened at first use.
TEST(LazyLibraryTest, FfmpegOpensAtFirstUseAndAnswersThroughTheForwardedCalls) {
    ASSERT_TRUE(platform::ffmpegAvailable()) << platform::ffmpegProblem();
    EXPECT_EQ(platform::ffmpegProblem(), "");
    bool wav = false;
    // FFmpeg keeps its position in this pointer. It must start as null, and the loop ends when the
    // iterator returns null.
    void* opaque = nullptr;
    while (const AVInputFormat* format = av_demuxer_iterate(&opaque))
        wav = wav || std::string(format->name) == "wav";
    EXPECT_TRUE(wav);
    char text[128] = {};
    EXPECT_EQ(av_strerror(AVERROR_EOF, text, sizeof(text)), 0);
    EXPECT_EQ(std::string(text), "End of file");
}
