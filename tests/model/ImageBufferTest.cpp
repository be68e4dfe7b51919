/*
 * Drives a picture store through its public calls: pictures come in as files or ready surfaces,
 * and the tests check the ids, names, copied files, placeholders and textures that result. The
 * ImageStore fixture gives each test a source folder and a separate temporary folder, in whose
 * images subfolder the store keeps its copies. A picture is recognised by its name together with
 * its contents, so loading it again returns the id it already has, while another picture under
 * that name gets a numbered one. Ids are the handles for later lookups, and the lowest free one is
 * given out next.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/Globals.h"
#include "model/ImageBuffer.h"
#include "platform/Files.h"
#include "platform/GlTexture.h"
#include "platform/ImageIo.h"
#include "platform/LogCaptureSink.h"
#include "support/GlTestContext.h"
#include "support/TestSupport.h"

using namespace gm;
namespace fs = std::filesystem;
using platform::Surface8u;

namespace {

// Equal sizes and seeds give equal pictures. Different seeds already differ in the first pixel:
// seed 10 starts with 10, 10, 30 and seed 11 with 11, 11, 33. The casts let larger values wrap at
// 256.
Surface8u makePicture(int w, int h, uint8_t seed, bool alpha = false) {
    Surface8u s(w, h, alpha);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            s.setPixel(x, y, uint8_t(seed + x * 7), uint8_t(seed + y * 13), uint8_t(seed * 3 + x + y), 255);
    return s;
}

// Copies the surface to the heap, because the store takes its pictures as shared pointers.
std::shared_ptr<Surface8u> share(const Surface8u& s) { return std::make_shared<Surface8u>(s); }

// Points the application's temporary folder at a fresh one for each test.
class ImageStore : public ::testing::Test {
protected:
    // The old folder is saved before tempDir is overwritten. The store member is constructed
    // before this body runs, so the tests depend on the store looking up tempDir when it loads a
    // picture, not when it is created.
    ImageStore() : savedTempDir(tempDir) { tempDir = temp.path(); }
    // This body runs before the members are destroyed, so tempDir no longer names the temporary
    // folder when that goes away.
    ~ImageStore() override { tempDir = savedTempDir; }

    fs::path imagesDir() const { return temp.path() / "images"; }

    // A picture file in a source folder of its own.
    fs::path writePicture(const std::string& folder, const std::string& name, uint8_t seed, int w = 8, int h = 4) {
        // Separate folders allow several pictures with one file name, such as a/sun.png and
        // b/sun.png, which the naming tests need.
        fs::create_directories(sources.path() / folder);
        const fs::path path = sources.path() / folder / name;
        platform::saveImage(makePicture(w, h, seed), path);
        return path;
    }

    size_t fileCount() const {
        // The iterator throws when the images folder does not exist, so call this only after
        // something has created it.
        size_t n = 0;
        for (const auto& entry : fs::directory_iterator(imagesDir())) {
            (void)entry;
            ++n;
        }
        return n;
    }

    // Returns a snapshot of the list. The entries are copies, but their surface and texture
    // pointers lead to the same objects the store holds.
    std::vector<BufferedImage> entries() {
        std::vector<BufferedImage> out;
        store.getImages(out);
        return out;
    }

    lwtest::TempDir temp, sources;
    fs::path savedTempDir;
    ImageBuffer store;
};

} // namespace

TEST(ImageFingerprintTest, DependsOnSizeAndPixelsAndRepeats) {
    const Surface8u a = makePicture(6, 5, 10);
    const ImageFingerprint fa = computeImageFingerprint(a);
    EXPECT_EQ(fa.width, 6);
    EXPECT_EQ(fa.height, 5);
    EXPECT_EQ(fa, computeImageFingerprint(a));
    EXPECT_NE(fa, computeImageFingerprint(makePicture(6, 5, 11)));
    // Both pictures have 30 pixels and the same seed; width and height are swapped.
    EXPECT_NE(fa, computeImageFingerprint(makePicture(5, 6, 10)));

    const ImageFingerprint empty = computeImageFingerprint(Surface8u());
    // A surface without pixels yields the default fingerprint instead of failing.
    EXPECT_EQ(empty, ImageFingerprint());
}

TEST_F(ImageStore, AddingTheSameFileTwiceKeepsOneEntryAndOneCopy) {
    const fs::path sun = writePicture("a", "sun.png", 1);
    const int first = store.loadImg(sun);
    const int second = store.loadImg(sun);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, first);
    ASSERT_EQ(entries().size(), 1u);
    EXPECT_EQ(entries()[0].name, (imagesDir() / "sun.png").string());
    EXPECT_EQ(fileCount(), 1u);
    // The stored file is a byte-for-byte copy, not a picture encoded again from the decoded
    // pixels.
    EXPECT_EQ(lwtest::readFile(imagesDir() / "sun.png"), lwtest::readFile(sun));
}

TEST_F(ImageStore, ADifferentPictureUnderATakenNameGetsANumberedCopy) {
    const int a = store.loadImg(writePicture("a", "sun.png", 1));
    const int b = store.loadImg(writePicture("b", "sun.png", 2));
    const int c = store.loadImg(writePicture("c", "sun.png", 3));
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(c, 2);
    // The first picture keeps the plain name; the number goes before the extension and counts up
    // from 01 until a name is free.
    EXPECT_EQ(store.getName(b), "sun - 01.png");
    EXPECT_EQ(store.getName(c), "sun - 02.png");
    EXPECT_EQ(fileCount(), 3u);
    // The second picture again is recognised under its numbered name.
    EXPECT_EQ(store.loadImg(sources.path() / "b" / "sun.png"), b);
    EXPECT_EQ(entries().size(), 3u);
}

TEST_F(ImageStore, TakesOverAPictureAlreadyExtractedIntoTheFolder) {
    fs::create_directories(imagesDir());
    const Surface8u picture = makePicture(4, 4, 9);
    // The file is written straight into the folder, so the store has no entry for it when the
    // picture is added.
    platform::saveImage(picture, imagesDir() / "moon.png");
    auto surface = share(picture);

    // The fingerprint matches the surface: the file there is used as it is, nothing copied.
    const int id = store.addImage((sources.path() / "moon.png").string(), surface, nullptr,
                                  computeImageFingerprint(*surface));
    EXPECT_EQ(store.getName(id), "moon.png");
    EXPECT_EQ(fileCount(), 1u);

    // A fingerprint that does not match its surface never takes a foreign file over.
    fs::remove(imagesDir() / "moon.png");
    // Clearing forgets the entries but leaves the folder alone, so the file is removed and written
    // again by hand.
    store.clear();
    platform::saveImage(picture, imagesDir() / "moon.png");
    // The size in this fingerprint is right and the remaining values are not. The file on the disk
    // is therefore taken for another picture, and the new one moves on to a numbered name.
    const int other = store.addImage("/nowhere/moon.png", surface, nullptr, ImageFingerprint{4, 4, 1, 2, 3});
    EXPECT_EQ(store.getName(other), "moon - 01.png");
}

TEST_F(ImageStore, NeverTakesOverALeftoverFileOfAnotherPicture) {
    // An earlier project's picture left in the folder after the store was cleared.
    fs::create_directories(imagesDir());
    platform::saveImage(makePicture(4, 4, 9), imagesDir() / "moon.png");
    const std::string leftover = lwtest::readFile(imagesDir() / "moon.png");

    const fs::path newer = writePicture("b", "moon.png", 200);
    // The list is empty here, so only the file on the disk can reveal that the name is taken.
    // Checking the entries alone would overwrite the leftover.
    const int id = store.loadImg(newer);
    EXPECT_EQ(store.getName(id), "moon - 01.png");
    EXPECT_EQ(lwtest::readFile(imagesDir() / "moon - 01.png"), lwtest::readFile(newer));
    EXPECT_EQ(lwtest::readFile(imagesDir() / "moon.png"), leftover);

    // The same picture under that name is still taken over without a copy.
    store.clear();
    // Seed 9 at 4 by 4 reproduces the leftover picture; the default size of 8 by 4 would make it a
    // different one.
    const int same = store.loadImg(writePicture("c", "moon.png", 9, 4, 4));
    EXPECT_EQ(store.getName(same), "moon.png");
}

TEST_F(ImageStore, FreedIdsAreReused) {
    for (uint8_t i = 0; i < 3; ++i)
        store.loadImg(writePicture("p", "pic" + std::to_string(i) + ".png", i));
    // The argument names the ids to keep, so the picture with id 0 is the one dropped.
    store.removeUnused({1, 2});
    std::vector<BufferedImage> kept = entries();
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].id, 1);
    EXPECT_EQ(kept[1].id, 2);
    EXPECT_TRUE(fs::exists(imagesDir() / "pic0.png")) << "files in the folder stay";

    // Id 0 is free again and is the lowest, so it is used before 3.
    EXPECT_EQ(store.loadImg(writePicture("p", "pic3.png", 3)), 0);
    store.clear();
    EXPECT_TRUE(entries().empty());
    EXPECT_EQ(store.loadImg(writePicture("p", "pic4.png", 4)), 0);
}

TEST_F(ImageStore, RemoveUnusedKeepsTheOrderOfTheRest) {
    for (uint8_t i = 0; i < 6; ++i)
        store.loadImg(writePicture("p", "pic" + std::to_string(i) + ".png", i));
    // The order of the ids passed in has no effect: 5, 1, 3 leaves the entries as 1, 3, 5.
    store.removeUnused({5, 1, 3});
    std::vector<int> ids;
    for (const BufferedImage& image : entries())
        ids.push_back(image.id);
    EXPECT_EQ(ids, (std::vector<int>{1, 3, 5}));
    // An empty list of ids to keep empties the store.
    store.removeUnused({});
    EXPECT_TRUE(entries().empty());
}

TEST_F(ImageStore, AMissingFileBecomesThePlaceholderUnderItsName) {
    platform::LogCaptureSink::Scope capture;
    const fs::path missing = sources.path() / "gone.png";
    // A missing file does not make the load fail. It still gets an entry and an id, so whatever
    // refers to the picture keeps a valid handle.
    const int id = store.loadImg(missing);
    EXPECT_EQ(id, 0);
    EXPECT_TRUE(capture->contains("Image not found: " + missing.string()));
    EXPECT_EQ(*store.getSurface(id), platform::loadImage(platform::assetDir() / "nope.png"));
    EXPECT_EQ(store.getName(id), "gone.png");
}

TEST_F(ImageStore, AnUndecodableFileBecomesThePlaceholderWithTheFailureLogged) {
    platform::LogCaptureSink::Scope capture;
    const fs::path broken = sources.path() / "broken.png";
    lwtest::writeFile(broken, "not a picture");
    const int id = store.loadImg(broken);
    // This file exists but cannot be decoded, which is logged differently from a missing one. The
    // expected text stops after "what: " so that the decoder's own wording is not pinned down.
    EXPECT_TRUE(capture->contains("Can't load image: " + broken.string() +
                                  ", exception type: platform::ImageIoException, what: "));
    EXPECT_EQ(*store.getSurface(id), platform::loadImage(platform::assetDir() / "nope.png"));
}

TEST_F(ImageStore, TransparentPicturesArePremultiplied) {
    Surface8u picture(2, 1, true);
    picture.setPixel(0, 0, 200, 100, 50, 128);
    picture.setPixel(1, 0, 255, 255, 255, 0);
    const fs::path path = sources.path() / "glass.png";
    platform::saveImage(picture, path);
    const auto surface = store.getSurface(store.loadImg(path));
    const uint8_t* p = surface->pixel(0, 0);
    // Each colour is multiplied by alpha / 255: 200 * 128 / 255 is about 100.4 and becomes 100,
    // and likewise 100 gives 50 and 50 gives 25. Alpha itself stays as it was.
    EXPECT_EQ(p[0], 100);
    EXPECT_EQ(p[1], 50);
    EXPECT_EQ(p[2], 25);
    EXPECT_EQ(p[3], 128);
    // With alpha 0 even white becomes 0.
    EXPECT_EQ(surface->pixel(1, 0)[0], 0);
}

TEST_F(ImageStore, NonAsciiFileNamesAreStoredInAsciiForm) {
    // The name holds a two-byte and a three-byte UTF-8 character. Each is replaced by one
    // underscore, so the replacement works by character and not by byte.
    const int id = store.loadImg(writePicture("a", "S\xC3\xB6nne \xE2\x98\x80.png", 5));
    const std::string expected = (imagesDir() / "S_nne _.png").string();
    EXPECT_EQ(entries()[0].name, expected);
    EXPECT_TRUE(fs::exists(expected));
    EXPECT_EQ(store.getName(id), "S_nne _.png");
    // Only the last part of the path is compared, so the folder given here need not exist.
    EXPECT_EQ(store.findIdByName("/somewhere/else/S_nne _.png"), id);
    // The comparison is case-sensitive, and -1 reports that no entry has the name.
    EXPECT_EQ(store.findIdByName("S_NNE _.png"), -1);
}

TEST_F(ImageStore, ImagesCanBeTakenAndRestoredWithTheirSurfaces) {
    store.loadImg(writePicture("a", "one.png", 1));
    store.loadImg(writePicture("a", "two.png", 2));
    // The snapshot shares ownership of the surfaces, which is what keeps them alive when the store
    // is cleared.
    std::vector<BufferedImage> saved = entries();
    store.clear();
    EXPECT_THROW(store.getSurface(0), std::out_of_range);
    store.setImages(saved);
    std::vector<BufferedImage> restored = entries();
    ASSERT_EQ(restored.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(restored[i].id, saved[i].id);
        EXPECT_EQ(restored[i].name, saved[i].name);
        // Comparing the pointers shows that the pixels were handed back without being copied.
        EXPECT_EQ(restored[i].surface.get(), saved[i].surface.get());
        EXPECT_EQ(restored[i].fingerprint, saved[i].fingerprint);
    }
    EXPECT_EQ(store.getSurface(1).get(), saved[1].surface.get());
}

TEST_F(ImageStore, LookupsOfUnknownIdsThrowOutOfRangeAndChangeNothing) {
    store.loadImg(writePicture("a", "one.png", 1));
    // With id 0 as the only entry, these are one below the range, one just past it and one far
    // outside.
    for (int id : {-1, 1, 99}) {
        EXPECT_THROW(store.getSurface(id), std::out_of_range);
        EXPECT_THROW(store.getName(id), std::out_of_range);
        EXPECT_THROW(store.getTexture(id), std::out_of_range);
    }
    try {
        store.getSurface(5);
    } catch (const std::out_of_range& e) {
        // The message text is pinned as well as the exception type, so changing either one breaks
        // this test.
        EXPECT_STREQ(e.what(), "vector");
    }
    EXPECT_EQ(entries().size(), 1u);
    // The lock was released on the way out.
    EXPECT_EQ(store.getName(0), "one.png");
}

TEST_F(ImageStore, AFailedCopyLeavesTheStoreUnchangedAndSaysSo) {
    // A file where the images folder belongs makes every copy fail, even for root.
    lwtest::writeFile(imagesDir(), "in the way");
    const fs::path sun = writePicture("a", "sun.png", 1);
    EXPECT_THROW(store.loadImg(sun), std::runtime_error);
    // An entry added ahead of its copy would be left behind here, naming a file that does not
    // exist.
    EXPECT_TRUE(entries().empty());
}

TEST_F(ImageStore, TwoLoadingThreadsAndTheMainThreadShareTheStore) {
    constexpr int perThread = 25;
    std::vector<fs::path> shared, own[2];
    for (int i = 0; i < perThread; ++i) {
        // Both threads load the shared files, while their own files have the same names but
        // different seeds, 100 + i against 150 + i. So the threads compete both for recognising
        // one picture and for numbering different ones. All files are written before the threads
        // start.
        shared.push_back(writePicture("s", "shared" + std::to_string(i) + ".png", uint8_t(i)));
        for (int t = 0; t < 2; ++t)
            own[t].push_back(writePicture("t" + std::to_string(t), "own" + std::to_string(i) + ".png",
                                          uint8_t(100 + i + 50 * t)));
    }
    // Each thread appends to its own vector, and the vectors are read only after both joins, so
    // they need no lock.
    std::vector<int> sharedIds[2];
    std::atomic<int> finished{0};
    auto load = [&](int t) {
        // An exception leaving a thread's function would end the whole process. Caught here it
        // becomes a test failure, and the counter below still rises, so the main thread's loop can
        // finish.
        try {
            for (int i = 0; i < perThread; ++i) {
                sharedIds[t].push_back(store.loadImg(shared[i]));
                store.loadImg(own[t][i]);
            }
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
        ++finished;
    };
    std::thread a(load, 0), b(load, 1);
    // The main thread reads meanwhile, as it does while drawing.
    while (finished < 2) {
        // Nothing removes entries during this test, so an id from the snapshot is still valid when
        // its surface is looked up.
        for (const BufferedImage& image : entries())
            EXPECT_TRUE(store.getSurface(image.id));
    }
    a.join();
    b.join();

    // The same file loaded by both threads is one picture with one id.
    EXPECT_EQ(sharedIds[0], sharedIds[1]);
    std::vector<BufferedImage> all = entries();
    // 25 shared pictures plus 25 of each thread's own make 75; a shared picture stored twice would
    // raise the count.
    ASSERT_EQ(all.size(), size_t(3 * perThread));
    std::set<int> ids;
    for (const BufferedImage& image : all)
        ids.insert(image.id);
    EXPECT_EQ(ids.size(), all.size());
    EXPECT_EQ(*ids.begin(), 0);
    // 75 distinct ids running from 0 to 74 leave no gap.
    EXPECT_EQ(*ids.rbegin(), 3 * perThread - 1);
    EXPECT_EQ(fileCount(), size_t(3 * perThread));
}

TEST_F(ImageStore, PreviewTextureIs200RowsRepeatingAndMadeOnce) {
    // Creating a texture needs a current OpenGL context, so this comes before the first getTexture
    // call.
    lwtest::GlTestContext context;
    const int id = store.loadImg(writePicture("a", "wide.png", 1, 40, 10));
    platform::Texture2dRef texture = store.getTexture(id);
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->getHeight(), 200);
    // The picture is 40 by 10; scaling its height to 200 is a factor of 20, which makes the width
    // 800.
    EXPECT_EQ(texture->getWidth(), 800);
    EXPECT_EQ(texture->getFormat().wrapS, GLenum(GL_REPEAT));
    EXPECT_EQ(texture->getFormat().wrapT, GLenum(GL_REPEAT));
    EXPECT_EQ(store.getTexture(id).get(), texture.get());
    // Copies of the entry share it.
    EXPECT_EQ(entries()[0].texture.get(), texture.get());

    // A texture handed in with the picture is kept.
    platform::Texture2dRef given = platform::Texture2d::create(4, 4);
    auto surface = share(makePicture(4, 4, 77));
    const int other = store.addImage("/nowhere/given.png", surface, given, computeImageFingerprint(*surface));
    EXPECT_EQ(store.getTexture(other).get(), given.get());
}

TEST_F(ImageStore, NewIdsFillTheLowestGapWhateverTheListHolds) {
    const auto surface = share(makePicture(2, 2, 1));
    std::vector<BufferedImage> given;
    // The ids are unsorted, with 1 given twice and one negative. Each name carries its position in
    // the list, so id 1 belongs to both given2.png and given4.png.
    for (int id : {7, 0, 1, 3, 1, -4})
        given.push_back({id, "given" + std::to_string(given.size()) + ".png", surface, {}, nullptr});
    store.setImages(given);
    std::vector<int> ids;
    for (uint8_t i = 0; i < 5; ++i)
        ids.push_back(store.loadImg(writePicture("p", "new" + std::to_string(i) + ".png", i)));
    // Ids 0, 1, 3 and 7 are taken, so 2, 4, 5 and 6 fill the gaps and 8 follows. The duplicate and
    // the negative id do not disturb the search.
    EXPECT_EQ(ids, (std::vector<int>{2, 4, 5, 6, 8}));
    // Lookups find the first entry of an id, also after the list was replaced.
    EXPECT_EQ(store.getName(1), "given2.png");
    // This keeps given0.png with id 7 and new4.png with id 8, so the next load starts again at 0.
    store.removeUnused({7, 8});
    EXPECT_EQ(store.loadImg(writePicture("p", "after.png", 9)), 0);
    EXPECT_EQ(store.findIdByName("new4.png"), 8);
    EXPECT_EQ(store.findIdByName("new0.png"), -1);

    // Many pictures at once: ids stay dense and each name finds its own.
    store.clear();
    // All 3000 entries share one surface and so one fingerprint. Equal contents under different
    // names are not merged, and the names alone keep the entries apart.
    for (int i = 0; i < 3000; ++i)
        EXPECT_EQ(store.addImage("/nowhere/many" + std::to_string(i) + ".png", surface, nullptr,
                                 computeImageFingerprint(*surface)),
                  i);
    EXPECT_EQ(store.findIdByName("many2999.png"), 2999);
    EXPECT_EQ(store.getName(1234), "many1234.png");
}

TEST_F(ImageStore, PicturesPastThePixelBudgetBecomeThePlaceholderWithAReason) {
    // The default budget is 2 to the power of 27, or 134,217,728 pixels, summed over the pictures
    // and not applied to each one.
    EXPECT_EQ(store.getPixelBudget(), 1LL << 27);
    // 80 * 80 is 6400 and 60 * 60 is 3600, together exactly 10,000. Reaching the budget is
    // allowed, so the single pixel of over.png is the first to be refused.
    store.setPixelBudget(100 * 100);
    // Starting with old text shows that a successful load clears the problem instead of leaving it
    // as it was.
    std::string problem = "stale";
    const int big = store.loadImg(writePicture("p", "big.png", 1, 80, 80), &problem);
    EXPECT_EQ(problem, "");
    const int fits = store.loadImg(writePicture("p", "fits.png", 2, 60, 60), &problem);
    EXPECT_EQ(problem, "");
    EXPECT_EQ(store.getSurface(big)->getWidth(), 80);
    EXPECT_EQ(store.getSurface(fits)->getWidth(), 60);

    platform::LogCaptureSink::Scope capture;
    const fs::path over = writePicture("p", "over.png", 3, 1, 1);
    const int refused = store.loadImg(over, &problem);
    EXPECT_EQ(problem, "Picture left out, the project's pictures would pass 10000 pixels: over.png");
    // The log gives the full path, while the problem text above gives just the file name.
    EXPECT_TRUE(capture->contains("Image left out, the project's pictures would pass 10000 pixels: " + over.string()));
    EXPECT_EQ(*store.getSurface(refused), platform::loadImage(platform::assetDir() / "nope.png"));
    EXPECT_EQ(store.getName(refused), "over.png");

    // Dropping pictures makes room again.
    store.removeUnused({fits});
    // Only the 3600 pixels of fits.png remain counted, so another 6400 fill the budget exactly.
    EXPECT_EQ(store.getSurface(store.loadImg(writePicture("p", "again.png", 4, 80, 80), &problem))->getWidth(), 80);
    EXPECT_EQ(problem, "");
}

TEST_F(ImageStore, UnreadablePicturesAreNamedPrintablyInTheProblem) {
    struct Case {
        std::string file;
        std::string contents; // empty: no file
        std::string problem;
    };
    // Control characters appear in the problem as \x and two hex digits, and a non-ASCII character
    // becomes an underscore as in stored names. The last contents are built with an explicit
    // length because they begin with a zero byte, which would otherwise end the string at once.
    const std::vector<Case> cases{
        {"gone.png", "", "Picture could not be read: gone.png"},
        {"bad\x01\nname.png", "", "Picture could not be read: bad\\x01\\x0Aname.png"},
        {"S\xC3\xB6nne.png", "", "Picture could not be read: S_nne.png"},
        {"text.png", "not a picture", "Picture could not be read: text.png"},
        {"header.tga", std::string("\0\0\x02\0\0\0\0\0\0\0\0\0\x00\x40\x00\x20\x18\0", 18),
         "Picture could not be read: header.tga"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path path = sources.path() / c.file;
        // Cases without contents leave the file missing, so names with control characters never
        // have to be created on the disk.
        if (!c.contents.empty())
            lwtest::writeFile(path, c.contents);
        std::string problem;
        const int id = store.loadImg(path, &problem);
        EXPECT_EQ(problem, c.problem);
        EXPECT_EQ(*store.getSurface(id), platform::loadImage(platform::assetDir() / "nope.png"));
    }
}

// Every placeholder has the placeholder's pixels and fingerprint; two stand for one picture only
// when their original bytes are the same, else the next save would keep only one of them.
TEST_F(ImageStore, PlaceholdersAreOnePictureOnlyWhenTheirOriginalBytesAre) {
    const PictureOrigin::Bytes sunBytes{0x1234, 900, 1000, 8};
    // A picture the open could not unpack from the archive's entry images/sun.png.
    auto unpacked = [&](const std::string& archive, PictureOrigin::Bytes bytes) {
        // Returns a function, so that the load happens inside the case loop after the store has
        // been emptied. The arguments are captured by value because they are gone by the time it
        // runs.
        return [this, archive, bytes] {
            // Nothing is ever written to this path, so the load yields a placeholder and the
            // origin is all that tells one such picture from another.
            return store.loadImg(sources.path() / "unpacked" / "sun.png", nullptr,
                                 std::make_shared<PictureOrigin>(
                                     PictureOrigin::Location{sources.path() / archive, "images/sun.png"}, bytes));
        };
    };
    auto file = [&](const std::string& folder, const std::string& bytes) {
        return [this, folder, bytes] {
            fs::create_directories(sources.path() / folder);
            // The file is written again just before each load, so a case can use the same folder
            // and name with other contents.
            lwtest::writeFile(sources.path() / folder / "sun.png", bytes);
            return store.loadImg(sources.path() / folder / "sun.png");
        };
    };
    // Without a file or an origin there are no bytes to compare, so even the same path loaded
    // twice gives two entries.
    const std::function<int()> missing = [this] { return store.loadImg(sources.path() / "gone" / "sun.png"); };
    const std::string nope = lwtest::readFile(platform::assetDir() / "nope.png");
    struct Case {
        const char* what;
        std::function<int()> first, second;
        bool same;
    };
    const std::vector<Case> cases = {
        {"never unpacked, from two archives", unpacked("show.gmp", sunBytes), unpacked("other.gmp", sunBytes), false},
        {"never unpacked, one entry read twice", unpacked("show.gmp", sunBytes), unpacked("show.gmp", sunBytes), true},
        {"never unpacked, the entry changed in between", unpacked("show.gmp", sunBytes),
         unpacked("show.gmp", {0x9999, 900, 1000, 8}), false},
        {"undecodable files of other bytes", file("a", "not a picture"), file("b", "not a picture either"), false},
        {"undecodable files of the same bytes", file("a", "not a picture"), file("b", "not a picture"), true},
        {"an undecodable file and one never unpacked", file("a", "not a picture"), unpacked("show.gmp", sunBytes),
         false},
        {"missing files, bytes unknown", missing, missing, false},
        // The placeholder's own picture, readable: a picture like any other, not a stand-in.
        {"the placeholder's own file and a placeholder", file("a", nope), unpacked("show.gmp", sunBytes), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        store.clear();
        // Clearing the store leaves its files in place, and a sun.png from the previous case could
        // push the first name of this one to a numbered copy.
        fs::remove_all(imagesDir());
        const int first = c.first();
        const int second = c.second();
        // Getting the same id twice is how the store reports that it took both loads for one
        // picture.
        EXPECT_EQ(first == second, c.same);
        EXPECT_EQ(entries().size(), c.same ? 1u : 2u);
        EXPECT_EQ(store.getName(first), "sun.png");
        if (!c.same) {
            EXPECT_EQ(store.getName(second), "sun - 01.png");
        }
    }
}

TEST_F(ImageStore, APlaceholderKeepsTheOriginOnlyOfAPictureNotOnTheDisk) {
    const auto origin = std::make_shared<PictureOrigin>(
        PictureOrigin::Location{sources.path() / "show.gmp", "images/sun.png"}, PictureOrigin::Bytes{1, 2, 3, 8});
    const int unpacked = store.loadImg(sources.path() / "gone" / "sun.png", nullptr, origin);
    lwtest::writeFile(sources.path() / "moon.png", "not a picture");
    // The same origin is passed in again, but this file exists and can be copied, so the origin is
    // not needed and is dropped.
    const int undecodable = store.loadImg(sources.path() / "moon.png", nullptr, origin);
    const int picture = store.loadImg(writePicture("a", "star.png", 5));
    const std::vector<BufferedImage> stored = entries();
    // The entries are in load order, and the checks below index them, so a wrong count has to stop
    // the test here.
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_TRUE(store.isPlaceholder(unpacked));
    EXPECT_EQ(stored[0].origin, origin);
    EXPECT_FALSE(fs::exists(stored[0].name)) << "nothing stands in for its bytes on the disk";
    EXPECT_TRUE(store.isPlaceholder(undecodable));
    EXPECT_EQ(stored[1].origin, nullptr) << "its bytes are in its file";
    // Even a file that cannot be decoded is copied unchanged, which preserves its original bytes
    // although the placeholder is what gets shown.
    EXPECT_EQ(lwtest::readFile(stored[1].name), "not a picture");
    EXPECT_FALSE(store.isPlaceholder(picture));
}
