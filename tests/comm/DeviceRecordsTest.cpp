/*
 * Checks small records about a serial device with no port or simulator behind them: the tests set
 * fields directly or through setters and compare what the records derive from them. Firmware dates
 * are plain yyyymmdd integers that choose between older and newer commands, and a show's size is
 * weighed against the free memory plus the bank it would replace. Unset fields have a meaning of
 * their own, so several cases pin down the defaults.
 */
#include <gtest/gtest.h>

#include "comm/SerialDevice.h"
#include "comm/ZoFirmware.h"
#include "comm/ZoMainVariables.h"
#include "platform/LogCaptureSink.h"

using namespace gm;

// Two borders decide the columns: 20180814 flips the first three flags and 20210803 the last two.
// 20210802 lies between them, so it has memory queries but still the per-slave configuration.
TEST(ZoFirmware, DateGatesSplitAtTheProtocolDates) {
    struct Case {
        int date;
        bool stopBeforePing, olderShow, memoryQueries, perSlave, listValues;
    } cases[] = {
        {-1, true, true, false, true, false},        // not read yet: below every gate
        {0, true, true, false, true, false},         // not a number
        {20180813, true, true, false, true, false},  // the last day of the older commands
        {20180814, false, false, true, true, false}, // the first of the newer ones
        {20210802, false, false, true, true, false},
        {20210803, false, false, true, false, true},
        {20991231, false, false, true, false, true},
    };
    for (const Case& c : cases) {
        ZoFirmware firmware(1);
        firmware.firmwareDate = c.date;
        EXPECT_EQ(firmware.sendsStopBeforePing(), c.stopBeforePing) << c.date;
        EXPECT_EQ(firmware.usesOlderShowCommands(), c.olderShow) << c.date;
        EXPECT_EQ(firmware.hasMemoryQueries(), c.memoryQueries) << c.date;
        EXPECT_EQ(firmware.usesPerSlaveConfiguration(), c.perSlave) << c.date;
        EXPECT_EQ(firmware.usesListValues(), c.listValues) << c.date;
    }
}

// The mode is compared as a whole text, case and blanks included, and setMode keeps a text that is
// no group mode as it came.
TEST(ZoFirmware, GroupModeIsExactlyG) {
    struct Case {
        const char* mode;
        bool group;
    } cases[] = {{"G", true}, {"g", false}, {"G ", false}, {"", false}, {"GG", false}, {"M", false}};
    ZoFirmware firmware(0);
    for (const Case& c : cases) {
        firmware.setMode(c.mode);
        EXPECT_EQ(firmware.isGroupMode(), c.group) << "'" << c.mode << "'";
        EXPECT_EQ(firmware.getMode(), c.mode);
    }
}

TEST(ZoFirmware, KindAndSecondChipDateFromTheRemotesTexts) {
    // With both brdl and VUZ in the text, brdl wins; with neither, the earlier kind stays, so an
    // empty answer does not reset it.
    struct KindCase {
        int before;
        const char* hardwareId;
        int after;
    } kinds[] = {{0, "HW:brdl-2", 2}, {0, "HW:VUZ-1", 1}, {1, "VUZ-brdl-", 2}, {2, "HW:GMM-3", 2}, {1, "", 1}};
    for (const KindCase& c : kinds) {
        ZoFirmware firmware(c.before);
        firmware.setKindFromHardwareId(c.hardwareId);
        EXPECT_EQ(firmware.kind, c.after) << c.hardwareId;
    }

    struct DateCase {
        const char* text;
        int date;
    } dates[] = {
        {"05/03/2024 12:00:01", 20240305}, // day/month/year, the time ignored
        {"  5/3/2024", 202435},            // pieces are joined as they are
        {"05/03", -1},                     // two pieces: unchanged
        {"05/03/2024/1", -1},              // four pieces: unchanged
        {"aa/bb/cc", 0},                   // three pieces, no number
        {"", -1},
    };
    // A fresh record per case makes -1 mean unchanged. The pieces are joined in reverse without
    // padding: 5/3/2024 gives 2024, 3 and 5, hence 202435.
    for (const DateCase& c : dates) {
        ZoFirmware firmware(2);
        firmware.setSecondChipDate(c.text);
        EXPECT_EQ(firmware.secondChipDate, c.date) << c.text;
    }
}

TEST(ZoMainVariables, SpaceCheckCountsTheReplacedBank) {
    ZoMainVariables memory;
    memory.memoryTotal = 4000;
    memory.memoryFree = 1000;
    // Replacing bank 2 frees its 500 bytes: 1000 + 500 = 1500, so 1500 fits and 1501 does not.
    // Bank -1 replaces nothing.
    memory.banks[2] = {"show", "b3", 500};
    memory.banks[1] = {"", "b2", 700}; // no name: no show to replace
    struct Case {
        int size, bank;
        bool fits;
    } cases[] = {
        {1400, 2, true}, {1400, -1, false}, {1400, 1, false}, {1400, 0, false},
        {1000, -1, true}, // exactly the free bytes
        {1500, 2, true},  {1501, 2, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(memory.isSpaceAvailable(c.size, c.bank), c.fits) << c.size << " into " << c.bank;

    platform::LogCaptureSink::Scope log;
    memory.isSpaceAvailable(1400, 2);
    EXPECT_TRUE(log->contains("Total: 4000 B Available: 1500 B Show size: 1400 B"));

    // Free memory unknown: only the replaced bank's bytes count.
    memory.memoryFree = -1;
    // 499 is also what -1 + 500 gives, so these two cases hold whether -1 is added as a number or
    // counted as zero.
    EXPECT_FALSE(memory.isSpaceAvailable(1, -1));
    EXPECT_TRUE(memory.isSpaceAvailable(499, 2));
}

// A record without memory figures lets even 1 << 30 bytes pass, so a device that reported none
// does not block a show; the log tells why.
TEST(ZoMainVariables, UnknownMemoryLetsEveryShowPass) {
    ZoMainVariables memory;
    EXPECT_EQ(memory.banks.size(), 4u);
    platform::LogCaptureSink::Scope log;
    EXPECT_TRUE(memory.isSpaceAvailable(1 << 30, -1));
    EXPECT_TRUE(log->contains("Memory info not found"));
}

TEST(SerialDevice, TheBaseReportsNothingAndTakesItsStatusFlagOnce) {
    // The empty subclass compiles only while the base leaves no pure virtual function.
    class PlainDevice : public SerialDevice {};
    PlainDevice device;
    EXPECT_FALSE(device.isInitialized());
    EXPECT_FALSE(device.takeChanged());
    EXPECT_FALSE(device.isUpdatingFirmware());
    EXPECT_FALSE(device.isWaitingForPort());
    EXPECT_FALSE(device.isFirmwareOutdated());
    EXPECT_EQ(device.getStatusText(), "");
    device.initialize();
    device.update();
    device.playShow();
    device.stopShow();
    device.notifyDisconnected();

    // The five calls above must not raise the flag. Taking it also clears it, so one change is
    // reported once.
    EXPECT_FALSE(device.takeStatusChanged());
    device.mStatusChanged = true;
    EXPECT_TRUE(device.takeStatusChanged());
    EXPECT_FALSE(device.takeStatusChanged());
}
