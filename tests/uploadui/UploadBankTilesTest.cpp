// The bank tiles and the memory bar of the banks page, over a Kpoi device whose banks and memory
// the simulator reports, drawn and read back.
#include <gtest/gtest.h>

#include "UploadUiSupport.h"
#include "upload/UploadBanks.h"
#include "upload/UploadSelectBank.h"
#include "widgets/Button.h"
#include "widgets/MemoryIndicator.h"

using namespace gm;
using lwtest::PluggedSim;
using lwtest::waitFor;

namespace {

class UploadBankTilesTest : public lwtest::UploadUiTest {};

bool near(const lwtest::Rgba& p, const Color& c)
{
    const lwtest::Rgba want = lwtest::toRgba(ColorA(c, 1.0f));
    return std::abs(p.r - want.r) <= 3 && std::abs(p.g - want.g) <= 3 && std::abs(p.b - want.b) <= 3;
}

} // namespace

TEST_F(UploadBankTilesTest, TilesNameTheBanksAndTheBarSharesTheMemory)
{
    // 2000 KiB in all; bank 2 holds 256, no more than a bank's header: it gets no width.
    addGroup("Spin", 502);
    PluggedSim& sim = plug("kpoi", lwtest::kpoiSimProgram(),
                           {"--memory", "2000", "--bank", "1,Show,1000", "--bank", "2,Header only,256", "--bank",
                            "4,A rather long show name that does not fit,488"});
    ASSERT_TRUE(waitForTargets(1));
    open();
    UploadBanks& banks = *dialog->getBanks();
    ASSERT_TRUE(waitFor([&] {
        frame();
        return banks.getTile(0)->getBankName() == "Show";
    }));
    const platform::Surface8u frame = draw();

    struct TileCase {
        size_t bank;
        std::string shown;
        bool erase;
        Color square;
    };
    const TileCase tiles[] = {
        {0, "Show", true, Color(1.0f, 0.0f, 0.71f)},
        {1, "Header only", true, Color(0.0f, 0.63f, 1.0f)},
        {2, "Empty", false, Color(0.66f)},
    };
    for (const TileCase& t : tiles) {
        SCOPED_TRACE(t.bank);
        UploadSelectBank& tile = *banks.getTile(t.bank);
        EXPECT_EQ(tile.getBankName().empty() ? std::string("Empty") : tile.getShortenedName(), t.shown);
        EXPECT_EQ(!tile.getEraseButton().isHidden(), t.erase);
        const glm::vec2 c = centre(tile.getColourSquare());
        EXPECT_TRUE(near(lwtest::pixelAt(frame, int(c.x), int(c.y)), t.square));
    }
    // Too long: shortened with "...", the whole name kept for the tooltip.
    UploadSelectBank& last = *banks.getTile(3);
    EXPECT_EQ(last.getBankName(), "A rather long show name that does not fit");
    EXPECT_NE(last.getShortenedName(), last.getBankName());
    EXPECT_EQ(last.getShortenedName().substr(last.getShortenedName().size() - 3), "...");

    // The bar: as wide as the page less 30 on each side; half of it for bank 0, nothing for
    // bank 1 (256) or the empty bank 2, and bank 3 right after bank 0.
    MemoryIndicator& bar = banks.getMemoryIndicator();
    EXPECT_EQ(bar.getWidth(), dialog->getBanksRect().getWidth() - 60.0f);
    EXPECT_EQ(bar.getMemorySize(), 2000);
    ASSERT_EQ(bar.getSegments().size(), 4u);
    EXPECT_FLOAT_EQ(bar.getSegments()[0].getWidth(), bar.getWidth() / 2.0f);
    EXPECT_EQ(bar.getSegments()[1].getWidth(), 0.0f);
    EXPECT_EQ(bar.getSegments()[2].getWidth(), 0.0f);
    EXPECT_FLOAT_EQ(bar.getSegments()[3].x1, bar.getWidth() / 2.0f);
    EXPECT_FLOAT_EQ(bar.getSegments()[3].getWidth(), bar.getWidth() * 0.244f);
    const Rectf r = bar.getRect();
    const int y = int(r.y1 + 3.0f);
    EXPECT_TRUE(near(lwtest::pixelAt(frame, int(r.x1 + 10.0f), y), Color(1.0f, 0.0f, 0.71f)));
    EXPECT_TRUE(near(lwtest::pixelAt(frame, int(r.x1 + r.getWidth() * 0.6f), y), Color(1.0f, 0.36f, 0.0f)));
    EXPECT_TRUE(near(lwtest::pixelAt(frame, int(r.x1 + r.getWidth() * 0.9f), y), Color(0.159f)));

    // A click on a name uploads into that bank and makes it current; the tile shows pressed
    // until the release.
    ASSERT_TRUE(waitFor([&] { return !devices->getHandles()[0]->isBusy(); }));
    const glm::vec2 name = centre(banks.getTile(2)->getNameArea());
    auto list = DialogStack::getOpenDialogs();
    MouseEvent down = lwtest::mouseAt(int(name.x), int(name.y), platform::MouseEvent::Left);
    DialogStack::mouseDown(list, down);
    EXPECT_TRUE(banks.getTile(2)->isPressed());
    EXPECT_EQ(currentBank, 2);
    EXPECT_EQ(manager->getRelations().size(), 1u);
    MouseEvent up = lwtest::mouseAt(int(name.x), int(name.y), platform::MouseEvent::Left);
    DialogStack::mouseUp(list, up);
    EXPECT_FALSE(banks.getTile(2)->isPressed());
    ASSERT_TRUE(waitFor([&] {
        this->frame();
        return devices->getHandles()[0]->getBankName(2) == "Spin" && !devices->getHandles()[0]->isBusy();
    }));

    // Erase on bank 1 erases it on the selected device, without an upload or a bank change.
    const size_t relations = manager->getRelations().size();
    const glm::vec2 erase = centre(banks.getTile(1)->getEraseButton().getRect());
    click(erase.x, erase.y);
    EXPECT_EQ(currentBank, 2);
    EXPECT_EQ(manager->getRelations().size(), relations);
    ASSERT_TRUE(waitFor([&] { return sim.count("e2") == 1; }));
}

TEST_F(UploadBankTilesTest, WithoutAnActiveDeviceTilesAreHiddenAndEmpty)
{
    open();
    UploadBanks& banks = *dialog->getBanks();
    for (size_t b = 0; b < 4; ++b) {
        EXPECT_TRUE(banks.getTile(b)->isHidden());
        EXPECT_TRUE(banks.getTile(b)->isBankEmpty());
        EXPECT_TRUE(banks.getTile(b)->getEraseButton().isHidden());
    }
    EXPECT_TRUE(banks.getEraseChipButton().isHidden());
    EXPECT_EQ(banks.getMemoryIndicator().getMemorySize(), -1);
    EXPECT_TRUE(banks.getMemoryIndicator().getSegments().empty());
    // The keys still go to the manager, which finds nothing to upload, and set the bank.
    key('4', '4');
    EXPECT_EQ(currentBank, 3);
    EXPECT_TRUE(manager->getRelations().empty());
}
