/*
 * Keeps what is known about one slave of a radio remote: identity, link quality, battery, banks,
 * memory and firmware. The load methods queue a text command for the slave, and the matching
 * handle method later parses the reply into mMainVariables and the status fields. Those fields are
 * guarded by infoMutex, which belongs to the remote's firmware object and is recursive, so locked
 * methods can call each other. Loading goes in steps: list values give the uid and range, ginfo
 * the hardware and model, and the bank request waits for range and model. Erase and upload ends
 * note a bank to check, and the next good bank list settles the outcome. The display polls
 * hasDisplayChanged.
 */
#include "comm/SlaveDevice.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "comm/AbstractSerial.h"
#include "comm/DeviceText.h"
#include "comm/FirmwareConfig.h"
#include "comm/RemoteFactorySettings.h"
#include "comm/ZoFirmware.h"
#include "core/StatusMessages.h"
#include "core/TextUtils.h"
#include "platform/App.h"
#include "platform/Log.h"

namespace gm {

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// Text that holds no number counts as 0. The cast keeps the low 32 bits where unsigned long is
// wider, so 4294967297 becomes 1 there.
unsigned decimal(const std::string& text)
{
    return uint32_t(utils::safeStoul(text, 0, nullptr, 10));
}

// The empty test comes first because an unknown model code is an empty string; it belongs to no
// family.
bool startsWithAny(const std::string& text, const char* letters)
{
    return !text.empty() && std::string(letters).find(text[0]) != std::string::npos;
}

// Model codes whose memory answers come with the "DCR" prefix and whose memory commands are
// ",fsim" and ",fsi".
bool isZo1Family(const std::string& model)
{
    return startsWithAny(model, "LPVX") || model == "L070";
}

// Finds the eight-digit firmware date in a DT value. "20210416123000" (14 characters) gives
// 20210416, as does the same text with a final 'd' or 'v'; other values of 15 or more characters
// are read from behind their first '_'. When no form fits, text stays as the caller passed it, and
// an empty text returns -1.
int firmwareFromDt(const std::string& dt, std::string& text)
{
    if (dt.size() == 14) {
        text = dt.substr(0, 8);
    } else if (dt.size() == 15 && (dt.back() == 'd' || dt.back() == 'v')) {
        text = dt.substr(0, 8);
    } else if (dt.size() >= 15) {
        const size_t bar = dt.find('_');
        if (bar != std::string::npos)
            text = dt.substr(bar + 1, 8);
    }
    return text.empty() ? -1 : utils::safeStoi(text, -1);
}

} // namespace

// In group mode the line fills all list values at once. Otherwise only the uid is taken from it,
// and the rest comes with the reply to "glist".
SlaveDevice::SlaveDevice(RemoteCmdLine& line, std::shared_ptr<FirmwareConfig> firmwareConfig,
                         std::shared_ptr<RemoteCmdQueue> queue)
    : callbackAfterErasing([this](RemoteCmdList reply, int bank) { afterErasing(std::move(reply), bank); }),
      callbackProgress([this](int progress) { mProgress = progress; }),
      callbackInitUpload([this] {
          mBusy = false;
          mMessage = {};
          mProgress = 0;
      }),
      callbackLegacyEndUpload([this](RemoteCmdList reply, int bank, std::string name) {
          legacyEndUpload(std::move(reply), bank, std::move(name));
      }),
      mZoFirmware(queue->mFirmware), mMainVariables(std::make_shared<ZoMainVariables>()), mQueue(queue),
      mFirmwareConfig(std::move(firmwareConfig))
{
    // The empty command target is a placeholder: no weak pointer to this object exists while its
    // constructor runs, so make() sets the real one afterwards.
    mFactorySettings = RemoteFactorySettings::make(mQueue, mMainVariables, [] { return std::string(); });
    mShownHardware = mHardware;
    loadListValues(line, !groupMode());
}

std::shared_ptr<SlaveDevice> SlaveDevice::make(RemoteCmdLine& line, std::shared_ptr<FirmwareConfig> firmwareConfig,
                                               std::shared_ptr<RemoteCmdQueue> queue)
{
    auto slave = std::make_shared<SlaveDevice>(line, std::move(firmwareConfig), std::move(queue));
    // The slave owns its factory settings, so a shared pointer held in their callback would form a
    // cycle and neither would ever be freed. After the slave is gone the callback gives an empty
    // target.
    std::weak_ptr<SlaveDevice> weak = slave;
    slave->mFactorySettings->callbackCommandTarget = [weak] {
        auto self = weak.lock();
        return self ? self->getCommandTarget() : std::string();
    };
    return slave;
}

// The sixth character carries the range mark: "abcde+" is in range, while "abcdex" or a text of
// another length is not. markOutOfRange relies on the same position.
bool SlaveDevice::isInRangeStatus(const std::string& status)
{
    return status.size() == 6 && status[5] == '+';
}

bool SlaveDevice::isZoKpoiModel(const std::string& model)
{
    return model == "V010" || model == "V020" || model == "V030" || model == "V040";
}

bool SlaveDevice::isZoKpoi5Model(const std::string& model)
{
    return model == "V110" || model == "V120" || model == "V130" || model == "V140";
}

// A uid is pasted unquoted into command lines such as "gname <uid>,<name>", where a space or comma
// would shift the fields. Only 1 to 32 ASCII letters and digits pass, so an empty uid fails too.
bool SlaveDevice::isSafeUid(const std::string& uid)
{
    if (uid.empty() || uid.size() > 32)
        return false;
    for (char c : uid)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
            return false;
    return true;
}

bool SlaveDevice::groupMode() const
{
    return mZoFirmware->isGroupMode();
}

// This is the date of the remote, which decides the command set and the reply forms. The slave's
// own date is in mMainVariables->firmwareVersion, and the two can differ.
int SlaveDevice::remoteDate() const
{
    return mZoFirmware->firmwareDate.load();
}

// Wraps a reply handler for the queue, where a command may wait longer than the slave lives. The
// weak pointer neither prolongs that life nor lets a late reply reach a dead object: such a reply
// is dropped. While a handler runs, the locked pointer keeps the slave alive.
std::function<void(RemoteCmdList)> SlaveDevice::weakly(void (SlaveDevice::*handler)(RemoteCmdList))
{
    std::weak_ptr<SlaveDevice> weak = weak_from_this();
    SlaveDevice* self = this;
    // A slave made outside make() (no shared owner) is reached directly.
    if (weak.expired())
        return [self, handler](RemoteCmdList reply) { (self->*handler)(std::move(reply)); };
    return [weak, handler](RemoteCmdList reply) {
        if (auto locked = weak.lock())
            ((*locked).*handler)(std::move(reply));
    };
}

// Reads one list line into the slave. A line with another role or a bad uid changes nothing, so
// the earlier values stay.
void SlaveDevice::loadListValues(RemoteCmdLine& line, bool uidOnly)
{
    Lock lock(mZoFirmware->infoMutex);
    const std::string role = line.getValue("R");
    if (uidOnly) {
        if (role == "s" && isSafeUid(line.getValue("DA")))
            mUid = line.getValue("DA");
        return;
    }
    if (role != "slave" && role != "s")
        return;
    if (!isSafeUid(line.getValue("DA"))) {
        LW_LOG_W("Slave line dropped, bad uid: " << utils::escapeControlChars(line.mLine));
        return;
    }
    mUid = line.getValue("DA");
    const bool group = groupMode();
    const int date = remoteDate();
    if (group)
        mIndex = int(decimal(line.getValue("LA")));
    // -1 marks a link value as unknown, and the signal methods then report no signal.
    mRssM2S = line.getIntValue("RSSm2s", -1);
    mRssS2M = line.getIntValue("RSSs2m", -1);
    // The remote's date decides which battery value is read. VCC counts in 1/65536 steps, so
    // 262144 is 4.0; BAT is already a percentage. getBatteryLevel tests the same date, so both
    // must change together.
    if (date < ZoFirmware::dateListValues)
        mVoltage = float(decimal(line.getValue("VCC"))) / 65536.0f;
    else
        mBatteryPercent = float(decimal(line.getValue("BAT")));
    // The value counts in quarter steps: 100 becomes 25.0.
    mTemperature = float(decimal(line.getValue("Temp"))) * 0.25f;
    setStatusEased(line.getValue("FL"));
    if (group)
        mNmis = int(decimal(line.getValue("NMIS")));
    mRefresh = true;
}

// Damps short dropouts. A good status applies at once and clears the counter, while three bad
// readings in a row are only counted and the fourth replaces the status. A single missed reply
// therefore does not make the slave flicker out of range.
void SlaveDevice::setStatusEased(const std::string& status)
{
    Lock lock(mZoFirmware->infoMutex);
    if (isInRangeStatus(status)) {
        mEverInRange = true;
        mStatus = status;
        mStatusCounter = 0;
    } else if (mStatusCounter > 2) {
        mStatus = status;
        mStatusCounter = 0;
    } else {
        ++mStatusCounter;
    }
}

bool SlaveDevice::isInRange()
{
    Lock lock(mZoFirmware->infoMutex);
    const bool inRange = isInRangeStatus(mStatus);
    if (inRange)
        mEverInRange = true;
    return inRange;
}

// Takes effect at once, without the easing of setStatusEased. A status that is not six characters
// long already counts as out of range and is left alone.
void SlaveDevice::markOutOfRange()
{
    Lock lock(mZoFirmware->infoMutex);
    if (mStatus.size() == 6)
        mStatus[5] = 'x';
    mRefresh = true;
}

// Adds the two link values, where a larger sum means a weaker signal: 50 + 61 = 111 gives 4 bars,
// 60 + 60 = 120 gives 3, and 160 or more still gives 1. Zero bars means out of range or a value
// not known.
int SlaveDevice::getSignalBars()
{
    // The link values are written by the serial thread's list handler.
    Lock lock(mZoFirmware->infoMutex);
    if (!isInRange() || mRssM2S == -1 || mRssS2M == -1)
        return 0;
    // The remote's numbers may be anything an int holds; their sum must not overflow.
    const int64_t sum = int64_t(mRssM2S) + mRssS2M;
    if (sum < 112)
        return 4;
    if (sum < 136)
        return 3;
    if (sum < 160)
        return 2;
    return 1;
}

std::string SlaveDevice::getSignalText()
{
    Lock lock(mZoFirmware->infoMutex);
    if (isInRange() && mRssM2S != -1 && mRssS2M != -1)
        return "Signal: -" + std::to_string(mRssM2S) + " (-" + std::to_string(mRssS2M) + ") dBm";
    return "Signal: Not in range";
}

// The result is a fraction with 1 as full. With 3.7 measured between a minimum of 3.0 and a
// maximum of 4.0 it is 0.7; a percentage of 55 gives 0.55.
float SlaveDevice::getBatteryLevel()
{
    Lock lock(mZoFirmware->infoMutex);
    if (remoteDate() < ZoFirmware::dateListValues) {
        const float v = mVoltage;
        const float vmax = mFactorySettings->getVmax(false);
        // Written as negated comparisons so that a NaN also ends here, as do a voltage or maximum
        // that is zero or not known.
        if (!(v > 0) || !(vmax > 0))
            return 0;
        const float vmin = mFactorySettings->getVmin(false);
        return std::min(1.0f, (v - vmin) / (vmax - vmin));
    }
    if (!(mBatteryPercent > 0))
        return 0;
    return mBatteryPercent / 100.0f;
}

// The address placed in each slave command: in group mode a mask made from the slave's list index,
// otherwise its uid. It is built anew for every command, so a change of mode or uid applies to the
// next one.
std::string SlaveDevice::getCommandTarget()
{
    if (groupMode())
        return utils::maskFromBits(mIndex);
    Lock lock(mZoFirmware->infoMutex);
    return mUid;
}

void SlaveDevice::loadName()
{
    mQueue->addUniqueWithCallback("gname " + getCommandTarget(), weakly(&SlaveDevice::handleName), 1);
}

void SlaveDevice::handleName(RemoteCmdList reply)
{
    Lock lock(mZoFirmware->infoMutex);
    if (reply.mOk) {
        mMainVariables->name = utils::replaceNonAscii(deviceText::name(reply.getLine("UDN").getValue("NM")), '?');
        mRefresh = true;
    }
    // For remotes dated in this span and outside group mode, the name query also serves as a range
    // probe. One failed reply is a single bad reading to the easing, not an immediate loss.
    const int date = remoteDate();
    if (date >= 20210416 && date <= 20210802 && !groupMode())
        setStatusEased(reply.mOk ? kStatusInRange : kStatusOutOfRange);
}

void SlaveDevice::loadProductId()
{
    mQueue->addUniqueWithCallback("gid " + getCommandTarget(), weakly(&SlaveDevice::handleProductId), 1);
}

// Callers hold infoMutex. A code beginning with 'V' sets mIsZoKpoi, and no other code clears it
// here.
void SlaveDevice::setModelCode(const std::string& model)
{
    mMainVariables->productId = model;
    if (!model.empty() && model[0] == 'V')
        mIsZoKpoi = true;
}

void SlaveDevice::handleProductId(RemoteCmdList reply)
{
    Lock lock(mZoFirmware->infoMutex);
    // A reply without a model code leaves the known one in place, since loadBanks and the choice
    // of memory commands depend on it.
    const std::string model = reply.getLine("SID").getValue("P");
    if (!model.empty())
        setModelCode(model);
}

// Does nothing once a list has been read; a failed reply clears mBanksLoaded, so a later call asks
// again. The model code must be known first because parseBanks chooses the line form by it.
void SlaveDevice::loadBanks()
{
    if (!isInRange() || mBanksLoaded || getModelCode().empty())
        return;
    const std::string target = getCommandTarget();
    if (remoteDate() < ZoFirmware::dateNewCommands)
        mQueue->addUniqueWithCallback("slist " + target, weakly(&SlaveDevice::handleOlderBanks), 1);
    else
        mQueue->addUniqueWithCallback("dcmd " + target + ",sd", weakly(&SlaveDevice::handleBanks), 1);
}

void SlaveDevice::handleBanks(RemoteCmdList reply)
{
    parseBanks(reply, BankList::current);
}

void SlaveDevice::handleOlderBanks(RemoteCmdList reply)
{
    parseBanks(reply, BankList::older);
}

// Goes by the slave's date, not the remote's. A version that is not known (-1) counts as older
// too.
bool SlaveDevice::hasOlderFirmware()
{
    Lock lock(mZoFirmware->infoMutex);
    return mMainVariables->firmwareVersion < ZoFirmware::dateNewCommands;
}

// The total is asked for only while it is -1, and ahead of the free memory, because
// handleFreeMemory needs both numbers to work out the rest. An unreadable total is stored as -1
// again, so the next call repeats the question.
void SlaveDevice::loadMemory()
{
    const std::string model = getModelCode();
    const bool zo1 = isZo1Family(model);
    const std::string target = getCommandTarget();
    bool totalKnown;
    {
        Lock lock(mZoFirmware->infoMutex);
        totalKnown = mMainVariables->memoryTotal != -1;
    }
    if (!totalKnown)
        mQueue->addUniqueWithCallback("dcmd " + target + (zo1 ? ",fsim" : ",fsem"),
                                      weakly(&SlaveDevice::handleTotalMemory), 1);
    mQueue->addUniqueWithCallback("dcmd " + target + (zo1 ? ",fsi" : ",fse"), weakly(&SlaveDevice::handleFreeMemory),
                                  1);
}

void SlaveDevice::handleTotalMemory(RemoteCmdList reply)
{
    Lock lock(mZoFirmware->infoMutex);
    mMainVariables->memoryTotal = utils::safeStoi(reply.getLine("DCR").mRest, -1);
}

void SlaveDevice::handleFreeMemory(RemoteCmdList reply)
{
    Lock lock(mZoFirmware->infoMutex);
    mMainVariables->memoryFree = utils::safeStoi(reply.getLine("DCR").mRest, -1);
    updateOtherMemory();
}

// Works out the memory used by neither free space nor shows: a total of 1000 with 300 free and
// banks of 200 and 400 leaves 100. Callers hold infoMutex.
void SlaveDevice::updateOtherMemory()
{
    ZoMainVariables& v = *mMainVariables;
    if (v.memoryTotal < 0 || v.memoryFree < 0)
        return;
    // The device's numbers may be anything an int holds: the sum and the difference are taken
    // wide and the result kept in range.
    int64_t used = 0;
    // Cleared banks have size -1, so counting only named ones keeps them from distorting the sum.
    for (const ZoBank& bank : v.banks)
        if (!bank.name.empty())
            used += bank.size;
    const int64_t other = int64_t(v.memoryTotal) - v.memoryFree - used;
    v.memoryOther = int(std::clamp<int64_t>(other, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// A known hardware text marks ginfo as already answered, so repeated calls from the list handler
// send nothing more.
void SlaveDevice::loadGinfo()
{
    if (!isInRange() || !getHardware().empty())
        return;
    mQueue->addUniqueWithCallback("ginfo " + getCommandTarget(), weakly(&SlaveDevice::handleGinfo), 1);
}

void SlaveDevice::handleGinfo(RemoteCmdList reply)
{
    if (!reply.mOk)
        return;
    bool banks = false;
    {
        Lock lock(mZoFirmware->infoMutex);
        const RemoteCmdLine info = reply.getLine("INF");
        mHardware = info.getValue("HW");
        std::string text;
        // The returned number is not used: only a date that was found replaces firmwareText, and
        // the version is then derived from that text. A DT value of unknown form so keeps the
        // earlier version.
        firmwareFromDt(info.getValue("DT"), text);
        if (!text.empty())
            mMainVariables->firmwareText = text;
        if (!mMainVariables->firmwareText.empty())
            mMainVariables->firmwareVersion = utils::safeStoi(mMainVariables->firmwareText, -1);
        // Replies under newer remotes also bring name, model and user string, which saves separate
        // queries. With the model now known, the banks can be requested.
        if (remoteDate() >= ZoFirmware::dateListValues) {
            mMainVariables->name = utils::replaceNonAscii(deviceText::name(info.getValue("UN")), '?');
            const std::string model = info.getValue("PD");
            if (!model.empty())
                setModelCode(model);
            mFactorySettings->setLoadedParam("ustr", info.getValue("NM"));
            if (!mMainVariables->productId.empty() && mMainVariables->productId[0] == 'F')
                mFactorySettings->setLoadedParam("buf-sz", info.getValue("SZ"));
            banks = true;
        }
        mRefresh = true;
    }
    // Asked for after the lock is released, so that the queue is not entered with infoMutex held.
    if (banks)
        loadBanks();
}

void SlaveDevice::broadcastLoadListValues()
{
    mQueue->addUniqueWithCallback("glist " + getCommandTarget(), weakly(&SlaveDevice::handleListValues), 1);
}

void SlaveDevice::handleListValues(RemoteCmdList reply)
{
    if (reply.mOk) {
        RemoteCmdLine line = reply.getLine("GRP");
        loadListValues(line, false);
        // Comes after loadListValues, because an answer proves the slave reachable whatever its FL
        // value says, and before loadGinfo, which sends nothing for a slave out of range.
        setStatusEased(kStatusInRange);
        loadGinfo();
    } else {
        setStatusEased(kStatusOutOfRange);
    }
    Lock lock(mZoFirmware->infoMutex);
    mRefresh = true;
}

// Replaces the whole bank list from one reply, then settles a waiting erase or upload check
// against it. The older form is read by its "I" and "N" fields, the current one line by line
// through parseBankLine.
void SlaveDevice::parseBanks(RemoteCmdList& reply, BankList form)
{
    Lock lock(mZoFirmware->infoMutex);
    ZoMainVariables& v = *mMainVariables;
    LW_LOG_I("Slave device: " << AbstractSerial::excerpt(v.name) << "- load banks");
    // A failed reply keeps the old banks and any waiting check, so the next good list can still
    // decide it.
    if (!reply.mOk) {
        mBanksLoaded = false;
        LW_LOG_I("cmd error " << AbstractSerial::excerpt(reply.mError));
        return;
    }
    LW_LOG_I("cmd list is ok");
    // Banks are emptied first because a bank may be absent from the reply, and a name left from
    // before would look like a stored show.
    for (ZoBank& bank : v.banks) {
        bank.name.clear();
        bank.key.clear();
        bank.size = -1;
    }
    if (form == BankList::older) {
        for (const RemoteCmdLine& line : reply.mLines) {
            const unsigned index = decimal(line.getValue("I"));
            if (index > 3)
                continue;
            // The name comes in quotes, which are cut off: "Show" with its quotes has 6
            // characters, and the 4 from position 1 remain. Fewer than 2 characters cannot hold
            // both quotes and give an empty name.
            const std::string quoted = line.getValue("N");
            v.banks[index].name =
                quoted.size() < 2 ? std::string() : deviceText::bankName(quoted.substr(1, quoted.size() - 2));
            v.banks[index].key.clear();
        }
    } else if (isZo1Family(v.productId) || remoteDate() >= ZoFirmware::dateListValues) {
        for (const RemoteCmdLine& line : reply.getLines("DCR"))
            parseBankLine(line.mRest);
    } else {
        int count = 0;
        for (const RemoteCmdLine& line : reply.mLines) {
            // Here lines may come with or without the prefix, so four characters are dropped when
            // it is found: "DCR>M:1000 300" becomes "M:1000 300".
            std::string text = line.mLine;
            if (text.find("DCR>") != std::string::npos)
                text = text.size() > 4 ? text.substr(4) : std::string();
            LW_LOG_I("LINE " << count++ << ":" << AbstractSerial::excerpt(line.mLine));
            parseBankLine(text);
        }
    }
    mBanksLoaded = true;
    // A name still listed in the erased bank means that the erase did not take. The check is used
    // up by this list, so later uploads to the bank are not mistaken for a failed erase.
    if (mEraseCheckBank >= 0 && mEraseCheckBank <= 3 && !v.banks[size_t(mEraseCheckBank)].name.empty())
        mMessage = {"Bank " + std::to_string(mEraseCheckBank + 1) + " not erased", false};
    mEraseCheckBank = -1;
    if (mUploadCheckBank >= 0 && mUploadCheckBank <= 3) {
        // A bank that still lists an older show did not take the upload either.
        const bool stored = v.banks[size_t(mUploadCheckBank)].name == mUploadCheckName;
        if (!stored)
            mMessage = {mUploadFailText, false};
        // A stored text is set when the upload ended without a known outcome, and only then is a
        // status message posted from here.
        if (!mUploadStoredText.empty()) {
            // The upload's end said the outcome was not known: now it is.
            if (stored)
                mMessage = {};
            postStatusMessage(stored ? mUploadStoredText : mUploadFailText, false);
        }
        mUploadCheckBank = -1;
        mUploadCheckName.clear();
        mUploadFailText.clear();
        mUploadStoredText.clear();
    }
}

// Upload checks compare names for equality, so a name must be converted in the same way on both
// sides or a stored show would be reported as missing.
std::string SlaveDevice::listedBankName(const std::string& name)
{
    return utils::replaceNonAscii(deviceText::bankName(name), '?');
}

// Reads a memory line or a bank line; callers hold infoMutex. "2: ab12 4096 3 [Show]" splits into
// "2", the fields ab12, 4096 and 3, and the name, and fills banks[1]. A line with another number
// of pieces is skipped, so its bank stays empty as parseBanks left it.
void SlaveDevice::parseBankLine(const std::string& text)
{
    ZoMainVariables& v = *mMainVariables;
    const std::vector<std::string> pieces = utils::split(text, ":");
    if (pieces.empty())
        return;
    if (pieces[0][0] == 'M') {
        LW_LOG_I("Loading memory!");
        if (pieces.size() != 2)
            return;
        const std::vector<std::string> numbers = utils::split(pieces[1], " ");
        if (numbers.size() != 2)
            return;
        LW_LOG_I("MEMORY " << numbers[0] << "  " << numbers[1]);
        // The total comes first, then the free memory.
        v.memoryTotal = utils::safeStoi(numbers[0], 0);
        v.memoryFree = utils::safeStoi(numbers[1], 0);
        updateOtherMemory();
        return;
    }
    const char digit = pieces[0][0];
    if (digit < '1' || digit > '4' || pieces.size() != 2)
        return;
    const std::vector<std::string> parts = utils::split(pieces[1], "[]");
    if (parts.size() != 2)
        return;
    const std::vector<std::string> fields = utils::split(parts[0], " ");
    if (fields.size() != 3)
        return;
    ZoBank& bank = v.banks[size_t(digit - '1')];
    bank.name = listedBankName(parts[1]);
    bank.key = fields[0];
    bank.size = utils::safeStoi(fields[1], 0);
    bank.second = utils::safeStoi(fields[2], 0);
}

// The bank to check and the cleared message must be in place before parseBanks, which may set the
// "not erased" message.
void SlaveDevice::afterErasing(RemoteCmdList reply, int bank)
{
    {
        Lock lock(mZoFirmware->infoMutex);
        mBusy = false;
        mEraseCheckBank = bank;
        mMessage = {};
    }
    // The erase ends with the list of the slave's own firmware (RemoteUploader::eraseBank).
    parseBanks(reply, hasOlderFirmware() ? BankList::older : BankList::current);
    if (remoteDate() >= ZoFirmware::dateNewCommands)
        loadMemory();
}

// Ends an older-form upload with the bank list as proof. The check is noted before parseBanks so
// that a missing or different name there sets the failure message; success is posted below. Banks
// count from 0 here and from 1 in messages.
void SlaveDevice::legacyEndUpload(RemoteCmdList reply, int bank, std::string name)
{
    {
        Lock lock(mZoFirmware->infoMutex);
        mUploadFailText = "Sequence \"" + name + "\" not uploaded to bank: " + std::to_string(bank + 1);
        mUploadCheckBank = bank;
        mUploadCheckName = name;
    }
    parseBanks(reply, BankList::older);
    bool stored = false;
    double started = 0.0;
    {
        Lock lock(mZoFirmware->infoMutex);
        stored = bank >= 0 && bank <= 3 && !name.empty() && mMainVariables->banks[size_t(bank)].name == name;
        started = mUploadStartedAt;
        mBusy = false;
        mUploading = false;
        mProgress = -1;
    }
    // The slave lists the show under the name sent: it arrived, and is reported as a container
    // upload's is.
    if (stored) {
        // Rounded to hundredths: 12.3456 seconds are shown as 12.35.
        const double seconds = std::round((platform::App::getElapsedSeconds() - started) * 100.0) / 100.0;
        postStatusMessage("Upload finished " + utils::toString(seconds) + " sec", false);
    }
}

std::string SlaveDevice::getName()
{
    Lock lock(mZoFirmware->infoMutex);
    if (!mMainVariables->name.empty())
        return mMainVariables->name;
    const std::string user = mFactorySettings->getUserString(false);
    if (!user.empty())
        return user;
    if (!mHardware.empty())
        return mHardware;
    return "N/A";
}

void SlaveDevice::setPendingName(const std::string& name)
{
    Lock lock(mZoFirmware->infoMutex);
    mPendingName = name;
    mRenamePending = true;
}

// Takes the pending name and clears the flag under the lock, then queues the rename followed by a
// name query, so the name shown is the one the slave reports back.
void SlaveDevice::applyPendingName()
{
    std::string name;
    {
        Lock lock(mZoFirmware->infoMutex);
        name = mPendingName;
        mPendingName.clear();
        mRenamePending = false;
    }
    RemoteCmd rename("gname " + getCommandTarget() + "," + name);
    rename.mPauseAfterReply = 100;
    rename.mKeepOnClear = true;
    mQueue->add(rename);
    loadName();
}

// Reports each change once, as it updates the shown copies while comparing. A second caller would
// miss changes the first has taken. No test returns early, so one call catches up with everything.
bool SlaveDevice::hasDisplayChanged()
{
    Lock lock(mZoFirmware->infoMutex);
    bool changed = false;
    if (mStatus != mShownStatus) {
        mShownStatus = mStatus;
        changed = true;
    }
    if (mHardware != mShownHardware) {
        mShownHardware = mHardware;
        changed = true;
    }
    if (mRefresh) {
        mRefresh = false;
        changed = true;
    }
    if (mProgress != mShownProgress) {
        mShownProgress = mProgress;
        changed = true;
    }
    return changed;
}

bool SlaveDevice::needsFirmwareUpdate()
{
    if (remoteDate() < ZoFirmware::dateNewCommands || !mFirmwareConfig)
        return false;
    std::string model;
    int version;
    {
        Lock lock(mZoFirmware->infoMutex);
        model = mMainVariables->productId;
        version = mMainVariables->firmwareVersion;
    }
    // A version that is zero or unreadable cannot be compared, so no update is offered for it.
    if (version <= 0)
        return false;
    const FirmwareConfig& f = *mFirmwareConfig;
    const std::pair<bool, int> tests[] = {
        {model == "L070", f.zo1CubeFirmware},     {model == "X060", f.zo1LightFirmware},
        {startsWithAny(model, "LPX"), f.zo1firmware}, {startsWithAny(model, "F"), f.zo2firmware},
        {isZoKpoiModel(model), f.zoKpoiFirmware},  {isZoKpoi5Model(model), f.zoKpoi5Firmware}};
    // Only a strictly newer version counts: 20210301 against an installed 20210101 gives true,
    // equal dates give false.
    for (const auto& test : tests)
        if (test.first && test.second > version)
            return true;
    return false;
}

// Returns a copy, so callers can read it without the lock, and changes to it do not reach the
// slave.
ZoMainVariables SlaveDevice::getMainVariables()
{
    Lock lock(mZoFirmware->infoMutex);
    return *mMainVariables;
}

std::string SlaveDevice::getUid()
{
    Lock lock(mZoFirmware->infoMutex);
    return mUid;
}

std::string SlaveDevice::getStatus()
{
    Lock lock(mZoFirmware->infoMutex);
    return mStatus;
}

std::string SlaveDevice::getHardware()
{
    Lock lock(mZoFirmware->infoMutex);
    return mHardware;
}

std::string SlaveDevice::getModelCode()
{
    Lock lock(mZoFirmware->infoMutex);
    return mMainVariables->productId;
}

bool SlaveDevice::isRenamePending()
{
    Lock lock(mZoFirmware->infoMutex);
    return mRenamePending;
}

} // namespace gm
