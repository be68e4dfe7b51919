#pragma once
// What a radio remote reported about itself: its firmware date, a remote Pro's second-chip
// date, its pairing mode and its model kind. The remote's serial thread writes it; the queue,
// the remote's commands and its slaves read it to choose the form of their commands, which
// changed at fixed firmware dates (yyyymmdd). A date of -1 (not read) or 0 (not a number) is
// below every gate.
#include <atomic>
#include <mutex>
#include <string>

namespace gm {

class ZoFirmware {
public:
    // Remotes from this date take the newer show, blackout and configuration commands.
    static constexpr int dateNewCommands = 20180814;
    // Remotes from this date answer with list values and take "gadd" with "b" or "g".
    static constexpr int dateListValues = 20210803;

    explicit ZoFirmware(int kind) : kind(kind) {}

    // A hardware id containing "brdl-" makes a remote Pro (2), else one containing "VUZ-" a new
    // remote (1); anything else leaves the kind.
    void setKindFromHardwareId(const std::string& hardwareId);
    // From "dd/mm/yyyy ...": the first blank-separated word split at '/' must give three
    // pieces, read as yyyymmdd (0 when not a number); any other text changes nothing.
    void setSecondChipDate(const std::string& text);

    // The mode text is written on the serial thread and read on the main thread, so it is
    // kept behind a lock rather than read bare.
    std::string getMode() const;
    void setMode(const std::string& mode);
    // Only the exact text "G".
    bool isGroupMode() const;

    // The gates, by the remote's firmware date.
    bool sendsStopBeforePing() const { return firmwareDate.load() < dateNewCommands; }
    bool usesOlderShowCommands() const { return firmwareDate.load() < dateNewCommands; }
    bool hasMemoryQueries() const { return firmwareDate.load() >= dateNewCommands; }
    bool usesPerSlaveConfiguration() const { return firmwareDate.load() < dateListValues; }
    bool usesListValues() const { return firmwareDate.load() >= dateListValues; }

    std::atomic<int> firmwareDate{-1};
    std::atomic<int> secondChipDate{-1};
    // RemoteDevice::Kind: 0 classic, 1 new, 2 remote Pro.
    std::atomic<int> kind;
    // The remote's information lock: the remote's texts, its slave list and every slave's
    // texts and bank table are written under it on the serial thread; the main thread reads
    // copies under it. One lock for all of them, shared through this record.
    std::recursive_mutex infoMutex;

private:
    mutable std::mutex mModeMutex;
    std::string mode;
};

} // namespace gm
