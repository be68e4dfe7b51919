// The uploader's decisions without a serial line: the commands it queues are taken from the
// remote's real queue and answered with real reply texts through the records' own callbacks,
// so each case says exactly which answer leads to which next command, and the watchdog runs
// on a clock the test moves.
#include <gtest/gtest.h>

#include "UploadTestSupport.h"
#include "comm/FirmwareConfig.h"
#include "comm/RemoteDevice.h"
#include "comm/RemoteUploader.h"
#include "comm/ShowNames.h"
#include "comm/SlaveList.h"
#include "comm/ZoFirmware.h"

using namespace gm;
using Phase = RemoteUploadContainer::UploadPhase;

namespace {

// The prefix lengths that the tests hand to substr count on these six characters: "hswr " plus the
// uid plus ",o0," is 5 + 6 + 4 = 15. A uid of another length breaks those comparisons.
const std::string uid = "5A01C3";
// A slave that has told no name is known by its command target.
const std::string stoppedAnswering = "Upload to Bank 2 of " + uid + " did not finish: the remote stopped answering";
// Once the whole show went out and the close was sent, the prop may have filed it.
const std::string notKnown = "Upload to Bank 2 of " + uid +
                             ": not known whether it was stored, the remote stopped answering; its banks are read "
                             "again when it answers";

// Holds a real queue, slave list and uploader with one slave, and stands in for the remote. A test
// starts an upload, takes the queued command, then answers it or stays silent, and the record's
// callbacks make the uploader queue what comes next. An answer goes to the command taken last, so
// a take has to come before the answer meant for a new command.
class Rig {
public:
    // The defaults give a slave that accepts Kpoi data and gets the hswr form. QSF tests have to
    // pass a model such as "L060", and tests of the older ldson sequence also a slave date before
    // 20180814.
    explicit Rig(int kind = RemoteDevice::KIND_NEW, int remoteDate = 20200101, const std::string& model = "F010",
                 int slaveDate = 20210803)
    {
        firmware->kind = kind;
        firmware->firmwareDate = remoteDate;
        RemoteCmdLine line("GRP>R:s;DA:" + uid + ";LA:0;FL:IG---+");
        slave = SlaveDevice::make(line, config, queue);
        slaves->mSlaves.push_back(slave);
        slave->mMainVariables->productId = model;
        slave->mIsZoKpoi = !model.empty() && model[0] == 'V';
        slave->mMainVariables->firmwareVersion = slaveDate;
        // Bank index 1 already holds a show. Its id A3F0 is what the erase command names after the
        // close, so reach() depends on this entry to get to eraseShow.
        slave->mMainVariables->banks[1] = {"Old", "A3F0", 512, 0};
        // The lambda keeps the address of this Rig, so the Rig must stay where it was built: the
        // uploader of a copy would still read the first one's now.
        uploader->clock = [this] { return now; };
    }

    // The next queued command, taken off the queue; "" when none.
    std::string take()
    {
        // On an empty queue last keeps the command taken before. An answer given after an empty
        // take would therefore reach that older record a second time.
        std::optional<RemoteCmd> cmd = queue->pop();
        if (!cmd)
            return std::string();
        last = *cmd;
        return last.mCommand;
    }
    // Answers the last command taken as the remote would: its echo, body lines, the prompt.
    void answer(const std::string& body = "", const std::string& prompt = "CMD>OK")
    {
        // An empty body adds no line of its own. The body "DCR>31000" for "dcmd 5A01C3,fse" gives
        // "dcmd 5A01C3,fse\r\nDCR>31000\r\nCMD>OK\r\n", while an empty one leaves just the echo
        // and the prompt.
        const std::string text = last.mCommand + "\r\n" + body + (body.empty() ? "" : "\r\n") + prompt + "\r\n";
        // Runs the callbacks on the copy held in last, so the same record can be answered several
        // times without another take, as the "Error 1" test does.
        last.runCallbacks(RemoteCmdList(last.mCommand, text, false));
    }
    // An empty reply text, without even the echo, stands for a remote that did not answer. The
    // uploader counts it as a failed attempt.
    void silence() { last.runCallbacks(RemoteCmdList(last.mCommand, std::string(), false)); }
    std::string message()
    {
        std::lock_guard<std::recursive_mutex> lock(firmware->infoMutex);
        return slave->mMessage.text;
    }
    // Valid only once an hswr upload has been started. The container outlives the end of the
    // upload, which lets the tests read errorText and the statistics afterwards.
    RemoteUploadContainer& container() { return *uploader->container; }

    // Starts a Kpoi-format upload of `bytes` bytes to bank index 1.
    void start(int bytes)
    {
        // The fill byte shows up again in the init command, which carries the first four bytes of
        // the image in hex: 5a5a5a5a here, and 78787878 for an image of 'x'.
        data = std::make_shared<ImageCache>(std::string(size_t(bytes), '\x5a'));
        uploader->uploadKpoiSequence(slave, 1, "Show", data);
    }
    // Runs a started upload up to the given phase, its command taken and not yet answered.
    void reach(Phase phase)
    {
        // A failed ASSERT leaves just this method, not the test that called it. Callers that go on
        // in a loop therefore look at HasFatalFailure() before they rely on the phase.
        ASSERT_EQ(take().substr(0, 16), "hswr " + uid + ",5a5a");
        if (phase == Phase::initUpload)
            return;
        answer();
        ASSERT_EQ(take().substr(0, 15), "hswr " + uid + ",o0,");
        if (phase == Phase::uploadingData)
            return;
        // checkFile lies off the straight path: it is entered by failing the first data block. The
        // later phases are reached without passing through it, by the branch below.
        if (phase == Phase::checkFile) {
            answer("HFT>R:0;S:1000", "CMD>Error 3");
            ASSERT_EQ(take(), "hswr " + uid + ",s");
            return;
        }
        // Reporting R equal to the total says that the whole image has arrived, so a single data
        // answer is enough to move on to the close.
        answer("HFT>R:" + std::to_string(container().totalBytes) + ";S:1000");
        ASSERT_EQ(take(), "hswr " + uid + ",h");
        if (phase == Phase::closeFile)
            return;
        answer();
        ASSERT_EQ(take(), "dcmd " + uid + ",fd A3F0");
        if (phase == Phase::eraseShow)
            return;
        answer();
        ASSERT_EQ(take(), "dcmd " + uid + ",sd");
        if (phase == Phase::loadBanks)
            return;
        // The list shows the new show in bank 2, counted from one, with the digits from the init
        // command, the size of 1000 and the name. A list without it makes the upload end as not
        // stored.
        answer("DCR>2:5a5a5a5a 1000 0[Show]");
        ASSERT_EQ(take(), "dcmd " + uid + ",fse");
    }

    // A Kpoi-format entry holding a given image.
    class ImageCache : public DataCache {
    public:
        // The base gets an empty segment because the size, the bytes and the emptiness all come
        // from the overrides below.
        explicit ImageCache(std::string image) : DataCache(DeviceSegment(), 0), image(std::move(image)) {}
        int getBinarySize() const override { return int(image.size()); }
        std::string getBinary() const override { return image; }
        bool isEmpty() const override { return image.empty(); }
        std::string image;
    };

    // The order of these members matters, since they are initialised from top to bottom: the queue
    // needs config and firmware, the slave list needs the queue, and the uploader needs both.
    std::shared_ptr<FirmwareConfig> config = std::make_shared<FirmwareConfig>();
    // The kind given here is a placeholder that the constructor overwrites together with the date.
    // The queue shares this object, so it sees the values of the test.
    std::shared_ptr<ZoFirmware> firmware = std::make_shared<ZoFirmware>(RemoteDevice::KIND_NEW);
    std::shared_ptr<RemoteCmdQueue> queue = std::make_shared<RemoteCmdQueue>(nullptr, config, firmware);
    std::shared_ptr<SlaveList> slaves = std::make_shared<SlaveList>(config, queue);
    std::shared_ptr<RemoteUploader> uploader = std::make_shared<RemoteUploader>(queue, slaves);
    SlaveDeviceRef slave;
    DataCacheRef data;
    RemoteCmd last{""};
    // Seconds on the uploader's clock. It moves only when a test adds to it, so everything done
    // between two additions happens at the same instant.
    double now = 100.0;
};

// ShowFixture is mixed in because qsfShow() takes the fixture itself as its first argument.
class RemoteUploaderTest : public ::testing::Test, public lwtest::ShowFixture {};

// Every case runs a fresh upload of 1000 bytes to its phase, gives one answer and looks at the
// single command that follows.
TEST_F(RemoteUploaderTest, RepliesDecideTheNextCommand)
{
    // Each case: the phase reached, the answer to its command, the command that follows
    // (empty: the upload ended), and the slave's message at the end of the upload.
    struct Case {
        const char* name;
        Phase phase;
        std::string body, prompt;
        std::string next;
        std::string failure;
    };
    const std::string h = "hswr " + uid + ",h";
    const std::string s = "hswr " + uid + ",s";
    const std::string sd = "dcmd " + uid + ",sd";
    // In the data phase the upload goes on only with CMD>OK and an R of at least 0: R 128 leads to
    // offset 128, and an R past the 1000 bytes leads to the close. Other data answers lead to a
    // check. A check resumes at R if S covers the upload: with S 1000 it goes on, with 999 or no S
    // it closes with an error.
    const Case cases[] = {
        {"data asks for the next offset", Phase::uploadingData, "HFT>R:128;S:1000", "CMD>OK", "hswr " + uid + ",o128,", ""},
        {"data without R is checked", Phase::uploadingData, "HFT>S:1000", "CMD>OK", s, ""},
        {"data with R below 0 is checked", Phase::uploadingData, "HFT>R:-1;S:1000", "CMD>OK", s, ""},
        {"data failed is checked", Phase::uploadingData, "HFT>R:128;S:1000", "CMD>Error 2", s, ""},
        {"data ending in HFT is checked", Phase::uploadingData, "", "HFT>R:128;S:1000", s, ""},
        {"R behind the data closes", Phase::uploadingData, "HFT>R:2147483647;S:1000", "CMD>OK", h, ""},
        {"check resumes at R", Phase::checkFile, "HFT>R:256;S:1000", "CMD>OK", "hswr " + uid + ",o256,", ""},
        {"check with S too small", Phase::checkFile, "HFT>R:256;S:999", "CMD>OK", h, "ERROR: Bad memory allocation"},
        {"check without S", Phase::checkFile, "HFT>R:256", "CMD>OK", h, "ERROR: Bad memory allocation"},
        {"check without R checks again", Phase::checkFile, "HFT>S:1000", "CMD>OK", s, ""},
        {"check failed checks again", Phase::checkFile, "HFT>R:256;S:1000", "CMD>Error 2", s, ""},
        {"close with an old show erases it", Phase::closeFile, "", "CMD>OK", "dcmd " + uid + ",fd A3F0", ""},
        {"erase answered lists the banks", Phase::eraseShow, "", "CMD>OK", sd, ""},
        {"bank list answered asks for memory", Phase::loadBanks, "DCR>2:5a5a5a5a 1000 0[Show]", "CMD>OK",
         "dcmd " + uid + ",fse", ""},
        {"memory answered ends", Phase::loadMemory, "DCR>31000", "CMD>OK", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.start(1000);
        rig.reach(c.phase);
        if (::testing::Test::HasFatalFailure())
            return;
        rig.answer(c.body, c.prompt);
        const std::string next = rig.take();
        // Compares only the start, since data commands continue with their hex payload. An empty
        // expectation would match any command this way, which is why the next line compares
        // emptiness as well.
        EXPECT_EQ(next.substr(0, c.next.size()), c.next);
        EXPECT_EQ(next.empty(), c.next.empty());
        // The text is read from the container right after the one answer, while most of these
        // uploads are still running. An error recorded here can thus precede the end of the
        // upload, as with the close after a bad memory size.
        EXPECT_EQ(rig.container().errorText, c.failure);
        EXPECT_EQ(rig.uploader->uploading, !c.next.empty());
    }
}

// Fails one phase until the uploader gives up on it, then answers everything else well, to show
// that the first error survives to the final message.
TEST_F(RemoteUploaderTest, RepeatedFailuresEndWithTheirMessage)
{
    // Each case: the phase, how many failed answers in a row, the command sent then, and the
    // message the slave's row shows once the upload has ended.
    struct Case {
        const char* name;
        Phase phase;
        int failures;
        std::string then;
        std::string message;
        // The bank list showed the show: a failed memory query does not undo the upload.
        bool finished = false;
    };
    const std::string sd = "dcmd " + uid + ",sd";
    // A failed init goes straight to the bank list, failed checks still send the close, and a
    // failed close or erase goes on to the bank list. The last two phases have nothing left to
    // send. The erase has no error text of its own, so its outcome rests on the bank list.
    const Case cases[] = {
        {"init", Phase::initUpload, 10, sd, "ERROR: Can't write data"},
        {"ten checks", Phase::checkFile, 10, "hswr " + uid + ",h", "ERROR: Uploading show interrupted"},
        {"close", Phase::closeFile, 10, sd, "ERROR: Can't map bank"},
        {"erase", Phase::eraseShow, 10, sd, ""},
        {"bank list", Phase::loadBanks, 10, "", "ERROR: Can't load banks"},
        {"memory", Phase::loadMemory, 10, "", "ERROR: Can't load memory size", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.start(1000);
        rig.reach(c.phase);
        if (::testing::Test::HasFatalFailure())
            return;
        const std::string first = rig.last.mCommand;
        // With failures at 10 this runs nine times, and each silence must bring the identical
        // command again. The tenth silence, after the loop, is the one that must lead elsewhere.
        for (int i = 1; i < c.failures; ++i) {
            rig.silence();
            ASSERT_EQ(rig.take(), first) << "failure " << i;
        }
        rig.silence();
        const std::string then = rig.take();
        EXPECT_EQ(then.substr(0, c.then.size()), c.then);
        // The rest of the upload answers well; the bank list without the new show.
        while (!rig.last.mCommand.empty() && rig.uploader->uploading && !then.empty()) {
            // A reference into last, which the next take() overwrites. It must not be used after
            // that call.
            const std::string& cmd = rig.last.mCommand;
            if (cmd == sd)
                rig.answer("DCR>2:0 0 0[]");
            else if (cmd.find(",fse") != std::string::npos)
                rig.answer("DCR>30000");
            else
                rig.answer();
            // Without this break the loop would answer the old command again, because an empty
            // take leaves last as it was.
            if (rig.take().empty())
                break;
        }
        EXPECT_FALSE(rig.uploader->uploading);
        // The queue is locked for the length of an upload, so a failed one has to release it or
        // other commands would stay held back.
        EXPECT_FALSE(rig.queue->mLocked);
        // The statistics must record both kinds of outcome: the failed command under its own text,
        // and at least one answered command from before or after the failure.
        const std::string statistics = rig.container().statistics.str();
        EXPECT_NE(statistics.find("\n" + first + "\nStatus:  is NOT OK   Not Responding \n"), std::string::npos);
        EXPECT_NE(statistics.find("Status:  is Done   is OK  \n"), std::string::npos);
        const std::string expected =
            c.message.empty() ? "Sequence \"Show\" not uploaded to bank: 2" : c.message;
        // The slave's row and the status text may differ. When the memory query fails, the row
        // shows the error while the status still says finished, because the bank list had already
        // confirmed the show.
        EXPECT_EQ(rig.message(), expected);
        // A failed upload is not reported as finished.
        EXPECT_EQ(lwtest::takeStatusTexts(),
                  std::vector<std::string>{c.finished ? std::string("Upload finished 0 sec") : expected});
    }
}

// Checks the idle limit and the reaction in every phase: the init is sent again, an interrupted
// transfer is closed, and from the close onwards the upload ends.
TEST_F(RemoteUploaderTest, WatchdogActsAfterTwoIdleSecondsInEveryPhase)
{
    struct Case {
        Phase phase;
        std::string then;
        std::string failure;
    };
    // From closeFile on the text is notKnown, because the whole show and the close have gone out
    // and silence no longer proves that nothing was stored. The resent init leaves errorText
    // empty, since a retry is not yet a failure.
    const Case cases[] = {
        {Phase::initUpload, "hswr " + uid + ",5a5a", ""},
        {Phase::uploadingData, "hswr " + uid + ",h", "WATCHDOG: Uploading show interrupted"},
        {Phase::checkFile, "hswr " + uid + ",h", "WATCHDOG: Uploading show interrupted"},
        {Phase::closeFile, "", notKnown},
        {Phase::eraseShow, "", notKnown},
        {Phase::loadBanks, "", notKnown},
        {Phase::loadMemory, "", notKnown},
    };
    // Remotes too old for the watchdog in the original design, and one that never said.
    for (int date : {20220115, 20180813, -1}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(date) + " " + RemoteUploadContainer::phaseName(c.phase));
            Rig rig(RemoteDevice::KIND_NEW, date);
            rig.start(1000);
            rig.reach(c.phase);
            if (::testing::Test::HasFatalFailure())
                return;
            // The clock stood at 100 during reach(), so it now reads exactly 102, and these values
            // are exact in a double. The limit is strict: 2.0 idle seconds do nothing, 2.001
            // trigger the watchdog.
            rig.now += 2.0;
            rig.uploader->update();
            EXPECT_EQ(rig.take(), "") << "exactly 2 s is not yet idle";
            rig.now += 0.001;
            rig.uploader->update();
            const std::string then = rig.take();
            EXPECT_EQ(then.substr(0, c.then.size()), c.then);
            EXPECT_EQ(then.empty(), c.then.empty());
            EXPECT_EQ(rig.container().errorText, c.failure);
            EXPECT_EQ(rig.uploader->uploading, !c.then.empty());
            // The row, the status text and the statistics are checked only where the watchdog
            // ended the upload. In the first three phases it is still running and has no final
            // message.
            if (c.then.empty()) {
                EXPECT_EQ(rig.message(), c.failure);
                EXPECT_EQ(lwtest::takeStatusTexts(), std::vector<std::string>{c.failure});
                EXPECT_NE(rig.container().statistics.str().find("WATCHDOG quit uploading  Upload phase: " +
                                                                RemoteUploadContainer::phaseName(c.phase) +
                                                                " idle time: "),
                          std::string::npos);
            }
        }
    }
}

// Silent answers and watchdog turns share one failure count for the init, so mixing the two cannot
// stretch the retries beyond ten.
TEST_F(RemoteUploaderTest, WatchdogResendsTheInitUntilItHasFailedTenTimesInAll)
{
    Rig rig;
    rig.start(1000);
    rig.reach(Phase::initUpload);
    // Four failed answers and five watchdog turns make nine resends; the tenth failure ends it.
    for (int i = 0; i < 4; ++i) {
        rig.silence();
        ASSERT_EQ(rig.take().substr(0, 16), "hswr " + uid + ",5a5a");
    }
    for (int i = 0; i < 5; ++i) {
        rig.now += 2.5;
        rig.uploader->update();
        ASSERT_EQ(rig.take().substr(0, 16), "hswr " + uid + ",5a5a") << i;
    }
    // Empties the collected status texts, so that the comparison at the end sees just what the
    // final watchdog turn reports.
    lwtest::takeStatusTexts();
    rig.now += 2.5;
    rig.uploader->update();
    EXPECT_EQ(rig.take(), "");
    EXPECT_FALSE(rig.uploader->uploading);
    // The text is the definite one, not notKnown: only the init was ever sent, so the prop cannot
    // have stored the show.
    EXPECT_EQ(rig.message(), stoppedAnswering);
    EXPECT_EQ(lwtest::takeStatusTexts(), std::vector<std::string>{stoppedAnswering});
}

// The mark is set by the watchdog's retry and cleared by a real answer. Another silent reply in
// between must leave it set.
TEST_F(RemoteUploaderTest, TheWatchdogsRetryMarksTheSlaveNotAnsweringUntilAnAnswerComes)
{
    struct Case {
        Phase phase;
        std::string retry; // the start of what the watchdog sends
    };
    const Case cases[] = {
        {Phase::initUpload, "hswr " + uid + ",5a5a"},
        {Phase::uploadingData, "hswr " + uid + ",h"},
        {Phase::checkFile, "hswr " + uid + ",h"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(RemoteUploadContainer::phaseName(c.phase));
        Rig rig;
        rig.start(1000);
        rig.reach(c.phase);
        if (::testing::Test::HasFatalFailure())
            return;
        EXPECT_FALSE(rig.slave->mNotAnswering);
        rig.now += 2.5;
        rig.uploader->update();
        ASSERT_EQ(rig.take().substr(0, c.retry.size()), c.retry);
        EXPECT_TRUE(rig.slave->mNotAnswering);
        // Still nothing: the warning stays through the next retry.
        rig.silence();
        // Takes the next retry, so that the answer below goes to the newest command and not to the
        // one that was just met with silence.
        rig.take();
        EXPECT_TRUE(rig.slave->mNotAnswering);
        rig.answer();
        EXPECT_FALSE(rig.slave->mNotAnswering);
        EXPECT_TRUE(rig.uploader->uploading);
    }
}

// Guards against a remote that answers properly but never advances, which neither the failure
// count nor the idle watchdog would stop.
TEST_F(RemoteUploaderTest, AnOffsetAskedForAgainAndAgainEndsTheUpload)
{
    Rig rig;
    rig.start(1000);
    rig.reach(Phase::uploadingData);
    for (int i = 0; i < RemoteUploadContainer::maxOffsetRequests; ++i) {
        rig.answer("HFT>R:128;S:1000");
        ASSERT_EQ(rig.take().substr(0, 17), "hswr " + uid + ",o128,") << i;
    }
    // The first request for offset 128 is progress and not a repeat, so N requests count as N - 1
    // repeats. One more answer with the same offset takes the upload to the close.
    EXPECT_EQ(rig.container().repeatCount, RemoteUploadContainer::maxOffsetRequests - 1);
    EXPECT_EQ(rig.container().maxRepeatRun, RemoteUploadContainer::maxOffsetRequests - 1);
    rig.answer("HFT>R:128;S:1000");
    EXPECT_EQ(rig.take(), "hswr " + uid + ",h");
    EXPECT_EQ(rig.container().errorText, "ERROR: Uploading show interrupted");
}

// Progress is the offset as a whole percentage of 1000 bytes, rounded down: 128 gives 12 and 999
// gives 99.
TEST_F(RemoteUploaderTest, ProgressFollowsTheOffsetAndStaysWithinAHundred)
{
    Rig rig;
    rig.start(1000);
    rig.reach(Phase::uploadingData);
    EXPECT_EQ(rig.slave->mProgress, 0);
    rig.answer("HFT>R:128;S:1000");
    rig.take();
    EXPECT_EQ(rig.slave->mProgress, 12);
    rig.answer("HFT>R:128;S:1000");
    rig.take();
    EXPECT_EQ(rig.container().repeatCount, 1);
    rig.answer("HFT>R:999;S:1000");
    rig.take();
    EXPECT_EQ(rig.slave->mProgress, 99);
    // Far beyond the data, and too large to be multiplied by 100 in a 32-bit int. The progress
    // must still stop at 100, and the offset counts as complete.
    rig.answer("HFT>R:1073741824;S:1000");
    EXPECT_EQ(rig.take(), "hswr " + uid + ",h");
    EXPECT_EQ(rig.slave->mProgress, 100);
}

// Offsets and block sizes count bytes, while the payload takes two hex digits per byte. With a
// block of 128 the first command carries digits 0 to 255, and offset 128 starts at digit 256.
TEST_F(RemoteUploaderTest, QsfShowGoesOutAsLowercaseHexInBlocksOfTheRemotesSize)
{
    const DataCacheRef show = lwtest::qsfShow(*this, "Qsf show", 60);
    const QsfCommandList qsf = show->getQsfData();
    const std::string hex = qsf.toHex();
    // The largest block is 480 bytes or 960 digits. More than that makes the first block full and
    // leaves data for the second in every case.
    ASSERT_GT(hex.size(), 2u * 480);
    struct Case {
        int kind, date, block;
    };
    // Blocks larger than 128 bytes start with the date 20210721, one day after the first three
    // rows, and their size depends on the kind. An unknown date of -1 falls back to 128.
    const Case cases[] = {
        {RemoteDevice::KIND_CLASSIC, 20210720, 128}, {RemoteDevice::KIND_NEW, 20210720, 128},
        {RemoteDevice::KIND_PRO, 20210720, 128},     {RemoteDevice::KIND_CLASSIC, 20210721, 480},
        {RemoteDevice::KIND_NEW, 20210721, 384},     {RemoteDevice::KIND_PRO, 20210721, 480},
        {RemoteDevice::KIND_NEW, -1, 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + " " + std::to_string(c.date));
        Rig rig(c.kind, c.date, "L060");
        rig.uploader->uploadQsfSequence(rig.slave, 2, show);
        const std::string init = rig.take();
        const std::string head = "hswr " + uid + ",";
        ASSERT_EQ(init.substr(0, head.size()), head);
        // The eight digits are checked for their form only. The rest of the command is compared in
        // full.
        const std::string stamp = init.substr(head.size(), 8);
        EXPECT_EQ(stamp.find_first_not_of("0123456789abcdef"), std::string::npos) << stamp;
        // Bank index 2 goes out as b3, since this form counts banks from one. The size is 12 bytes
        // per record, and the letter i stands where Kpoi uploads send e.
        EXPECT_EQ(init.substr(head.size() + 8),
                  ",i,b3," + std::to_string(12 * qsf.commands.size()) + "," + qsf.name);
        EXPECT_EQ(rig.last.mPauseAfterWrite, c.kind == RemoteDevice::KIND_CLASSIC ? 100 : 0);
        rig.answer();
        EXPECT_EQ(rig.take(), head + "o0," + hex.substr(0, size_t(2 * c.block)));
        rig.answer("HFT>R:" + std::to_string(c.block) + ";S:" + std::to_string(hex.size() / 2));
        EXPECT_EQ(rig.take(), head + "o" + std::to_string(c.block) + "," + hex.substr(size_t(2 * c.block), size_t(2 * c.block)));
        EXPECT_EQ(RemoteUploader::blockSizeFor(c.kind, c.date), c.block);
    }
}

// A QSF show of exactly `records` records, in its cache entry.
DataCacheRef recordsShow(size_t records, const std::string& name)
{
    QsfCommandList show;
    // The records differ from one another, so no two parts of the show are alike. At 12 bytes
    // each, 5 records make 60 bytes and 40 make 480.
    for (size_t i = 0; i < records; ++i)
        show.commands.emplace_back(uint32_t(0x53435030 + i), uint32_t(i * 100), uint32_t(0xc2000000 | i));
    show.name = name;
    DataCacheList list;
    // The list is local and ends with this function. The returned reference keeps the entry alive
    // for the test.
    DataCacheRef entry = DataCache::addToList(list, lwtest::plainSegment(36, DeviceHardware::HW_ZO1), 0);
    entry->setQsfData(show);
    return entry;
}

TEST_F(RemoteUploaderTest, EntryChecksSendNothingAndSayWhyWhereTheUserMustKnow)
{
    struct Case {
        const char* name;
        bool qsf;
        std::string model;
        int bank;
        int memoryFree;
        std::string message;
    };
    // A bank outside 0 to 3 is refused silently, while a wrong format or size tells the user why.
    // Both shows are 480 bytes, so 100 free bytes are too few. The Kpoi size check comes before
    // the bank check, hence a message even for index 4, shown as Bank 5. A memoryFree of -1 leaves
    // the slave's values untouched.
    const Case cases[] = {
        {"QSF to bank 4", true, "L060", 4, -1, ""},
        {"QSF to bank -1", true, "L060", -1, -1, ""},
        {"QSF too large", true, "L060", 1, 100, "Sequence is too large for upload to Bank 2"},
        {"QSF to a ZO2 slave", true, "F010", 1, -1, "ERROR: This device does not support QSF"},
        {"QSF to a slave without product id", true, "", 1, -1, "ERROR: This device does not support QSF"},
        {"Kpoi to a ZO1 slave", false, "L060", 1, -1, "ERROR: This device does not support Kpoi data"},
        {"Kpoi too large, checked before the bank", false, "F010", 4, 100, "Sequence is too large for upload to Bank 5"},
        {"Kpoi to bank 4", false, "F010", 4, -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(RemoteDevice::KIND_NEW, 20220115, c.model);
        // Set beforehand to show that a refused upload clears the flag too. Otherwise the slave
        // would go on waiting for an upload that never starts.
        rig.slave->mWaitingForUpload = true;
        if (c.memoryFree >= 0) {
            rig.slave->mMainVariables->memoryTotal = 4096;
            rig.slave->mMainVariables->memoryFree = c.memoryFree;
        }
        // A marker value: a request for a bank outside the range must leave the uploader's bank as
        // it was.
        rig.uploader->bank = 3;
        if (c.qsf)
            rig.uploader->uploadQsfSequence(rig.slave, c.bank, recordsShow(40, "Forty"));
        else
            rig.uploader->uploadKpoiSequence(rig.slave, c.bank, "Show", std::make_shared<Rig::ImageCache>(std::string(480, 'x')));
        EXPECT_FALSE(rig.slave->mWaitingForUpload);
        EXPECT_EQ(rig.take(), "");
        EXPECT_FALSE(rig.uploader->uploading);
        EXPECT_FALSE(rig.queue->mLocked);
        EXPECT_FALSE(rig.slave->mUploading);
        EXPECT_EQ(rig.message(), c.message);
        if (c.bank == 4 || c.bank == -1) {
            EXPECT_EQ(rig.uploader->bank, 3);
        }
    }
    // QSF shows go to the ZO1 families.
    for (const char* model : {"L060", "P010", "X060"}) {
        SCOPED_TRACE(model);
        Rig rig(RemoteDevice::KIND_NEW, 20220115, model);
        rig.uploader->uploadQsfSequence(rig.slave, 0, recordsShow(5, "Five"));
        EXPECT_EQ(rig.take().substr(0, 12), "hswr " + uid + ",");
        EXPECT_EQ(rig.slave->getMainVariables().productId, model);
        EXPECT_EQ(rig.slave->mUploadSize, 60);
    }
    // Nothing empty goes out either.
    Rig rig;
    rig.uploader->uploadKpoiSequence(rig.slave, 1, "Show", std::make_shared<Rig::ImageCache>(std::string()));
    EXPECT_EQ(rig.take(), "");
}

// 20180814 is the first slave date that gets hswr. The day before, and an unknown date of -1, get
// the older ldson sequence.
TEST_F(RemoteUploaderTest, SlaveFirmwareDateChoosesTheForm)
{
    for (const auto& [date, first] : std::vector<std::pair<int, std::string>>{
             {20180813, "ldson " + uid}, {-1, "ldson " + uid}, {20180814, "hswr " + uid + ","}}) {
        SCOPED_TRACE(date);
        Rig rig(RemoteDevice::KIND_NEW, 20220115, "L060", date);
        // What was queued before on this remote does not come between.
        rig.queue->addCommand("bright 3");
        rig.uploader->uploadQsfSequence(rig.slave, 0, recordsShow(5, "Five"));
        EXPECT_EQ(rig.take().substr(0, first.size()), first);
        EXPECT_TRUE(rig.uploader->uploading);
        EXPECT_TRUE(rig.queue->mLocked);
        EXPECT_TRUE(rig.slave->mUploading);
    }
}

// Commas separate the fields of the init command, so a comma in a name becomes a space, and line
// ends and other control characters are dropped. Unchanged, "Fire,b1,99" would add what looks like
// a bank and a size.
TEST_F(RemoteUploaderTest, ShowNamesCannotAddFieldsToTheInitCommand)
{
    // The literal with \x01 is split in two because a hex escape takes every hex digit that
    // follows, and the b and e of "bell" are hex digits.
    const std::pair<std::string, std::string> names[] = {
        {"Plain show", "Plain show"},
        {"Fire,b1,99", "Fire b1 99"},
        {"Two\r\nlines", "Twolines"},
        {std::string("tab\tand\x01" "bell\x7f"), "tabandbell"},
    };
    for (const auto& [name, safe] : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(slaveShowName(name), safe);
        Rig rig;
        rig.uploader->uploadKpoiSequence(rig.slave, 0, name, std::make_shared<Rig::ImageCache>(std::string(64, 'x')));
        EXPECT_EQ(rig.take(), "hswr " + uid + ",78787878,e,b1,64," + safe);
    }
}

TEST_F(RemoteUploaderTest, EraseWhileTheRemoteUploadsIsRefusedWithAMessage)
{
    Rig rig(RemoteDevice::KIND_NEW, 20220115);
    RemoteCmdLine line("GRP>R:s;DA:5A02C3;LA:1;FL:IG---+");
    SlaveDeviceRef other = SlaveDevice::make(line, rig.config, rig.queue);
    rig.slaves->mSlaves.push_back(other);
    // The erase acts on the selected slave. This one is not the slave being uploaded to, so the
    // refusal shows that the whole remote counts as busy.
    other->mSelected = true;
    other->mMainVariables->productId = "L060";
    other->mMainVariables->firmwareVersion = 20210803;
    rig.start(1000);
    const size_t queued = rig.queue->size();

    rig.uploader->eraseBank(1);
    EXPECT_EQ(rig.queue->size(), queued);
    EXPECT_FALSE(other->mBusy);
    EXPECT_EQ(other->mMessage.text, "Remote is busy with an upload, erase not sent");

    // Once the upload is over the erase goes out.
    rig.uploader->abortOnDisconnect();
    // Drops what the aborted upload left queued, so that the takes below see the erase commands
    // alone.
    rig.queue->clear();
    rig.uploader->eraseBank(1);
    EXPECT_TRUE(other->mBusy);
    EXPECT_EQ(rig.take(), "dcmd 5A02C3,sm 2 0");
    // The id after fd is empty because this slave never reported a show in the bank.
    EXPECT_EQ(rig.take(), "dcmd 5A02C3,fd ");
    EXPECT_EQ(rig.take(), "dcmd 5A02C3,sd");
    EXPECT_TRUE(rig.last.mHasReplyIndexCallback);
    EXPECT_EQ(rig.last.mReplyIndex, 1);
}

// Follows the older form from ldson to slist. Every command is queued up front, and progress
// travels with the commands: a record carries its share, and the slave gets it when that record is
// answered.
TEST_F(RemoteUploaderTest, OlderSequenceCarriesItsSettingsAndReportsProgress)
{
    Rig rig(RemoteDevice::KIND_CLASSIC, 20180101, "L060", 20180813);
    const DataCacheRef show = recordsShow(40, "Forty");
    rig.uploader->uploadQsfSequence(rig.slave, 2, show);
    const QsfCommandList qsf = show->getQsfData();
    ASSERT_EQ(qsf.getBlockCount(), 3u);
    const std::string loprc = "loprc " + uid;

    EXPECT_EQ(rig.take(), "ldson " + uid);
    EXPECT_TRUE(rig.last.mHasDoneCallback);
    rig.answer();
    EXPECT_EQ(rig.slave->mProgress, 0);
    // This form numbers banks from zero, so index 2 goes out as 2, where hswr would send b3.
    EXPECT_EQ(rig.take(), "ldsclear " + uid + ",2");
    EXPECT_EQ(rig.last.mFollowUp, loprc);
    rig.answer();
    // Each share is the part finished before its block, i * 100 / 3 rounded down. The full 100
    // comes only with the answer to ldsoff.
    const int shares[] = {0, 33, 66};
    for (unsigned long i = 0; i < 3; ++i) {
        EXPECT_EQ(rig.take(), "ldswrite " + uid + "," + qsf.getBlockText(i, 2));
        EXPECT_EQ(rig.last.mFollowUp, loprc);
        EXPECT_TRUE(rig.last.mRetryOnError1);
        EXPECT_EQ(rig.last.mPauseAfterReply, 10);
        EXPECT_EQ(rig.last.mProgressValue, shares[i]);
        rig.answer();
        EXPECT_EQ(rig.slave->mProgress, shares[i]);
    }
    EXPECT_EQ(rig.take(), "ldsupdate " + uid + ",2,-1");
    EXPECT_EQ(rig.last.mFollowUp, loprc);
    rig.answer();
    EXPECT_EQ(rig.take(), "ldsoff " + uid);
    rig.answer();
    EXPECT_EQ(rig.slave->mProgress, 100);
    EXPECT_EQ(rig.take(), "slist " + uid);
    EXPECT_TRUE(rig.last.mReleaseBusy);
    rig.answer("BNK>I:2;N:\"Forty\"");
    EXPECT_EQ(rig.take(), "");
    // -1 means that no upload is in progress, as opposed to 0, which is one that has just begun.
    EXPECT_EQ(rig.slave->mProgress, -1);
    EXPECT_FALSE(rig.slave->mUploading);
    EXPECT_EQ(rig.message(), "");
    EXPECT_EQ(rig.slave->getMainVariables().banks[2].name, "Forty");
}

TEST_F(RemoteUploaderTest, OlderSequenceEndsAsFailedWhenABlockIsRefusedPastTheRetries)
{
    Rig rig(RemoteDevice::KIND_CLASSIC, 20180101, "L060", 20180813);
    rig.uploader->uploadQsfSequence(rig.slave, 1, recordsShow(40, "Forty"));
    rig.take();
    rig.answer();
    rig.take();
    rig.answer();
    ASSERT_EQ(rig.take().substr(0, 9), "ldswrite ");
    // The commands still waiting behind the first block. The count must stay the same through the
    // retries and drop to zero once the upload is given up.
    const size_t rest = rig.queue->size();
    // The serial loop puts a record answered "Error 1" back in front, up to its retry cap.
    for (int i = 0; i < RemoteDevice::maxError1Retries; ++i) {
        rig.answer("", "CMD>Error 1");
        EXPECT_TRUE(rig.uploader->uploading) << i;
        EXPECT_EQ(rig.queue->size(), rest);
    }
    // One refusal beyond the cap ends the whole upload. The remaining blocks, the update and the
    // slist are discarded, and the lock and the slave's flags are released.
    rig.answer("", "CMD>Error 1");
    EXPECT_FALSE(rig.uploader->uploading);
    EXPECT_FALSE(rig.queue->mLocked);
    EXPECT_EQ(rig.queue->size(), 0u);
    EXPECT_FALSE(rig.slave->mUploading);
    EXPECT_EQ(rig.slave->mProgress, -1);
    const std::string refused = "Upload to Bank 2 of 5A01C3 did not finish: the remote refused it: Error 1";
    EXPECT_EQ(rig.message(), refused);
    EXPECT_EQ(lwtest::takeStatusTexts(), std::vector<std::string>{refused});
}

TEST_F(RemoteUploaderTest, OlderSequenceEndsAsFailedWhenTheSlaveStopsAnswering)
{
    Rig rig(RemoteDevice::KIND_CLASSIC, 20180101, "L060", 20180813);
    rig.uploader->uploadQsfSequence(rig.slave, 0, recordsShow(20, "Twenty"));
    rig.take();
    rig.answer();
    rig.take();
    // One unanswered ldsclear already ends this sequence, unlike the hswr form, where a phase is
    // tried up to ten times.
    rig.silence();
    EXPECT_FALSE(rig.uploader->uploading);
    EXPECT_EQ(rig.take(), "");
    EXPECT_EQ(rig.message(), "Upload to Bank 1 of 5A01C3 did not finish: the remote stopped answering");
    // The watchdog has no container to act on meanwhile.
    rig.now += 10;
    rig.uploader->update();
    EXPECT_EQ(rig.take(), "");
}

// Product ids starting with L, P, V or X are asked with fsi. Other ids, including an empty one,
// are asked with fse.
TEST_F(RemoteUploaderTest, MemoryQueryFollowsTheProductId)
{
    const std::pair<std::string, std::string> cases[] = {
        {"L060", ",fsi"}, {"P010", ",fsi"}, {"V110", ",fsi"}, {"X060", ",fsi"},
        {"F010", ",fse"}, {"", ",fse"},     {"Q1", ",fse"},
    };
    for (const auto& [model, suffix] : cases) {
        SCOPED_TRACE(model);
        Rig rig;
        rig.start(1000);
        rig.reach(Phase::loadBanks);
        // The id the slave reports by the time the bank list is answered decides.
        rig.slave->mMainVariables->productId = model;
        rig.answer("DCR>2:5a5a5a5a 1000 0[Show]");
        EXPECT_EQ(rig.take(), "dcmd " + uid + suffix);
        rig.answer("DCR>12345");
        EXPECT_EQ(rig.slave->getMainVariables().memoryFree, 12345);
    }
    // Without a usable answer the free memory is not known.
    Rig rig;
    rig.start(1000);
    rig.reach(Phase::loadMemory);
    // A reply that is well formed but holds no number must yield -1 for unknown and not 0, which
    // would read as a full memory.
    rig.answer("DCR>lots");
    EXPECT_EQ(rig.slave->getMainVariables().memoryFree, -1);
}

} // namespace
