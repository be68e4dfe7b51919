/*
 * Checks how a FormatedText is put together and compared, and the progress text that
 * RemoteProUploader makes from its current status. The builders return the text they work on, so
 * the tests chain them and then look at the resulting paragraphs and images. The last test runs no
 * update: it sets a status by hand and compares the whole text with one made by the same builders.
 */
#include <gtest/gtest.h>

#include "comm/FirmwareConfig.h"
#include "comm/RemoteCmdLine.h"
#include "comm/RemoteProUploader.h"
#include "comm/ZoFirmware.h"
#include "core/FormatedText.h"
#include "core/UpdateTexts.h"

namespace {

using gm::FormatedText;

constexpr int centred = 2;

FormatedText::Image picture(int id) { return {id, 0, {1.0f, 2.0f}, {3.0f, 4.0f}}; }

TEST(FormatedTextBuilders, AppendKeepsParagraphsThenPictures)
{
    FormatedText first;
    first.addText("a", 0).images.push_back(picture(1));
    FormatedText second;
    second.addTitle("b").addText("c", 1).images.push_back(picture(2));
    second.images.push_back(picture(3));

    first.append(second);
    ASSERT_EQ(first.paragraphs.size(), 3u);
    EXPECT_EQ(first.paragraphs[0].text, "a");
    EXPECT_EQ(first.paragraphs[1].text, "b");
    // The title's size, not the 13 of plain text: formatting moves along with the appended
    // paragraph.
    EXPECT_EQ(first.paragraphs[1].fontSize, 18.0f);
    EXPECT_EQ(first.paragraphs[2].text, "c");
    ASSERT_EQ(first.images.size(), 3u);
    EXPECT_EQ(first.images[0].pictureId, 1);
    EXPECT_EQ(first.images[1].pictureId, 2);
    EXPECT_EQ(first.images[2].pictureId, 3);
    // The appended text is unchanged.
    EXPECT_EQ(second.paragraphs.size(), 2u);

    // Appending a text to itself doubles it.
    FormatedText self;
    self.addText("x", 0).images.push_back(picture(4));
    // Source and target are the same vectors here, so append must not rely on iterators into the
    // source while it grows.
    self.append(self);
    EXPECT_EQ(self.paragraphs.size(), 2u);
    EXPECT_EQ(self.images.size(), 2u);
}

TEST(FormatedTextBuilders, ChainedBuildersAndOneParagraphText)
{
    FormatedText text;
    FormatedText& same = text.addTitle("T").addText("L", 0).addTextAt("R", 1, 35.0f).addSpace(12.0f);
    // Compares addresses: a builder returning a copy would lose the later paragraphs.
    EXPECT_EQ(&same, &text);

    struct Want {
        std::string text;
        int alignment;
        float fontSize, spacing, offset;
    };
    // A space is itself a paragraph, a single blank whose spacing is the height asked for, 12
    // instead of 20.
    const std::vector<Want> want = {
        {"T", 2, 18.0f, 22.0f, 0.0f},
        {"L", 0, 13.0f, 20.0f, 0.0f},
        {"R", 1, 13.0f, 20.0f, 35.0f},
        {" ", 0, 13.0f, 12.0f, 0.0f},
    };
    ASSERT_EQ(text.paragraphs.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(text.paragraphs[i].text, want[i].text);
        EXPECT_EQ(text.paragraphs[i].alignment, want[i].alignment);
        EXPECT_EQ(text.paragraphs[i].fontSize, want[i].fontSize);
        EXPECT_EQ(text.paragraphs[i].spacing, want[i].spacing);
        EXPECT_EQ(text.paragraphs[i].offset, want[i].offset);
    }

    const FormatedText one("Only line");
    FormatedText built;
    built.addText("Only line", centred);
    // The one-string constructor must equal a centred addText, formatting included.
    EXPECT_EQ(one, built);
    EXPECT_TRUE(one.images.empty());

    const FormatedText copy = text;
    EXPECT_EQ(copy, text);
}

TEST(UpdateStatusTexts, RemoteProProgressTextShowsTheCurrentStep)
{
    auto config = std::make_shared<gm::FirmwareConfig>();
    auto zo = std::make_shared<gm::ZoFirmware>(2);
    auto queue = std::make_shared<gm::RemoteCmdQueue>(nullptr, config, zo);
    const std::string uid;
    gm::RemoteProUploader uploader(queue, nullptr, config, uid);
    uploader.setUpdateStatus("Writing data: 42%");

    FormatedText want;
    want.addText("Updating ZO remote Pro...", centred).addSpace(210.0f).addText("Writing data: 42%", centred);
    EXPECT_EQ(uploader.getProgressText(), want);
}

} // namespace
