// The banks page: what it shows for each kind of active target, "Erase Chip" with its questions,
// and the keys 1 to 4.
#include <gtest/gtest.h>

#include "UploadUiSupport.h"
#include "core/StatusMessages.h"
#include "platform/KeyCodes.h"
#include "upload/UploadBanks.h"
#include "upload/UploadDevices.h"
#include "upload/UploadSelectBank.h"
#include "upload/UploadSelectDevice.h"
#include "upload/UploadSelectTrack.h"
#include "upload/UploadTracks.h"
#include "widgets/Button.h"
#include "widgets/ConfirmDialog.h"

using namespace gm;
using lwtest::PluggedSim;
using lwtest::waitFor;

namespace {

std::vector<std::string> statusTexts()
{
    std::lock_guard<std::mutex> lock(statusMessagesMutex);
    std::vector<std::string> texts;
    for (const StatusMessage& message : statusMessages)
        texts.push_back(message.text);
    statusMessages.clear();
    return texts;
}

class UploadBanksTest : public lwtest::UploadUiTest {
protected:
    void clickRow(int row, unsigned modifiers = 0)
    {
        const glm::vec2 at = centre(dialog->getDevices()->getRow(size_t(row))->getRect());
        click(at.x, at.y, modifiers);
    }

    std::shared_ptr<ConfirmDialog> question()
    {
        for (const auto& d : DialogStack::getOpenDialogs())
            if (auto confirm = std::dynamic_pointer_cast<ConfirmDialog>(d))
                return confirm;
        return nullptr;
    }

    // The labels of the question's buttons, and a click on the one with the label.
    static std::vector<std::string> labels(ConfirmDialog& d)
    {
        std::vector<std::string> out;
        for (const auto& child : d.getContent()->getChildren())
            if (auto button = std::dynamic_pointer_cast<Button>(child))
                out.push_back(button->getLabel().getText());
        return out;
    }
    void answer(ConfirmDialog& d, const std::string& label)
    {
        for (const auto& child : d.getContent()->getChildren())
            if (auto button = std::dynamic_pointer_cast<Button>(child))
                if (button->getLabel().getText() == label) {
                    const glm::vec2 at = centre(button->getRect());
                    click(at.x, at.y);
                    return;
                }
        ADD_FAILURE() << "no button " << label;
    }

    void clickEraseChip()
    {
        const glm::vec2 at = centre(dialog->getBanks()->getEraseChipButton().getRect());
        click(at.x, at.y);

    }

    bool tilesShown()
    {
        for (size_t b = 0; b < 4; ++b)
            if (dialog->getBanks()->getTile(b)->isHidden())
                return false;
        return true;
    }
};

} // namespace

TEST_F(UploadBanksTest, WhatThePageShowsFollowsTheActiveTarget)
{
    plug("kpoi4", lwtest::kpoiSimProgram(), {"--id", "KPOI4_136_v0.44_B", "--name", "Four"});
    plug("kpoi5", lwtest::kpoiSimProgram(), {"--name", "Five"});
    plug("zo2", lwtest::zo2SimProgram(), {"--name", "Zed"});
    plug("old", lwsim::remoteDeviceProgram(), {"--slaves", "1", "--slave-dt", "20180813142233"},
         lwtest::classicRemoteId);
    plug("new", lwsim::remoteDeviceProgram(), {"--slaves", "1", "--slave-dt", "20180814142233", "--model", "F030"},
         lwtest::classicRemoteId);
    ASSERT_TRUE(waitForTargets(5));
    // The slaves' firmware dates come with their details.
    ASSERT_TRUE(waitFor([&] {
        devices->updateDevices();
        for (const auto& h : devices->getHandles())
            if (auto slave = h->getSlaveDevice())
                if (slave->getMainVariables().firmwareVersion < 20180813)
                    return false;
        return true;
    }));
    open();
    ASSERT_EQ(dialog->getDevices()->getRowCount(), 5);

    struct Case {
        const char* what;
        bool eraseChip;
        const char* actionLabel; // of the question, when there is a button
        const char* questionStart;
        bool fastHint;
    };
    // Rows: the Kpoi devices, the ZO2 device, then the slaves of each remote.
    std::vector<Case> cases = {
        {"Kpoi generation 4", true, "Format", "Are you sure you want to format this device?", false},
        {"Kpoi generation 5", true, "Erase", "\nAre you sure you want to erase all shows?", false},
        {"ZO2 device", true, "Erase", "\nAre you sure you want to erase all shows?", false},
        {"slave of 20180813", false, "", "", false},
        {"slave of 20180814 with product id F030", true, "Erase", "\nAre you sure you want to erase all shows?",
         true},
    };
    // Which row is which: the Kpoi rows are in discovery order.
    std::vector<int> rowOf(5);
    for (int i = 0; i < 5; ++i) {
        DeviceHandle& h = *dialog->getDevices()->getRow(size_t(i))->getHandle();
        if (auto kpoi = h.getKpoiDevice())
            rowOf[kpoi->isGeneration4() ? 0 : 1] = i;
        else if (h.isZo2Handle())
            rowOf[2] = i;
        else
            rowOf[h.getSlaveDevice()->getMainVariables().firmwareVersion == 20180813 ? 3 : 4] = i;
    }
    for (size_t c = 0; c < cases.size(); ++c) {
        SCOPED_TRACE(cases[c].what);
        clickRow(rowOf[c]);
        // A slave's tiles wait for its bank list.
        ASSERT_TRUE(waitFor([&] {
            frame();
            return tilesShown();
        }));
        EXPECT_EQ(!dialog->getBanks()->getEraseChipButton().isHidden(), cases[c].eraseChip);
        EXPECT_EQ(dialog->getBanks()->showsFastUploadHint(), cases[c].fastHint);
        EXPECT_EQ(dialog->getBanks()->getMessagePosition(),
                  glm::vec2(dialog->getBanksRect().x1, dialog->getBanksRect().y1) + glm::vec2(30.0f, 225.0f));
        if (!cases[c].eraseChip)
            continue;
        clickEraseChip();
        auto asked = question();
        ASSERT_TRUE(asked);
        EXPECT_EQ(asked->text.rfind(cases[c].questionStart, 0), 0u) << asked->text;
        const std::vector<std::string> buttons = labels(*asked);
        EXPECT_NE(std::find(buttons.begin(), buttons.end(), cases[c].actionLabel), buttons.end());
        answer(*asked, "Cancel");
        EXPECT_FALSE(asked->isVisible());
    }
}

TEST_F(UploadBanksTest, ALongDeviceMessageWrapsInsideThePage)
{
    plug("kpoi", lwtest::kpoiSimProgram(), {"--name", "Alpha"});
    ASSERT_TRUE(waitForTargets(1));
    open();
    clickRow(0);
    std::shared_ptr<KpoiDevice> kpoi = devices->getHandles()[0]->getKpoiDevice();
    // The longest words of a failure: a long show name and the no-answer reason.
    kpoi->setMessage("Sequence \"Midsummer night fire and water grand finale\" not uploaded to bank: 2, "
                     "the device did not answer the header");
    const platform::Surface8u frame = draw();
    UploadBanks& banks = *dialog->getBanks();
    ASSERT_EQ(banks.getMessage().rfind("Sequence", 0), 0u);

    const Rectf page = dialog->getBanksRect();
    const glm::vec2 top = banks.getMessagePosition();
    const float lineHeight = UploadBanks::messageLineHeight;
    auto bright = [&](float x1, float x2, float y1, float y2) {
        for (int y = int(y1); y < int(y2); ++y)
            for (int x = int(x1); x < int(x2); ++x) {
                const lwtest::Rgba p = lwtest::pixelAt(frame, x, y);
                if (p.r > 160 && p.g > 160 && p.b > 160)
                    return true;
            }
        return false;
    };
    // The first two lines are drawn, and no text reaches into the right margin (as wide as the
    // left one) or past the page.
    EXPECT_TRUE(bright(page.x1 + 30.0f, page.x2 - 30.0f, top.y, top.y + lineHeight));
    EXPECT_TRUE(bright(page.x1 + 30.0f, page.x2 - 30.0f, top.y + lineHeight, top.y + 2.0f * lineHeight));
    const float bottom = top.y + float(banks.getMessageLines().size()) * lineHeight;
    EXPECT_FALSE(bright(page.x2 - 28.0f, std::min(page.x2 + 40.0f, float(width)), top.y - 4.0f, bottom + 4.0f));
    // Nothing of the text is lost: the lines put together give it back.
    std::string joined;
    for (const std::string& line : banks.getMessageLines())
        joined += (joined.empty() ? "" : " ") + line;
    EXPECT_EQ(joined, banks.getMessage());
    EXPECT_LE(bottom, page.y2 - UploadBanks::memoryLabelBottom);
    EXPECT_LE(bottom, banks.getEraseChipButton().getRect().y1);

    // A message longer than the room above them ends in dots on the last line there is room for.
    std::string endless;
    for (int i = 0; i < 60; ++i)
        endless += "ERROR: Uploading show interrupted ";
    kpoi->setMessage(endless);
    draw();
    const std::vector<std::string> lines = banks.getMessageLines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.back().substr(lines.back().size() - 3), "...");
    const float endlessBottom = top.y + float(lines.size()) * lineHeight;
    EXPECT_LE(endlessBottom, page.y2 - UploadBanks::memoryLabelBottom);
    EXPECT_LE(endlessBottom, banks.getEraseChipButton().getRect().y1);
    EXPECT_GT(endlessBottom + lineHeight, std::min(page.y2 - UploadBanks::memoryLabelBottom,
                                                   banks.getEraseChipButton().getRect().y1))
        << "a line more would have fitted";
}

TEST_F(UploadBanksTest, EraseChipGoesToTheDeviceAskedAboutOrToNoneWhenItIsGone)
{
    PluggedSim& a = plug("kpoiA", lwtest::kpoiSimProgram(), {"--name", "Alpha"});
    PluggedSim& b = plug("kpoiB", lwtest::kpoiSimProgram(), {"--name", "Bravo"});
    ASSERT_TRUE(waitForTargets(2));
    open();
    auto handles = devices->getHandles();
    const int rowA = handles[0]->getName() == "Alpha" ? 0 : 1, rowB = 1 - rowA;
    clickRow(rowA);
    clickEraseChip();
    auto asked = question();
    ASSERT_TRUE(asked);
    // While the question is open another device becomes the active one.
    handles[size_t(rowA)]->setActive(false);
    handles[size_t(rowB)]->setActive(true);
    // The click's identify has ended (its worker may start late): a device takes no format while
    // its port is busy.
    ASSERT_TRUE(waitFor([&] { return a.count("l0x000000") >= 2; }));
    ASSERT_TRUE(waitFor([&] { return !handles[0]->isBusy() && !handles[1]->isBusy(); }));
    answer(*asked, "Erase");
    ASSERT_TRUE(waitFor([&] { return a.count("e0") == 1; }));
    EXPECT_EQ(b.count("e0"), 0u);

    // Asked about Bravo, which is unplugged before the answer: nothing is erased, and the user
    // is told.
    ASSERT_TRUE(waitFor([&] { return !handles[0]->isBusy() && !handles[1]->isBusy(); }));
    clickRow(rowB);
    clickEraseChip();
    asked = question();
    ASSERT_TRUE(asked);
    ports.remove(b.port());
    b.process.unplug();
    ASSERT_TRUE(waitFor([&] { return devices->getKpoiDevices().size() == 1; }));
    statusTexts();
    answer(*asked, "Erase");
    EXPECT_EQ(statusTexts(),
              std::vector<std::string>{"The device was disconnected before the erase was confirmed: nothing was erased."});
    EXPECT_EQ(a.count("e0"), 1u);
}

TEST_F(UploadBanksTest, DigitKeysUploadToEverySelectedTargetAndSetTheCurrentBank)
{
    TrackGroupRef group = addGroup("Spin", 502);
    PluggedSim& a = plug("kpoiA", lwtest::kpoiSimProgram(), {"--name", "Alpha"});
    PluggedSim& b = plug("kpoiB", lwtest::kpoiSimProgram(), {"--name", "Bravo"});
    plug("kpoiC", lwtest::kpoiSimProgram(), {"--name", "Charlie"});
    ASSERT_TRUE(waitForTargets(3));
    open();
    auto handles = devices->getHandles();
    auto named = [&](const std::string& name) {
        for (const auto& h : handles)
            if (h->getName() == name)
                return h;
        return DeviceHandleRef();
    };
    auto rowOf = [&](const std::string& name) {
        for (int i = 0; i < 3; ++i)
            if (dialog->getDevices()->getRow(size_t(i))->getHandle()->getName() == name)
                return i;
        return -1;
    };
    clickRow(rowOf("Alpha"));
    clickRow(rowOf("Bravo"), platform::Mod::Cmd);
    // Each click made its device identify itself on a worker that may not have started yet, and
    // a busy device takes no upload: wait for both blinks to end, then for the ports to be free.
    ASSERT_TRUE(waitFor([&] { return a.count("l0x000000") >= 2 && b.count("l0x000000") >= 2; }));
    ASSERT_TRUE(waitFor([&] {
        for (const auto& h : handles)
            if (h->isBusy())
                return false;
        return true;
    }));
    // Charlie is made the active one without being selected.
    for (const auto& h : handles)
        h->setActive(false);
    named("Charlie")->setActive(true);
    key('2', '2');
    EXPECT_EQ(currentBank, 1);
    // One upload for the group; its relation may already have handed the show to both devices.
    EXPECT_LE(manager->getRelations().size(), 1u);
    ASSERT_TRUE(waitFor([&] {
        frame();
        return named("Alpha")->getBankName(1) == "Spin" && named("Bravo")->getBankName(1) == "Spin";
    }));
    EXPECT_EQ(named("Charlie")->getBankName(1), "");
}

TEST_F(UploadBanksTest, DigitKeysUploadToSelectedSlavesOneAfterTheOther)
{
    addGroup("Spin");
    const lwtest::TempDir dumps;
    plug("remote", lwsim::remoteDeviceProgram(), {"--slaves", "2", "--upload-dump", dumps.path().string()},
         lwtest::classicRemoteId);
    ASSERT_TRUE(waitForTargets(2));
    // The slaves' models are known once their details came through the remote.
    ASSERT_TRUE(waitFor([&] {
        devices->updateDevices();
        for (const auto& h : devices->getHandles())
            if (h->getName().rfind("Prop", 0) != 0 || h->getSlaveDevice()->getMainVariables().productId.empty())
                return false;
        return true;
    }));
    open();
    clickRow(1, platform::Mod::Shift);
    clickRow(0, platform::Mod::Shift);
    auto handles = devices->getHandles();
    ASSERT_TRUE(handles[0]->isSelected() && handles[1]->isSelected());
    key('1', '1');
    ASSERT_TRUE(waitFor([&] {
        frame();
        size_t n = 0;
        for (const auto& entry : std::filesystem::directory_iterator(dumps.path()))
            n += entry.path().filename().string().find("-b1.bin") != std::string::npos;
        return n == 2;
    }));
}
