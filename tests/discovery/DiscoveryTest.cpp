// The device list's monitor thread against simulators hot-plugged through the extra-ports file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <future>
#include <map>

#include "DiscoverySupport.h"
#include "comm/KpoiDevice.h"
#include "comm/RemoteDevice.h"
#include "comm/RemoteProUploader.h"
#include "comm/RemoteUpdater.h"
#include "comm/UsbFactorySettings.h"
#include "comm/Zo2Device.h"
#include "comm/ZoFirmware.h"
#include "core/Globals.h"
#include "core/TextUtils.h"
#include "core/UpdateTexts.h"
#include "platform/LogCaptureSink.h"
#include "platform/SerialPort.h"

using namespace gm;
using lwtest::PluggedSim;
using lwtest::waitFor;

namespace {

struct Discovery {
    lwtest::ScopedHome home;
    lwtest::TempDir dir;
    lwsim::ExtraPortsFile ports{dir / "ports"};
    platform::LogCaptureSink::Scope log;

    std::unique_ptr<PluggedSim> plug(const std::string& name, const std::string& program,
                                     std::vector<std::string> args, const std::string& hardwareId)
    {
        auto sim = std::make_unique<PluggedSim>(dir.path(), name);
        if (!sim->start(program, std::move(args)))
            return nullptr;
        ports.add({sim->port(), name, hardwareId});
        return sim;
    }
};

// The report of a scan that found the ports listed now; the machine's own ports (none of
// them a device) come first and are told apart by their ids.
std::string report(const std::vector<std::string>& deviceLines)
{
    std::string text = "\n!!///////////////!! SERIAL LIST !!///////////////!!\n";
    std::string machine;
    for (const platform::SerialPortInfo& port : platform::listSerialPorts()) {
        text += port.port + " " + port.hardwareId + " " + port.description + "\n";
        if (port.port.rfind("/dev/pts/", 0) != 0)
            machine += "\t device: " + port.port + " " + port.hardwareId +
                       "\n\t\t - check VID PID\n\t\t - wrong VID PID\n";
    }
    text += "1.\t Erase disconnected device from lumaweave:\n2.\t Erase connected device from serial list:\n"
            "3.\t Connect new device by VID PID:\n" + machine;
    for (const std::string& line : deviceLines)
        text += line + "\n";
    return text + "!!/////////////////!! END !!/////////////////!!\n";
}

int remoteKind(const SerialDeviceRef& device)
{
    auto remote = std::dynamic_pointer_cast<RemoteDevice>(device);
    return remote ? remote->zoFirmware->kind.load() : -1;
}

} // namespace

TEST(DeviceIds, MatchTheUsbIdsOfEachDeviceKind)
{
    struct Case {
        std::string hardwareId;
        bool usb, classic, pro;
    };
    const std::vector<Case> cases = {
        {"USB VID:PID=1669:1026 SER=7", true, false, false},
        {"usb vid:pid=1669:ffff", true, false, false},
        {"USB VID:PID=04D8:00DF", false, true, false},
        {"USB VID:PID=04B4:0102", false, false, true},
        {"USB VID:PID=1a86:7523 SER=x", false, false, true},
        {"USB VID:PID=1669:1027", false, false, false},
        {"VID:PID=04D8:00DF", false, false, false},
        {"", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hardwareId);
        EXPECT_EQ(DeviceList::isKpoiOrZo2Port(c.hardwareId), c.usb);
        EXPECT_EQ(DeviceList::isClassicRemotePort(c.hardwareId), c.classic);
        EXPECT_EQ(DeviceList::isRemoteProPort(c.hardwareId), c.pro);
        EXPECT_EQ(DeviceList::isRemotePort(c.hardwareId), c.classic || c.pro);
    }
    for (const auto& [name, modem] : std::map<std::string, bool>{{"/dev/ttyACM0", true},
                                                                  {"/dev/ttyACM12", true},
                                                                  {"/dev/ttyACM", false},
                                                                  {"/dev/ttyACM0x", false},
                                                                  {"/dev/ttyUSB0", false},
                                                                  {"/dev/pts/3", false}})
        EXPECT_EQ(DeviceList::isUsbModemPortName(name), modem) << name;
}

TEST(DeviceIds, ClassifyEveryRowOfTheRecognitionTable)
{
    using R = DeviceList::Recognition;
    struct Case {
        std::string answer;
        bool bootWaiting;
        R result;
    };
    const std::vector<Case> cases = {
        {"HW:ZO2;PID:F001", false, R::RECOGNIZED_ZO2},
        {"KPOI5_160_v0.44_A\r\n", false, R::RECOGNIZED_KPOI},
        {"KPOI", false, R::RECOGNIZED_NONE},   // too short to be a device's identity
        {"HW:ZO", false, R::RECOGNIZED_NONE},
        {"KPOE1", false, R::RECOGNIZED_CLASSIC_REMOTE},
        {"x GMCTRL", true, R::RECOGNIZED_BOOT_REMOTE},
        {"x GMCTRL", false, R::RECOGNIZED_NEW_REMOTE},
        {"HW:VUZ-1 HW:brdl-2", true, R::RECOGNIZED_NEW_REMOTE},
        {"HW:brdl-2", false, R::RECOGNIZED_REMOTE_PRO},
        {"HW:GMM-3", false, R::RECOGNIZED_CLASSIC_REMOTE},
        {"E1", false, R::RECOGNIZED_CLASSIC_REMOTE},
        {"ERROR x", false, R::RECOGNIZED_CLASSIC_REMOTE},
        {"ERROR", false, R::RECOGNIZED_NONE},
        {"hw:gmm-3", false, R::RECOGNIZED_NONE},
        {"", false, R::RECOGNIZED_NONE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DeviceList::classifyAnswer(c.answer, c.bootWaiting), c.result) << c.answer;
}

// Remote ports are known by their ids alone: nothing is written to them before the remote's
// own first command, and the report tells the scan exactly.
TEST(Discovery, RemotePortsBecomeRemotesOfTheirKindWithoutAVersionQuestion)
{
    struct Case {
        std::string hardwareId;
        int kind;
        std::string line;
    };
    const std::vector<Case> cases = {
        {lwtest::classicRemoteId, RemoteDevice::KIND_CLASSIC, "\t\t - device is Zo Remote"},
        {lwtest::remoteProId, RemoteDevice::KIND_PRO, "\t\t - device is Zo Remote Pro"},
        {"USB VID:PID=1A86:7523", RemoteDevice::KIND_PRO, "\t\t - device is Zo Remote Pro"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hardwareId);
        Discovery d;
        auto sim = d.plug("remote", lwsim::remoteDeviceProgram(), {"--no-pacing", "--slaves", "0"}, c.hardwareId);
        ASSERT_TRUE(sim);
        DeviceList list;
        ASSERT_TRUE(waitFor([&] { return list.getScanCount() >= 1; }));
        SerialDeviceRef device = lwtest::deviceOn(list, sim->port());
        ASSERT_TRUE(device);
        EXPECT_EQ(device->mType, SerialDevice::TYPE_REMOTE);
        EXPECT_EQ(remoteKind(device), c.kind);
        ASSERT_TRUE(waitFor([&] { return sim->count("minfo") >= 1; }));
        EXPECT_EQ(sim->commands().front(), "minfo");
        EXPECT_EQ(sim->count("v"), 0u);
        EXPECT_TRUE(d.log->contains("Opening port" + sim->port()));
        EXPECT_TRUE(d.log->contains(sim->port() + " is open, baud rate:115200"));
 const std::string expected = report({"\t device: " + sim->port() + " " + c.hardwareId,
                                             "\t\t - check VID PID", c.line, "\t\t - device is Connected"});
        EXPECT_EQ(list.getLastReport(), expected);
        EXPECT_EQ(d.log->count("SERIAL LIST"), 1u);
        // A rescan with the same ports is reported to no one.
        const int scans = list.getScanCount();
        list.setOpenedDialog();
        ASSERT_TRUE(waitFor([&] { return list.getScanCount() > scans; }));
        EXPECT_EQ(d.log->count("SERIAL LIST"), 1u);
        EXPECT_NE(list.getLastReport().find("\t erase: " + sim->port() + " " + c.hardwareId + "\n"), std::string::npos);
        EXPECT_EQ(list.getDevices().size(), 1u);
        EXPECT_TRUE(d.log->contains("opened dialog = turn on update"));
    }
}

// Every row of the recognition table, from ports that answer "v" with the row's text; all
// plugged at once, so one scan probes them all.
TEST(Discovery, RecognisesEachAnswerToTheVersionQuestion)
{
    Discovery d;
    struct Case {
        std::string name;
        std::string answer; // empty: silent
        int type;           // -1: no device
        int kind;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"vuz", "HW:VUZ-1;FW:20220101\r\n", SerialDevice::TYPE_REMOTE, RemoteDevice::KIND_NEW,
         "\t\t - device is New Remote"},
        {"gmctrl", "GMCTRL boot\r\n", SerialDevice::TYPE_REMOTE, RemoteDevice::KIND_NEW, "\t\t - device is New Remote"},
        {"both", "HW:VUZ-1 HW:brdl-1\r\n", SerialDevice::TYPE_REMOTE, RemoteDevice::KIND_NEW,
         "\t\t - device is New Remote"},
        {"brdl", "HW:brdl-2\r\n", SerialDevice::TYPE_REMOTE, RemoteDevice::KIND_PRO, "\t\t - device is Remote Pro"},
        {"gmm", "HW:GMM-3\r\n", SerialDevice::TYPE_REMOTE, RemoteDevice::KIND_CLASSIC, "\t\t - device is Remote"},
        {"e1", "E1\r\n", SerialDevice::TYPE_REMOTE, RemoteDevice::KIND_CLASSIC, "\t\t - device is Remote"},
        {"error", "ERROR 5\r\n", SerialDevice::TYPE_REMOTE, RemoteDevice::KIND_CLASSIC, "\t\t - device is Remote"},
        {"short", "KPOI\r", -1, 0, "\t\t - device not recognized, try opening port again."},
        {"other", "hello\r\n", -1, 0, "\t\t - device not recognized, try opening port again."},
        {"silent", "", -1, 0, "\t\t - device not recognized, try opening port again."},
    };
    std::vector<std::unique_ptr<PluggedSim>> sims;
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--no-pacing"};
        if (!c.answer.empty())
            args.insert(args.end(), {"--answer", "v=" + c.answer});
        sims.push_back(d.plug(c.name, lwsim::lineDeviceProgram(), args, lwtest::usbDeviceId));
        ASSERT_TRUE(sims.back()) << c.name;
    }
    auto kpoi = d.plug("kpoi", lwtest::kpoiSimProgram(), {"--no-pacing"}, lwtest::usbDeviceId);
    auto zo2 = d.plug("zo2", lwtest::zo2SimProgram(), {"--no-pacing"}, lwtest::usbDeviceId);
    ASSERT_TRUE(kpoi && zo2);

    DeviceList list;
    // A device the loaded machine kept from answering within its try's window is asked again
    // at a later scan: the reports of the scans are gathered until every answering port is a
    // device and every other one was asked.
    auto head = [&](size_t i) { return "\t device: " + sims[i]->port() + " " + lwtest::usbDeviceId + "\n"; };
    std::string text;
    int reported = 0;
    ASSERT_TRUE(waitFor([&] {
        if (list.getScanCount() > reported) {
            reported = list.getScanCount();
            text += list.getLastReport();
        }
        for (size_t i = 0; i < cases.size(); ++i)
            if (cases[i].type >= 0 ? !lwtest::deviceOn(list, sims[i]->port()) : text.find(head(i)) == std::string::npos)
                return false;
        return true;
    }));
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const std::string port = sims[i]->port();
        const std::string asked = head(i) + "\t\t - check VID PID\n\t\t - device is Kpoi or Zo2\n\t\t - opening port " +
                                  port + "\n\t\t - is open\n\t\t - send command \"v\" for recognize device\n" +
                                  "\t\t - returned: ";
        const std::string missed = asked + "\n\t\t - device not recognized, try opening port again.\n";
        size_t at = text.find(head(i));
        ASSERT_NE(at, std::string::npos);
        size_t tries = 1;
        for (; c.type >= 0 && text.compare(at, missed.size(), missed) == 0; ++tries) {
            at = text.find(head(i), at + 1);
            ASSERT_NE(at, std::string::npos);
        }
        // A port that is no device is asked again later, at its own pace.
        if (c.type >= 0)
            EXPECT_EQ(sims[i]->count("v"), tries);
        else
            EXPECT_GE(sims[i]->count("v"), 1u);
        const std::string expected = asked + utils::escapeControlChars(c.answer) + "\n" + c.line + "\n" +
                                     (c.type < 0 ? "\t\t - can't open port \n" : "\t\t - device is Connected\n");
        EXPECT_EQ(text.substr(at, expected.size()), expected);
        SerialDeviceRef device = lwtest::deviceOn(list, port);
        if (c.type < 0) {
            EXPECT_FALSE(device);
            continue;
        }
        ASSERT_TRUE(device);
        EXPECT_EQ(device->mType, c.type);
        EXPECT_EQ(remoteKind(device), c.kind);
    }
    SerialDeviceRef kpoiDevice = lwtest::deviceOn(list, kpoi->port());
    SerialDeviceRef zo2Device = lwtest::deviceOn(list, zo2->port());
    ASSERT_TRUE(kpoiDevice && zo2Device);
    EXPECT_EQ(kpoiDevice->mType, SerialDevice::TYPE_KPOI);
    EXPECT_EQ(zo2Device->mType, SerialDevice::TYPE_ZO2);
    EXPECT_NE(text.find("\t\t - device is Kpoi\n"), std::string::npos);
    EXPECT_NE(text.find("\t\t - device is Zo2Device\n"), std::string::npos);
    // Both USB devices are initialised by the scan that found them, and can play in real time.
    EXPECT_TRUE(kpoiDevice->isInitialized());
    EXPECT_TRUE(zo2Device->isInitialized());
    EXPECT_TRUE(showDevicesAvailable);
}

// A Kpoi whose identity line is held up halfway (a USB link that delivers it in two parts, or a
// busy computer) is read whole: its model and LED count are known, not lost for its lifetime.
TEST(Discovery, ReadsAnIdentityLineHeldUpHalfwayWhole)
{
    Discovery d;
    auto kpoi =
        d.plug("kpoi", lwtest::kpoiSimProgram(), {"--no-pacing", "--pause-mid-line", "60"}, lwtest::usbDeviceId);
    ASSERT_TRUE(kpoi);
    DeviceList list;
    ASSERT_TRUE(waitFor([&] { return list.getScanCount() >= 1; }));
    const auto device = std::dynamic_pointer_cast<KpoiDevice>(lwtest::deviceOn(list, kpoi->port()));
    ASSERT_TRUE(device);
    EXPECT_NE(list.getLastReport().find("\t\t - returned: KPOI5_160_v0.44_A\\r\\n\n"), std::string::npos)
        << list.getLastReport();
    EXPECT_EQ(device->getLedCount(), 160);
    EXPECT_EQ(device->getModelCode(), 502);
    EXPECT_EQ(kpoi->count("v"), 1u);
}

// A port with no known answer is asked again after 0.1, 0.2, 0.4 ... s, a few times, then left
// alone until it is plugged in again; each try is logged once.
TEST(Discovery, BacksOffFromAPortThatGivesNoKnownAnswer)
{
    Discovery d;
    auto sim = d.plug("other", lwsim::lineDeviceProgram(), {"--no-pacing", "--answer", "v=hello\r\n"}, lwtest::usbDeviceId);
    ASSERT_TRUE(sim);
    lwtest::ManualClock clock;
    DeviceList list(clock.clock());
    ASSERT_TRUE(waitFor([&] { return d.log->count("No known answer from " + sim->port()) == 1; }));
    double expectedDelay = DeviceList::firstRetryDelay;
    for (int tries = 1; tries < DeviceList::maxRecognitionTries; ++tries) {
        SCOPED_TRACE(tries);
        // Not yet due: loop turns go by without a question.
        ASSERT_TRUE(waitFor([&] { return list.getScanCount() >= 1; }));
        *clock.now = clock.now->load() + expectedDelay * 0.5;
        ASSERT_TRUE(clock.waitTurns(3));
        EXPECT_EQ(sim->count("v"), size_t(tries));
        *clock.now = clock.now->load() + expectedDelay * 0.5 + 0.01;
        ASSERT_TRUE(waitFor([&] { return d.log->count("No known answer from " + sim->port()) == size_t(tries) + 1; }));
        // A try can end on its wait before the loaded simulator has even read the question.
        ASSERT_TRUE(waitFor([&] { return sim->count("v") >= size_t(tries) + 1; }));
        EXPECT_EQ(sim->count("v"), size_t(tries) + 1);
        expectedDelay *= 2;
    }
    EXPECT_EQ(d.log->count("No known answer from " + sim->port()), size_t(DeviceList::maxRecognitionTries));
    // After the quick tries only the periodic scans ask again: not the scan a dialog asks for,
    // but the one its period brings, with one log line for the try.
    const int scans = list.getScanCount();
    list.setOpenedDialog();
    ASSERT_TRUE(waitFor([&] { return list.getScanCount() >= scans + 1; }));
    ASSERT_TRUE(clock.waitTurns(3));
    EXPECT_EQ(sim->count("v"), size_t(DeviceList::maxRecognitionTries));
    for (size_t periodic = 1; periodic <= 2; ++periodic) {
        SCOPED_TRACE(periodic);
        *clock.now = clock.now->load() + DeviceList::dialogScanPeriod + 0.5;
        const size_t tries = size_t(DeviceList::maxRecognitionTries) + periodic;
        ASSERT_TRUE(waitFor([&] { return d.log->count("No known answer from " + sim->port()) == tries; }));
        ASSERT_TRUE(waitFor([&] { return sim->count("v") >= tries; }));
        ASSERT_TRUE(clock.waitTurns(3));
        EXPECT_EQ(sim->count("v"), tries);
    }
    EXPECT_EQ(d.log->count("), trying again at the next periodic scan"), 3u);
    const size_t asked = sim->count("v");
    // Unplugged and plugged again: asked at once.
    d.ports.remove(sim->port());
    ASSERT_TRUE(waitFor([&] { return list.getLastReport().find(sim->port()) == std::string::npos; }));
    d.ports.add({sim->port(), "other", lwtest::usbDeviceId});
    ASSERT_TRUE(waitFor([&] { return sim->count("v") == asked + 1; }));
    list.setClosedDialog();
}

// A device slow to wake up after being plugged in: past the quick tries it is asked at each
// periodic scan (60 s without a dialog) while it is listed, and found once it answers.
TEST(Discovery, FindsASlowDeviceAtALaterPeriodicScan)
{
    Discovery d;
    const int silent = DeviceList::maxRecognitionTries + 1;
    auto sim = d.plug("kpoi", lwtest::kpoiSimProgram(), {"--no-pacing", "--wake-after", std::to_string(silent)},
                      lwtest::usbDeviceId);
    ASSERT_TRUE(sim);
    lwtest::ManualClock clock;
    DeviceList list(clock.clock());
    const std::string tried = "No known answer from " + sim->port();
    for (size_t tries = 1; tries < size_t(DeviceList::maxRecognitionTries); ++tries) {
        ASSERT_TRUE(waitFor([&] { return d.log->count(tried) == tries; }));
        // Past any back-off delay, well short of the period.
        *clock.now = clock.now->load() + 5;
    }
    ASSERT_TRUE(waitFor([&] { return d.log->count(tried) == size_t(DeviceList::maxRecognitionTries); }));
    // Short of the period nothing more is asked.
    *clock.now = clock.now->load() + DeviceList::idleScanPeriod - 1;
    ASSERT_TRUE(clock.waitTurns(3));
    EXPECT_EQ(d.log->count(tried), size_t(DeviceList::maxRecognitionTries));
    // The period's scans: the last silent try, then the answer.
    *clock.now = clock.now->load() + 2;
    ASSERT_TRUE(waitFor([&] { return d.log->count(tried) == size_t(silent); }));
    EXPECT_EQ(list.getDeviceCount(), 0u);
    *clock.now = clock.now->load() + DeviceList::idleScanPeriod + 1;
    ASSERT_TRUE(waitFor([&] { return list.getKpoiDevices().size() == 1; }));
    EXPECT_EQ(d.log->count(tried), size_t(silent));
    EXPECT_EQ(sim->count("v"), size_t(silent) + 1);
}

// A device stopped through its quick tries reads the questions it was sent once it goes again
// and answers each of them: the answers wait in the port until the periodic scan, which takes
// the identity from the answer to its own question, not from every line waiting.
TEST(Discovery, ADeviceThatWokeLateIsFoundWithItsWholeIdentity)
{
    Discovery d;
    auto sim = d.plug("kpoi", lwtest::kpoiSimProgram(), {"--no-pacing"}, lwtest::usbDeviceId);
    ASSERT_TRUE(sim);
    ASSERT_EQ(::kill(sim->process.pid(), SIGSTOP), 0);
    lwtest::ManualClock clock;
    DeviceList list(clock.clock());
    const std::string tried = "No known answer from " + sim->port();
    for (size_t tries = 1; tries <= size_t(DeviceList::maxRecognitionTries); ++tries) {
        ASSERT_TRUE(waitFor([&] { return d.log->count(tried) == tries; }));
        *clock.now = clock.now->load() + 5;
    }
    ASSERT_EQ(::kill(sim->process.pid(), SIGCONT), 0);
    const size_t asked = size_t(DeviceList::maxRecognitionTries);
    ASSERT_TRUE(waitFor([&] {
        const std::string sent = sim->sent();
        size_t answers = 0;
        for (size_t at = sent.find("KPOI5_160_v0.44_A\r\n"); at != std::string::npos;
             at = sent.find("KPOI5_160_v0.44_A\r\n", at + 1))
            ++answers;
        return answers == asked;
    }));
    EXPECT_EQ(list.getDeviceCount(), 0u);
    *clock.now = clock.now->load() + DeviceList::idleScanPeriod + 1;
    ASSERT_TRUE(waitFor([&] { return list.getKpoiDevices().size() == 1; }));
    const std::shared_ptr<KpoiDevice> kpoi = list.getKpoiDevices()[0];
    EXPECT_EQ(kpoi->getGeneration(), 5);
    EXPECT_EQ(kpoi->getLedCount(), 160);
    EXPECT_FLOAT_EQ(kpoi->getFirmwareVersion(), 0.44f);
    EXPECT_EQ(kpoi->getModelCode(), 502);
    EXPECT_EQ(sim->count("v"), asked + 1);
}

// A ZO2 that answers every question 1.2 s late: recognition asks again and builds the device
// from an earlier try's answer, while the answer to its last try is still on its way. No
// question is answered by another's reply: each value shown is its own answer or none, and a
// device whose answers all missed their windows shows as not responding.
TEST(Discovery, AZo2AnsweringLateShowsNoOtherQuestionsAnswer)
{
    Discovery d;
    auto sim = d.plug("zo2", lwtest::zo2SimProgram(), {"--name", "Zed", "--late", "1200", "--param", "buf-sz=4096"},
                      lwtest::usbDeviceId);
    ASSERT_TRUE(sim);
    DeviceList list;
    ASSERT_TRUE(waitFor([&] {
        auto zo2s = list.getZo2Devices();
        return zo2s.size() == 1 && zo2s[0]->isInitialized();
    }));
    const std::shared_ptr<Zo2Device> zo2 = list.getZo2Devices()[0];
    const std::string name = zo2->getName();
    EXPECT_TRUE(name == "" || name == "Zed") << name;
    const std::string user = zo2->getFactorySettings()->getUserString(false);
    EXPECT_TRUE(user == "" || user == "prop") << user;
    const int buffer = zo2->getFactorySettings()->getBufferSize(false);
    EXPECT_TRUE(buffer == -1 || buffer == 4096) << buffer;
    const std::string pid = zo2->getFactorySettings()->getParamBytes("pid", false);
    EXPECT_TRUE(pid == std::string(4, '\0') || pid == "F001") << ::testing::PrintToString(pid);
    for (const ZoBank& bank : zo2->getBanks())
        EXPECT_EQ(bank.name, "");
    // Whether every answer missed its window depends on the load; the bank and memory answers
    // show no value. The load that heard none says so, and the device then shows it.
    if (d.log->contains("ZO2 gave no usable answer")) {
        EXPECT_TRUE(zo2->notResponding.load());
    }
    list.stop();
}

// A device plugged in again within one listing keeps its name (here through the link the
// simulator keeps), and its old port hung up: the device made on the old port leaves, and the
// one on the new port is recognised and answers.
TEST(Discovery, ADevicePluggedInAgainUnderItsNameIsFoundAgain)
{
    Discovery d;
    auto kpoi = std::make_unique<PluggedSim>(d.dir.path(), "kpoi");
    const std::string link = (d.dir / "kpoi-port").string();
    ASSERT_TRUE(kpoi->start(lwtest::kpoiSimProgram(), {"--no-pacing", "--link", link, "--extra-ports",
                                                        d.ports.file().string(), "--hwid", lwtest::usbDeviceId}));
    DeviceList list;
    ASSERT_TRUE(waitFor([&] {
        const auto kpois = list.getKpoiDevices();
        return kpois.size() == 1 && kpois.front()->isInitialized();
    }));
    const std::shared_ptr<KpoiDevice> first = list.getKpoiDevices().front();
    for (int replug = 1; replug <= 2; ++replug) {
        SCOPED_TRACE(replug);
        const std::shared_ptr<KpoiDevice> before = list.getKpoiDevices().front();
        kpoi->process.unplug();
        ASSERT_TRUE(kpoi->process.plug());
        ASSERT_TRUE(waitFor([&] {
            const auto kpois = list.getKpoiDevices();
            return kpois.size() == 1 && kpois.front() != before && kpois.front()->isInitialized();
        }));
        const std::shared_ptr<KpoiDevice> again = list.getKpoiDevices().front();
        EXPECT_EQ(list.getDeviceCount(), 1u);
        EXPECT_EQ(std::atomic_load(&again->mPort)->getPortName(), link);
        EXPECT_FALSE(std::atomic_load(&again->mPort)->isGone());
        EXPECT_EQ(kpoi->count("v"), size_t(replug) + 1);
        // The device on the new port answers.
        again->eraseBank(1);
        ASSERT_TRUE(waitFor([&] { return kpoi->count("e2") == size_t(replug); }));
        EXPECT_TRUE(waitFor([&] { return !std::atomic_load(&again->mPort)->mBusy.load(); }));
        EXPECT_EQ(again->getMessage(), "");
    }
}

// The pseudo-terminals this process holds open, by the paths they were opened under.
std::vector<std::string> openTerminals()
{
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        if (!error && target.rfind("/dev/pts/", 0) == 0)
            found.push_back(target);
    }
    return found;
}

// A device unplugged and plugged in again every second, while what the dialogs show (their rows'
// handles) still holds the devices that left: every device that leaves the list releases its
// port, so that a real device node, freed, keeps its name.
TEST(Discovery, ADeviceRepluggedQuicklyLeavesNoPortOpen)
{
    Discovery d;
    const std::vector<std::string> before = openTerminals();
    auto kpoi = std::make_unique<PluggedSim>(d.dir.path(), "kpoi");
    ASSERT_TRUE(kpoi->start(lwtest::kpoiSimProgram(),
                            {"--no-pacing", "--extra-ports", d.ports.file().string(), "--hwid", lwtest::usbDeviceId}));
    DeviceList list;
    std::vector<DeviceHandleRef> shown;
    for (int replug = 0; replug < 5; ++replug) {
        ASSERT_TRUE(waitFor([&] { return list.getLastReport().find(kpoi->port() + " ") != std::string::npos; }));
        for (const DeviceHandleRef& handle : list.getHandles())
            shown.push_back(handle);
        kpoi->process.unplug();
        ASSERT_TRUE(kpoi->process.plug());
    }
    ASSERT_TRUE(waitFor([&] {
        const auto kpois = list.getKpoiDevices();
        return kpois.size() == 1 && kpois.front()->isInitialized() &&
               std::atomic_load(&kpois.front()->mPort)->getPortName() == kpoi->port();
    }));
    // Only the current port stays open, once the device list had its turn.
    ASSERT_TRUE(waitFor([&] { return openTerminals().size() == before.size() + 1; }))
        << ::testing::PrintToString(openTerminals());
    list.stop();
}

// A port another program holds is left alone and the reason logged once, however often it is
// tried; once it is free, the next scan opens it and recognises the device.
TEST(Discovery, LeavesAPortAnotherProgramHolds)
{
    Discovery d;
    auto sim = std::make_unique<PluggedSim>(d.dir.path(), "kpoi");
    ASSERT_TRUE(sim->start(lwtest::kpoiSimProgram(), {"--no-pacing"}));
    platform::SerialPort other;
    other.setPortName(sim->port());
    other.open();
    d.ports.add({sim->port(), "kpoi", lwtest::usbDeviceId});
    lwtest::ManualClock clock;
    DeviceList list(clock.clock());
    list.setOpenedDialog();
    for (int scan = 1; scan <= 3; ++scan) {
        const int scans = list.getScanCount();
        *clock.now = clock.now->load() + DeviceList::dialogScanPeriod + 0.5;
        ASSERT_TRUE(waitFor([&] { return list.getScanCount() > scans; }));
    }
    EXPECT_EQ(list.getDeviceCount(), 0u);
    EXPECT_EQ(sim->count("v"), 0u);
    EXPECT_EQ(d.log->count("Port " + sim->port() + " is not available, another program holds it: "), 1u);
    other.close();
    // A device a loaded machine kept from answering in its first try's window is asked again at
    // a later scan: the clock moves on after every scan until it is found.
    int scans = -1;
    ASSERT_TRUE(waitFor([&] {
        if (list.getScanCount() != scans) {
            scans = list.getScanCount();
            *clock.now = clock.now->load() + DeviceList::dialogScanPeriod + 0.5;
        }
        return list.getKpoiDevices().size() == 1;
    }));
    EXPECT_GE(sim->count("v"), 1u);
    list.setClosedDialog();
}

// A remote Pro restarting after its install comes back under another name: the waiting remote
// is asked at every scan, fails with "Error, connection lost" after 30 s and leaves the list;
// the port under the new name is a remote Pro of its own.
TEST(Discovery, ARemoteProWaitingForItsPortLeavesAfterTheWait)
{
    Discovery d;
    auto sim = d.plug("pro", lwsim::remoteDeviceProgram(), {"--no-pacing", "--kind", "pro", "--slaves", "0",
                                                            "--pro-never-back"},
                      lwtest::remoteProId);
    ASSERT_TRUE(sim);
    const std::string firstPort = sim->port();
    // Held open, so that the pseudo-terminal's number is not given to the restarted device
    // (nor to anything else) while its name is still listed: the old name stays dead.
    const int holdFirst = ::open(firstPort.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(holdFirst, 0);
    lwtest::ManualClock clock;
    DeviceList list(clock.clock());
    ASSERT_TRUE(waitFor([&] { return list.getRemotes().size() == 1; }));
    const std::shared_ptr<RemoteDevice> remote = list.getRemotes().front();
    ASSERT_TRUE(waitFor([&] { return !remote->getMasterUid().empty() && remote->cmdQueue->isEmpty(); }));
    std::atomic<int> waited{0};
    const auto start = RemoteProUploader::Clock::now();
    remote->remoteProUploader->clock = [&] { return start + std::chrono::seconds(waited.load()); };
    std::mutex mutex;
    std::vector<std::pair<FormatedText, bool>> reports;
    auto reportCount = [&] {
        std::lock_guard<std::mutex> lock(mutex);
        return reports.size();
    };
    const std::filesystem::path file = d.dir / "pro.fwu";
    lwtest::writeFile(file, std::string(100, 'x'));
    list.setOpenedDialog();
    remote->remoteProUploader->updateFirmwareFromFile(
        [&](FormatedText text, bool failed) {
            std::lock_guard<std::mutex> lock(mutex);
            reports.emplace_back(std::move(text), failed);
        },
        file);
    // The restart: the port hangs up, leaves the listing, and comes back under a name of its own.
    ASSERT_TRUE(waitFor([&] { return d.log->contains("REMOTE PRO WAITING FOR PORT - FIRST CHECK"); }));
    d.ports.remove(firstPort);
    ASSERT_TRUE(sim->process.plug());
    const std::filesystem::path again = d.dir / "pro-again";
    std::filesystem::create_symlink(sim->port(), again);
    d.ports.add({again.string(), "pro", lwtest::remoteProId});
    // One name gone and one come within a listing leave the count as it was: the period scans.
    *clock.now = clock.now->load() + DeviceList::dialogScanPeriod + 0.5;
    ASSERT_TRUE(waitFor([&] { return list.getRemotes().size() == 2; }));
    const std::string stillWaiting = "REMOTE PRO WAITING FOR PORT - STILL WAITING time:";
    for (int scan = 1; scan <= 2; ++scan) {
        const size_t before = d.log->count(stillWaiting);
        *clock.now = clock.now->load() + DeviceList::dialogScanPeriod + 0.5;
        ASSERT_TRUE(waitFor([&] { return d.log->count(stillWaiting) > before; }));
    }
    EXPECT_EQ(reportCount(), 0u);
    EXPECT_EQ(list.getDeviceCount(), 2u);
    waited = 31;
    *clock.now = clock.now->load() + DeviceList::dialogScanPeriod + 0.5;
    ASSERT_TRUE(waitFor([&] { return reportCount() == 1; }));
    {
        std::lock_guard<std::mutex> lock(mutex);
        EXPECT_TRUE(reports.front().second);
        EXPECT_EQ(reports.front().first, utils::updateFailedText("Error, connection lost", ""));
    }
    ASSERT_TRUE(waitFor([&] { return list.getDeviceCount() == 1; }));
    EXPECT_NE(list.getRemotes().front(), remote);
    EXPECT_EQ(std::atomic_load(&list.getRemotes().front()->mPort)->getPortName(), again.string());
    EXPECT_EQ(d.log->count("REMOTE PRO WAITING FOR PORT - TIME IS OVER"), 1u);
    EXPECT_EQ(reportCount(), 1u);
    list.setClosedDialog();
    ::close(holdFirst);
}

// A port whose ids match no row is probed only under the kernel's USB modem name. No device
// can be made to appear under /dev/ttyACM here, so the names are listed without a device: the
// probed one gets as far as opening its port, the other is not even opened.
TEST(Discovery, ProbesAnUnmatchedPortOnlyUnderAUsbModemName)
{
    const std::string modem = "/dev/ttyACM97", other = "/dev/ttyUSB97", ids = "USB VID:PID=1234:5678";
    if (std::filesystem::exists(modem) || std::filesystem::exists(other))
        GTEST_SKIP() << "the machine has a device under one of the test's names";
    Discovery d;
    d.ports.add({modem, "modem", ids});
    d.ports.add({other, "other", ids});
    DeviceList list;
    ASSERT_TRUE(waitFor([&] { return list.getScanCount() >= 1; }));
    const std::string text = list.getLastReport();
    EXPECT_NE(text.find("\t device: " + modem + " " + ids + "\n\t\t - check VID PID\n\t\t - wrong VID PID\n"
                        "\t\t - check device by port name\n\t\t - opening port " + modem +
                        "\n\t\t - can't open port\n\t\t - can't open port \n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\t device: " + other + " " + ids + "\n\t\t - check VID PID\n\t\t - wrong VID PID\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("opening port " + other), std::string::npos) << text;
    EXPECT_EQ(list.getDeviceCount(), 0u);
}

// Scans follow the port count, requests and the periods: 60 s without a dialog, 2 s with one.
TEST(Discovery, ScansOnThePeriodsOfAnInjectedClock)
{
    Discovery d;
    lwtest::ManualClock clock;
    DeviceList list(clock.clock());
    // The machine's own serial ports, if any, are scanned at once: the count changed from none.
    ASSERT_TRUE(clock.waitTurns(3));
    const int base = list.getScanCount();
    auto scans = [&] { return list.getScanCount() - base; };
    *clock.now = 60.0; // strictly more than the period is needed
    ASSERT_TRUE(clock.waitTurns(3));
    EXPECT_EQ(scans(), 0);
    *clock.now = 64.0;
    ASSERT_TRUE(waitFor([&] { return scans() == 1; }));
    list.setOpenedDialog(); // asks for a scan at once
    ASSERT_TRUE(waitFor([&] { return scans() == 2; }));
    *clock.now = 66.0;
    ASSERT_TRUE(clock.waitTurns(3));
    EXPECT_EQ(scans(), 2);
    *clock.now = 66.5;
    ASSERT_TRUE(waitFor([&] { return scans() == 3; }));
    list.setClosedDialog();
    list.setClosedDialog(); // without a matching open: the count stays at none
    *clock.now = 68.0;
    ASSERT_TRUE(clock.waitTurns(3));
    EXPECT_EQ(scans(), 3);
    *clock.now = 126.5;
    ASSERT_TRUE(clock.waitTurns(3));
    EXPECT_EQ(scans(), 3);
    *clock.now = 127.0;
    ASSERT_TRUE(waitFor([&] { return scans() == 4; }));
    list.setOpenedDialog();
    ASSERT_TRUE(waitFor([&] { return scans() == 5; }));
    *clock.now = 129.5;
    ASSERT_TRUE(waitFor([&] { return scans() == 6; }));
    EXPECT_EQ(d.log->count("set closed dialog = turn off update"), 2u);
    // A port appearing changes the count and is scanned at once, whatever the clock says.
    auto sim = d.plug("remote", lwsim::remoteDeviceProgram(), {"--no-pacing", "--slaves", "0"}, lwtest::classicRemoteId);
    ASSERT_TRUE(sim);
    ASSERT_TRUE(waitFor([&] { return list.getDeviceCount() == 1; }));
}

// An unplugged remote leaves the list after notifyDisconnected, whatever its serial thread is
// waiting for, and is released after the list's lock is given back.
TEST(Discovery, UnpluggedRemoteLeavesAndIsReleasedOutsideTheLock)
{
    for (const std::vector<std::string>& wait : {std::vector<std::string>{"--mute", "minfo"},
                                                 std::vector<std::string>{"--delay", "minfo=30000"}}) {
        SCOPED_TRACE(wait.front());
        std::vector<std::string> args = {"--no-pacing", "--slaves", "0"};
        args.insert(args.end(), wait.begin(), wait.end());
        Discovery d;
        auto sim = d.plug("remote", lwsim::remoteDeviceProgram(), args, lwtest::classicRemoteId);
        ASSERT_TRUE(sim);
        DeviceList list;
        std::promise<bool> lockFree;
        list.onDeviceReleased = [&](const std::string&) {
            // Asked from another thread: the monitor thread may not try a lock it holds.
            lockFree.set_value(std::async(std::launch::async, [&] {
                                   if (!list.mMutex.try_lock())
                                       return false;
                                   list.mMutex.unlock();
                                   return true;
                               }).get());
        };
        ASSERT_TRUE(waitFor([&] { return sim->count("minfo") == 1; }));
        ASSERT_EQ(list.getDeviceCount(), 1u);
        d.ports.remove(sim->port());
        sim->process.unplug();
        std::future<bool> released = lockFree.get_future();
        ASSERT_TRUE(waitFor([&] { return released.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
        EXPECT_TRUE(released.get());
        EXPECT_EQ(list.getDeviceCount(), 0u);
        list.updateDevices();
        EXPECT_TRUE(waitFor([&] { return d.log->text().find("\t erase: " + sim->port() + "\n") != std::string::npos; }));
    }
}

// A Kpoi device restarting into its bootloader: its own port vanishes but it stays listed, and
// the bootloader's new port is handed to it rather than recognised.
TEST(Discovery, HandsTheKpoiBootloaderPortToTheWaitingDevice)
{
    for (const std::string& bootLine : {std::string("BOOT01"), std::string("HELLO")}) {
        SCOPED_TRACE(bootLine);
        Discovery d;
        auto kpoi = std::make_unique<PluggedSim>(d.dir.path(), "kpoi");
        const std::string link = (d.dir / "kpoi-port").string();
        ASSERT_TRUE(kpoi->start(lwtest::kpoiSimProgram(), {"--no-pacing", "--link", link, "--extra-ports",
                                                            d.ports.file().string(), "--hwid", lwtest::usbDeviceId,
                                                            "--boot-line", bootLine}));
        DeviceList list;
        ASSERT_TRUE(waitFor([&] { return list.getKpoiDevices().size() == 1; }));
        std::shared_ptr<KpoiDevice> device = list.getKpoiDevices().front();
        ASSERT_TRUE(waitFor([&] { return device->isInitialized(); }));
        list.setOpenedDialog(); // the update's dialog: the bootloader's port replaces the device's
        device->setUpdateFw(":10000000AA\r\n:00000001FF\r\n", "kpoi5.hex", [](FormatedText, bool) {});
        const std::string boot = link + ".boot";
        ASSERT_TRUE(waitFor([&] { return list.getLastReport().find("\t device: " + boot) != std::string::npos; }));
        const std::string text = list.getLastReport();
        EXPECT_NE(text.find("\t\t - update kpoi, find kpoi bootloader string...\n"), std::string::npos);
        EXPECT_EQ(text.find("\t erase: " + link + "\n"), std::string::npos);
        EXPECT_EQ(text.find("send command \"v\""), std::string::npos);
        if (bootLine == "BOOT01")
            EXPECT_NE(text.find("\t\t - yes, this is port for kpoi bootloader\n"), std::string::npos);
        else
            EXPECT_NE(text.find("\t\t - abort kpoi update FW\n"), std::string::npos);
        EXPECT_FALSE(device->isUpdatingFirmware());
    }
}

// The real-time controls follow what is connected: any remote or ZO2 device, and Kpoi devices
// that can play shows (generation 5, or 4 from firmware 0.44).
TEST(Discovery, RealtimeDevicesFollowTheKindAndFirmware)
{
    struct Case {
        std::string program;
        std::vector<std::string> args;
        std::string hardwareId;
        bool realtime;
    };
    const std::vector<Case> cases = {
        {lwtest::kpoiSimProgram(), {"--id", "KPOI4_120_v0.43_A"}, lwtest::usbDeviceId, false},
        {lwtest::kpoiSimProgram(), {"--id", "KPOI4_120_v0.44_A"}, lwtest::usbDeviceId, true},
        {lwtest::kpoiSimProgram(), {"--id", "KPOI3_120_v0.50_A"}, lwtest::usbDeviceId, false},
        {lwtest::kpoiSimProgram(), {"--id", "KPOI5_160_v0.10_A"}, lwtest::usbDeviceId, true},
        {lwtest::zo2SimProgram(), {}, lwtest::usbDeviceId, true},
        {lwsim::remoteDeviceProgram(), {"--slaves", "0"}, lwtest::classicRemoteId, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.empty() ? c.hardwareId : c.args.back());
        Discovery d;
        std::vector<std::string> args = {"--no-pacing"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto sim = d.plug("device", c.program, args, c.hardwareId);
        ASSERT_TRUE(sim);
        showDevicesAvailable = !c.realtime;
        DeviceList list;
        ASSERT_TRUE(waitFor([&] { return list.getDeviceCount() == 1 && list.getScanCount() >= 1; }));
        EXPECT_EQ(showDevicesAvailable.load(), c.realtime);
        // Unplugged: notified, removed, and nothing left to play in real time.
        d.ports.remove(sim->port());
        sim->process.unplug();
        ASSERT_TRUE(waitFor([&] { return list.getDeviceCount() == 0 && list.getScanCount() >= 2; }));
        ASSERT_TRUE(waitFor([&] { return !showDevicesAvailable; }));
    }
}

// A remote restarting into its boot loader: its own port vanishes but it stays listed, and the
// port that answers "GMCTRL" is handed to it instead of becoming a new remote.
TEST(Discovery, HandsTheBootLoaderPortToTheRemoteBeingUpdated)
{
    Discovery d;
    auto remoteSim = d.plug("remote", lwsim::remoteDeviceProgram(), {"--no-pacing", "--slaves", "0"},
                            lwtest::classicRemoteId);
    ASSERT_TRUE(remoteSim);
    DeviceList list;
    ASSERT_TRUE(waitFor([&] { return list.getRemotes().size() == 1; }));
    std::shared_ptr<RemoteDevice> remote = list.getRemotes().front();
    // Where the firmware update stands while the remote restarts.
    remote->remoteUpdater->beginPortWait();
    list.setOpenedDialog();
    d.ports.remove(remoteSim->port());
    remoteSim->process.unplug();
    auto boot = d.plug("boot", lwsim::lineDeviceProgram(), {"--no-pacing", "--answer", "v=GMCTRL boot 1.0\r\n"},
                       lwtest::usbDeviceId);
    ASSERT_TRUE(boot);
    ASSERT_TRUE(waitFor([&] { return list.getLastReport().find("Booting New Remote") != std::string::npos; }));
    EXPECT_TRUE(remote->remoteUpdater->bootMode.load());
    EXPECT_EQ(std::atomic_load(&remote->mPort)->getPortName(), boot->port());
    EXPECT_EQ(list.getDevices().size(), 1u);
    EXPECT_EQ(boot->count("v"), 1u);
    const std::string text = list.getLastReport();
    EXPECT_NE(text.find("\t\t - device is Booting New Remote\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("\t erase: " + remoteSim->port() + "\n"), std::string::npos);
    list.setClosedDialog();
}

// A Kpoi firmware update holds its port for the whole update: the scans go on meanwhile (a
// device plugged in is recognised while it runs), and quitting ends the update at once with
// its failure, reported to the wizard and logged.
TEST(Discovery, ScansGoOnDuringAKpoiUpdateAndQuittingEndsIt)
{
    Discovery d;
    auto kpoi = std::make_unique<PluggedSim>(d.dir.path(), "kpoi");
    const std::string link = (d.dir / "kpoi-port").string();
    ASSERT_TRUE(kpoi->start(lwtest::kpoiSimProgram(), {"--link", link, "--extra-ports", d.ports.file().string(),
                                                        "--hwid", lwtest::usbDeviceId}));
    auto list = std::make_unique<DeviceList>();
    ASSERT_TRUE(waitFor([&] {
        const auto kpois = list->getKpoiDevices();
        return kpois.size() == 1 && kpois.front()->isInitialized();
    }));
    const std::shared_ptr<KpoiDevice> device = list->getKpoiDevices().front();
    list->setOpenedDialog();
    // Far more lines than the test lets it send.
    std::string firmware;
    for (int line = 0; line < 50000; ++line)
        firmware += ":10000000AA\r\n";
    std::mutex mutex;
    std::vector<std::pair<FormatedText, bool>> reports;
    auto reportCount = [&] {
        std::lock_guard<std::mutex> lock(mutex);
        return reports.size();
    };
    device->setUpdateFw(firmware, "kpoi5.hex", [&](FormatedText text, bool failed) {
        std::lock_guard<std::mutex> lock(mutex);
        reports.emplace_back(std::move(text), failed);
    });
    ASSERT_TRUE(waitFor([&] { return device->firmwareProgress.load() >= 1; }));
    // Another Kpoi, listed beside the first one's boot loader.
    auto second = std::make_unique<PluggedSim>(d.dir.path(), "second");
    ASSERT_TRUE(second->start(lwtest::kpoiSimProgram(), {"--no-pacing", "--link", (d.dir / "second-port").string(),
                                                          "--extra-ports", d.ports.file().string(), "--hwid",
                                                          lwtest::usbDeviceId}));
    ASSERT_TRUE(waitFor([&] { return list->getKpoiDevices().size() == 2 || reportCount() != 0; }));
    EXPECT_EQ(list->getKpoiDevices().size(), 2u);
    ASSERT_EQ(reportCount(), 0u) << "the update ended before the scan found the device";

    // Stopping returns with the update cut short: what it sent is far from the whole file.
    list->stop();
    const int progressAtStop = device->firmwareProgress.load();
    EXPECT_LT(progressAtStop, 100);
    ASSERT_TRUE(waitFor([&] { return reportCount() == 1; }));
    {
        std::lock_guard<std::mutex> lock(mutex);
        EXPECT_TRUE(reports.front().second);
        EXPECT_EQ(reports.front().first, utils::updateFailedText("Error, device is disconnected", ""));
    }
    EXPECT_TRUE(d.log->contains("Kpoi firmware update failed: Error, device is disconnected"));
    EXPECT_LT(device->firmwareProgress.load(), 100);
}
