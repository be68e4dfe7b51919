// Radio uploads through the remote simulator: the slave side stores what it is sent, maps the
// bank and answers the bank list, so what the tests compare is what a prop would hold.
#include <gtest/gtest.h>

#include "UploadTestSupport.h"
#include "comm/AbstractSerial.h"
#include "comm/DeviceList.h"
#include "comm/RemoteDevice.h"
#include "comm/RemoteUploader.h"
#include "comm/SlaveList.h"
#include "comm/ZoFirmware.h"
#include "platform/LogCaptureSink.h"

using namespace gm;
using lwtest::RemoteSim;
using Commands = std::vector<std::string>;

namespace {

const std::string uidA = "5A01C3";
const std::string uidB = "5A02C3";

class RadioUploadSimTest : public ::testing::Test, public lwtest::ShowFixture {
protected:
    // The remote's first information load done, every slave's banks read.
    std::unique_ptr<RemoteDevice> connect(RemoteSim& remoteSim, std::vector<std::string> args,
                                          int kind = RemoteDevice::KIND_CLASSIC)
    {
        args.insert(args.end(), {"--upload-dump", dir.path().string()});
        EXPECT_TRUE(remoteSim.start(args)) << remoteSim.sim.error();
        auto remote = remoteSim.makeRemote(kind);
        // Older remotes learn that a slave is in range from the first pass's answers and
        // read its banks in the next one.
        bool loaded = false;
        for (int pass = 0; pass < 3 && !loaded; ++pass) {
            remote->initialize();
            EXPECT_TRUE(RemoteSim::waitFor([&] { return remote->isInitialized() && remote->cmdQueue->isEmpty(); }));
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            loaded = RemoteSim::waitFor(
                [&] {
                    for (const SlaveDeviceRef& slave : remote->slaveList->getSlaves(false))
                        if (!slave->mBanksLoaded)
                            return false;
                    return remote->cmdQueue->isEmpty();
                },
                2);
        }
        EXPECT_TRUE(loaded);
        // The last reply's handler may still be running; a second empty look finds it done.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_TRUE(remote->cmdQueue->isEmpty());
        return remote;
    }

    static bool waitForEnd(RemoteDevice& remote)
    {
        return RemoteSim::waitFor([&] { return !remote.remoteUploader->uploading && remote.cmdQueue->isEmpty(); });
    }

    static Commands since(const RemoteSim& remoteSim, size_t from)
    {
        const Commands all = remoteSim.commands();
        return Commands(all.begin() + long(std::min(from, all.size())), all.end());
    }

    static void expectReleased(RemoteDevice& remote, SlaveDevice& slave)
    {
        EXPECT_FALSE(remote.remoteUploader->uploading);
        EXPECT_FALSE(remote.cmdQueue->mLocked);
        EXPECT_FALSE(std::atomic_load(&remote.cmdQueue->mSerial)->mBusy);
        EXPECT_FALSE(slave.mUploading);
        EXPECT_EQ(slave.mProgress, -1);
    }

    std::string dumped(const std::string& name) const { return lwtest::readFile(dir.path() / name); }

    lwtest::TempDir dir;
    RemoteSim sim{dir.path()};
};

TEST_F(RadioUploadSimTest, KpoiImageReachesAZo2SlaveInBlocksOf384)
{
    const DataCacheRef data = lwtest::kpoiImage(*this, 60, 8);
    ASSERT_TRUE(data && !data->isEmpty());
    const std::string image = data->getBinary();
    auto remote = connect(sim,
                          {"--kind", "new", "--date", "20210801", "--model", "F010", "--slaves", "1", "--bank",
                           "2=A3F0 512 7[Old show]"},
                          RemoteDevice::KIND_NEW);
    const SlaveDeviceRef slave = remote->slaveList->getSlaves(false).at(0);
    ASSERT_EQ(slave->getMainVariables().banks[1].key, "A3F0");
    const size_t before = sim.commands().size();
    platform::LogCaptureSink::Scope capture;

    remote->remoteUploader->uploadKpoiSequence(slave, 1, "Juggle", data);
    EXPECT_TRUE(remote->remoteUploader->uploading);
    ASSERT_TRUE(waitForEnd(*remote));

    const std::string hex = RemoteUploader::toHex(image);
    const std::string stamp = hex.substr(6, 2) + hex.substr(4, 2) + hex.substr(2, 2) + hex.substr(0, 2);
    Commands expected = {"hswr " + uidA + "," + stamp + ",e,b2," + std::to_string(image.size()) + ",Juggle"};
    for (size_t offset = 0; offset < image.size(); offset += 384)
        expected.push_back("hswr " + uidA + ",o" + std::to_string(offset) + "," + hex.substr(2 * offset, 768));
    const size_t blocks = expected.size() - 1;
    expected.insert(expected.end(), {"hswr " + uidA + ",h", "dcmd " + uidA + ",fd A3F0", "dcmd " + uidA + ",sd",
                                     "dcmd " + uidA + ",fse"});
    EXPECT_EQ(since(sim, before), expected);
    EXPECT_EQ(dumped(uidA + "-b2.bin"), image);

    // The close waits 100 ms behind the last data answer.
    const auto timed = lwtest::timedCommands(dir.path() / "remote-transcript.txt");
    for (size_t i = 1; i < timed.size(); ++i)
        if (timed[i].second == "hswr " + uidA + ",h") {
            EXPECT_GE(timed[i].first - timed[i - 1].first, 100.0);
        }

    const ZoMainVariables v = slave->getMainVariables();
    EXPECT_EQ(v.banks[1].name, "Juggle");
    EXPECT_EQ(v.banks[1].key, stamp);
    EXPECT_EQ(slave->mMessage.text, "");
    expectReleased(*remote, *slave);
    EXPECT_TRUE(capture->contains("UPLOAD QSF STATISTICS"));
    EXPECT_TRUE(capture->contains("\t\t Num. of blocks: " + std::to_string(blocks) + "\n"));
    EXPECT_TRUE(capture->contains("\t\t Total: " + std::to_string(image.size()) + " byte"));
    const auto texts = lwtest::takeStatusTexts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].rfind("Upload finished ", 0), 0u) << texts[0];
    EXPECT_EQ(texts[0].substr(texts[0].size() - 4), " sec");
}

} // namespace
