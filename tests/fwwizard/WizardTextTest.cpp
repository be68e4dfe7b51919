// The wizard's page texts: titles, hints, instructions with their pictures, results.
#include <gtest/gtest.h>

#include "WizardSupport.h"

using gm::FormatedText;
using gm::UpdateFwManager;
using lwtest::Wizard;

namespace {

// Flat on purpose, so a table row can give a whole picture in one brace list: {0, 2, 35, 130, 233,
// 229} means picture 0, alignment 2, offset (35, 130) and size 233 by 229. The initialisers are
// positional, so reordering the fields would silently change what the rows mean.
struct Picture {
    int id, alignment;
    float x, y, width, height;
};

// Compares the pictures in order, so the same ones in another sequence fail. The text `where`
// names the table row in the failure message, as the tests run many rows through one loop.
void expectPictures(const FormatedText& text, const std::vector<Picture>& pictures, const std::string& where)
{
    // Guards the indexing below. A failed ASSERT returns from this helper alone, so the calling
    // test records the failure and goes on.
    ASSERT_EQ(text.images.size(), pictures.size()) << where;
    for (size_t i = 0; i < pictures.size(); ++i) {
        const auto& image = text.images[i];
        const Picture& p = pictures[i];
        EXPECT_EQ(image.pictureId, p.id) << where;
        EXPECT_EQ(image.alignment, p.alignment) << where;
        EXPECT_EQ(image.offset, glm::vec2(p.x, p.y)) << where;
        EXPECT_EQ(image.size, glm::vec2(p.width, p.height)) << where;
    }
}

// The paragraphs after the title and its space of 58.
std::vector<FormatedText::Paragraph> body(const FormatedText& page)
{
    // EXPECT rather than ASSERT, because gtest's ASSERT macros need a function returning void. The
    // size is therefore tested again below before indexing; a page that is too short gives an
    // empty list, but the failure is already recorded.
    EXPECT_GE(page.paragraphs.size(), 2u);
    if (page.paragraphs.size() < 2)
        return {};
    EXPECT_EQ(page.paragraphs[0].fontSize, 18.0f);
    // A vertical space is itself a paragraph: its text is a single blank and its height is in
    // `spacing`. That is why expected texts further down contain " " entries.
    EXPECT_EQ(page.paragraphs[1].text, " ");
    EXPECT_EQ(page.paragraphs[1].spacing, 58.0f);
    return std::vector<FormatedText::Paragraph>(page.paragraphs.begin() + 2, page.paragraphs.end());
}

// Builds the expected update-mode instructions, line breaks included. The noun appears in both
// sentences except for the cube: readyText("LED cube", true) says the LED cube is ready, but asks
// for the remote to be held close to the master tube.
std::string readyText(const std::string& noun, bool cube)
{
    return "Now press its button 10 times quickly.\n\nThe LEDs should start blinking in green color\n"
           "every second, indicating the " +
           noun + " is ready\nfor the update.\n\n" +
           (cube ? std::string("Then place your ZO remote close to the master\ntube and click the Update button.")
                 : "Then place your ZO remote close to the " + noun + "\nand click the Update button.");
}

} // namespace

// State and target are set by hand and no frame runs, so the title is checked purely as a function
// of those two numbers. A target of -1 means none is chosen: page 1 reads "Update Firmware" with
// -1, but "ZO remote Pro firmware update" with target 1.
TEST(WizardText, TitleByPageAndTarget)
{
    Wizard w;
    UpdateFwManager& m = *w.manager;
    struct Case {
        int state, target;
        std::string title;
    };
    const std::vector<Case> cases = {
        {0, -1, "Update Firmware"},
        {1, -1, "Update Firmware"},
        {4, 0, "ZO remote firmware update"},
        {1, 1, "ZO remote Pro firmware update"},
        {5, 2, "ZO device firmware update"},
        {7, 3, "ZO device firmware update"},
        {8, 4, "ZO device firmware update"},
        {10, 5, "ZO2 device firmware update"},
        {9, 6, "KPOI device firmware update"},
        {6, 7, "KPOI4 device ZO chip firmware update"},
        {4, 8, "KPOI5 device ZO chip firmware update"},
        // The menus keep their own titles with a target set.
        {2, -1, "Update KPOI firmware"},
        {2, 5, "Update KPOI firmware"},
        {3, 6, "ZO device firmware update"},
        {3, -1, "ZO device firmware update"},
    };
    // One manager serves all rows, so each row must set both fields or it would inherit the
    // previous row's values. The title is checked at its source and again as the first paragraph
    // of the built page.
    for (const Case& c : cases) {
        m.state = c.state;
        m.target = c.target;
        EXPECT_EQ(m.getTitle(), c.title) << c.state << "/" << c.target;
        EXPECT_EQ(m.buildText().paragraphs.at(0).text, c.title) << c.state << "/" << c.target;
    }
}

TEST(WizardText, MenuHintsErrorPageAndResultPages)
{
    Wizard w;
    UpdateFwManager& m = *w.manager;
    struct Case {
        int state, target;
        std::string hint; // the one centred paragraph after the title
    };
    const std::vector<Case> cases = {
        {0, -1, "Select device"},
        {1, -1, "Select device"},
        {4, -1, "Select device"},
        {2, -1, "Select ZO chip then continue with KPOI chip"},
        {2, 6, "Select ZO chip then continue with KPOI chip"},
        {3, 5, "Select ZO device"},
        {6, 5, "Error, incorrect file selected."},
        {6, 0, "Error, incorrect file selected."},
    };
    for (const Case& c : cases) {
        m.state = c.state;
        m.target = c.target;
        const auto paragraphs = body(m.buildText());
        ASSERT_EQ(paragraphs.size(), 1u) << c.state << "/" << c.target;
        EXPECT_EQ(paragraphs[0].text, c.hint);
        EXPECT_EQ(paragraphs[0].alignment, 2);
    }
    // The menus 0 and 1 with a target: the target's texts add nothing there.
    for (int state : {0, 1}) {
        // Contrast with the rows above, where pages 0 and 1 show "Select device" for target -1:
        // with target 0 the hint goes away and just the title and its space remain.
        m.state = state;
        m.target = 0;
        EXPECT_TRUE(body(m.buildText()).empty()) << state;
    }
    // The result pages show the result as it came.
    m.resultText = FormatedText("Error, remote is disconnected");
    m.resultText.addTextAt("hint", 0, 85).images.push_back({3, 2, {0, 140}, {51, 50}});
    for (int state : {8, 9, 10}) {
        m.state = state;
        m.target = 1;
        // The expected page is put together with the same builder calls and compared as a whole,
        // so the result must follow the title and the space of 58 directly, with nothing added
        // around it.
        FormatedText expected;
        expected.addTitle("ZO remote Pro firmware update").addSpace(58).append(m.resultText);
        EXPECT_EQ(m.buildText(), expected) << state;
    }
}

// No simulator is plugged in and no frame runs, so the pages are built from state, target and
// `fromFile` alone, and the state stays where the row put it.
TEST(WizardText, InstructionsOfEachTargetWithoutItsDevice)
{
    Wizard w;
    UpdateFwManager& m = *w.manager;
    // An empty `texts` stands for a page with nothing after the title and its space; an empty
    // `pictures` requires that the page has no picture at all.
    struct Case {
        int target, state;
        bool fromFile;
        std::vector<std::string> texts; // the paragraphs after the title
        std::vector<Picture> pictures;
    };
    const std::string remoteReady = "The ZO remote is now ready to be updated.\n\n";
    const std::string proReady = "The ZO remote Pro is now ready to be updated.\n\n";
    const std::vector<Case> cases = {
        {0, 4, false, {"Connect the ZO remote to your computer\nand turn it ON."}, {{0, 2, 35, 130, 233, 229}}},
        {0, 5, false, {remoteReady + "Press the Update button."}, {}},
        {0, 5, true, {remoteReady + "Select firmware file for ZO remote."}, {}},
        {0, 7, false, {}, {}}, // the remote has gone: the title alone
        {1, 4, false, {"Connect the ZO remote Pro to your computer\nand turn it ON."}, {{1, 2, -33, 148, 322, 188}}},
        {1, 5, false, {proReady + "Press the Update button."}, {}},
        {1, 5, true, {proReady + "Select firmware file for ZO remote."}, {}},
        {1, 7, false, {}, {}},
        {6, 4, false, {"Turn your KPOI device on and connect it to your computer."}, {{9, 2, 0, 136, 294, 124}}},
        {6, 5, false, {" ", ""}, {}}, // no KPOI device: the space of 208 and an empty paragraph
        {6, 7, false, {}, {}},
        // Radio props without any remote.
        {5, 4, false, {"Connect ZO remote to your computer\nwith a USB cable."}, {{4, 2, 0, 184, 266, 136}}},
        {3, 4, true, {"Connect ZO remote to your computer\nwith a USB cable."}, {{4, 2, 0, 184, 266, 136}}},
        {8, 7, false, {}, {}},
        // Page 5 gives the update-mode instructions, per prop.
        {2, 5, false, {"First, make sure your ZO device is turned OFF.", " ", readyText("ZO device", false)},
         {{6, 0, 60, 120, 230, 190}}},
        {3, 5, false, {"First, make sure your LED cube is turned OFF.", " ", readyText("LED cube", true)},
         {{12, 0, 0, 135, 308, 178}}},
        {4, 5, false, {"First, make sure your ZO device is turned OFF.", " ", readyText("ZO device", false)},
         {{6, 0, 60, 120, 230, 190}}},
        {5, 5, false, {"First, make sure your ZO2 device is turned OFF.", " ", readyText("ZO2 device", false)},
         {{6, 0, 60, 120, 230, 190}}},
        {7, 5, false, {"First, make sure your KPOI4 device is turned OFF.", " ", readyText("KPOI4 device", false)},
         {{11, 0, 0, 135, 308, 178}}},
        {8, 5, false, {"First, make sure your KPOI5 device is turned OFF.", " ", readyText("KPOI5 device", false)},
         {{11, 0, 0, 135, 308, 178}}},
    };
    for (const Case& c : cases) {
        const std::string where = std::to_string(c.target) + "/" + std::to_string(c.state);
        m.target = c.target;
        m.state = c.state;
        // Matters on page 5 of the remotes: for target 0 the last sentence is "Press the Update
        // button." when false and "Select firmware file for ZO remote." when true.
        m.fromFile = c.fromFile;
        const FormatedText page = m.buildText();
        const auto paragraphs = body(page);
        ASSERT_EQ(paragraphs.size(), c.texts.size()) << where;
        for (size_t i = 0; i < paragraphs.size(); ++i)
            EXPECT_EQ(paragraphs[i].text, c.texts[i]) << where;
        // Takes the whole page, since pictures are kept in the text's own list and not in its
        // paragraphs.
        expectPictures(page, c.pictures, where);
        if (c.target == 6 && c.state == 5) {
            EXPECT_EQ(paragraphs[0].spacing, 208.0f);
            EXPECT_EQ(paragraphs[1].alignment, 2);
        }
        // Indices up to 2 are in range because the table gives targets 2, 3, 4, 5, 7 and 8 three
        // paragraphs on page 5, and the ASSERT above has matched that count. The instructions'
        // offset of 340 exceeds x plus width of the pictures in those rows, 60 + 230 = 290 and 0 +
        // 308 = 308.
        if (c.state == 5 && UpdateFwManager::isRadioPropTarget(c.target)) {
            EXPECT_EQ(paragraphs[0].alignment, 2) << where;
            EXPECT_EQ(paragraphs[1].spacing, 45.0f) << where;
            EXPECT_EQ(paragraphs[2].alignment, 0) << where;
            EXPECT_EQ(paragraphs[2].offset, 340.0f) << where;
        }
    }
}

TEST(WizardText, BootloaderInstructionsNameTheProp)
{
    for (int target : {2, 3, 4, 5, 7, 8}) {
        // A new wizard per target, because the callback and the update change the manager's state
        // and result text, which must not carry over to the next target.
        Wizard w;
        UpdateFwManager& m = *w.manager;
        m.target = target;
        // Taken from the manager, so this test checks that the instructions use the same noun; the
        // nouns themselves are pinned down in DeviceNounOfEachProp.
        const std::string noun = m.getDeviceNoun();
        // Page 7 is entered by hand instead of through a real upload. The callback is followed by
        // one manager update, after which page 9 and its result text must be in place; the
        // devices' own updates are not run.
        m.state = 7;
        m.callbackAfterBootloader();
        m.update();
        ASSERT_EQ(m.state, 9);
        const FormatedText& text = m.resultText;
        ASSERT_EQ(text.paragraphs.size(), 3u);
        EXPECT_EQ(text.paragraphs[0].text, "The upload of the new bootloader has been finished!\nStatus: SUCCESS.\n");
        EXPECT_EQ(text.paragraphs[0].alignment, 2);
        EXPECT_EQ(text.paragraphs[1].spacing, 10.0f);
        EXPECT_EQ(text.paragraphs[2].text, "\n1. Turn the " + noun + " OFF and ON.\n2. The " + noun +
                                               " will blink rapidly in blue color (updating the bootloader), and "
                                               "restart.\n3. If not restarted, turn it ON manually.\n4. Click the "
                                               "Update button.\n");
        EXPECT_EQ(text.paragraphs[2].alignment, 0);
        EXPECT_EQ(text.paragraphs[2].offset, 85.0f);
        // The picture depends on the target: 7 and 8 expect picture 10, the others picture 8, at
        // the same place and size.
        expectPictures(text, {{target >= 7 ? 10 : 8, 2, 0, 250, 518, 115}}, std::to_string(target));
        // Page 9 shows it under the target's title.
        EXPECT_EQ(body(m.buildText()).size(), 3u);
    }
}

// Covers the targets whose instructions insert a noun; 0, 1 and 6 are left out. Targets 2 and 4
// share "ZO device", so the noun does not identify a target. Only the target is set here, the
// state stays as constructed.
TEST(WizardText, DeviceNounOfEachProp)
{
    Wizard w;
    const std::vector<std::pair<int, std::string>> cases = {
        {2, "ZO device"}, {3, "LED cube"}, {4, "ZO device"}, {5, "ZO2 device"}, {7, "KPOI4 device"}, {8, "KPOI5 device"}};
    for (const auto& [target, noun] : cases) {
        w.manager->target = target;
        EXPECT_EQ(w.manager->getDeviceNoun(), noun);
    }
}
