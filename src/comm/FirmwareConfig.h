#pragma once
// The firmware library: the firmware files the application can install on its devices, kept
// flat in the folder "firmware" of the application data folder and described by its
// "firmware.cfg". For every device family it knows the newest firmware and bootloader versions
// and the file-name prefixes that pick the family's files out of the folder; every device
// compares its own firmware with these versions.
//
// A new library (the shipped package at start, or an imported package) is unpacked into a
// folder beside the installed one and checked before it replaces it, so a broken package or a
// crash half-way leaves the installed library as it was.
//
// The members change only during construction and importFirmware (finishImport), on the main
// thread; the unpacking of an import may run on a worker (prepareImport). The
// firmware updaters read them and the files on the remotes' serial threads; they hold a use
// (holdUse) for the whole update, during which an import is refused. Nothing here shows
// anything: importFirmware returns its outcome for the caller to show.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/JsonTree.h"

namespace gm {

class FirmwareConfig {
public:
    // Where the library lives and where the shipped package comes from.
    struct Folders {
        std::filesystem::path dataDir;     // the application data folder; the library is dataDir / "firmware"
        std::filesystem::path tempDir;     // gets the copy of the shipped "firmware.zip"
        std::filesystem::path resourceDir; // holds the shipped "firmware.cfg" and "firmware.zip"
        // The application's folders (appDataDir, tempDir and the asset folder).
        static Folders ofApplication();
    };

    // Package entries and firmware files above this are refused; a file read for an update is
    // held in memory whole.
    static constexpr std::uint64_t maxFileSize = std::uint64_t(16) << 20;
    // What one package may unpack to in all.
    static constexpr std::uint64_t maxPackageSize = std::uint64_t(64) << 20;
    // A library holds one file for each of its 25 file-name prefixes and its firmware.cfg; a
    // package may list this many entries, which leaves room for a second version of each.
    static constexpr std::size_t maxPackageEntries = 64;
    // A firmware.cfg names 44 values in about 2 KB.
    static constexpr std::uint64_t maxDocumentSize = std::uint64_t(64) << 10;
    static constexpr std::size_t maxDocumentValues = 256;

    struct ImportResult {
        enum class Status {
            imported,
            missing, // the package file does not exist: nothing changed, nothing to show
            inUse,   // a firmware update holds the library
            failed,  // reason says why; the installed library is unchanged
        };
        Status status = Status::missing;
        int timestamp = 0; // of the imported package
        std::string reason;
    };

    // Texts the caller shows for an import's outcome.
    static constexpr char importedText[] = "Firmware package has been updated.\n\nTimestamp: ";
    static constexpr char inUseText[] = "Firmware package not imported: the library is in use by a firmware update";
    static constexpr char failedText[] = "Firmware package not imported:\n";
    // Its timestamp follows.
    static constexpr char packageInfoPrefix[] = "Firmware package: ";
    static constexpr char notFoundText[] = "firmware not found";

    // The built-in values of every member; touches no disk and has no library folder, so every
    // lookup finds nothing.
    FirmwareConfig();
    // Installs the shipped package when no library is installed, the installed "firmware.cfg"
    // is missing or damaged, or the shipped package is newer; then reads "firmware.cfg".
    // Without a data folder it keeps the built-in values.
    explicit FirmwareConfig(const Folders& folders);

    // Installs the shipped package in place of the installed library.
    void createFirmwareLibrary();
    // Reads the keys of a parsed "firmware.cfg" into the members, sets firmwarePackageText and
    // logs what was read.
    void loadFirmwareData(const platform::JsonTree& tree);
    // Replaces the installed library by the package at path, whatever its timestamp:
    // finishImport(prepareImport(package)).
    ImportResult importFirmware(const std::filesystem::path& package);

    // An import in two steps, so that the long one runs off the main thread.
    struct PreparedImport {
        ImportResult result; // failed or missing when the package cannot be used
        std::string shownName;
        platform::JsonTree document;
    };
    // Unpacks and checks the package in a folder beside the library; touches neither the
    // library nor the members, so it may run on a worker while the main thread reads them.
    // One import at a time.
    PreparedImport prepareImport(const std::filesystem::path& package);
    // Main thread: puts a prepared package in place of the library and reads its values.
    ImportResult finishImport(PreparedImport prepared);
    // The parsed file; a file that does not exist is parsed as an empty text. Throws
    // platform::JsonTree::ExcParseError when the text is no JSON document.
    static platform::JsonTree loadJsonFile(const std::filesystem::path& path);
    void removeFirmwareLibrary();

    // The file of the library whose name contains prefix (the last in name order when several
    // do), or an empty path. An empty prefix finds nothing.
    std::filesystem::path findFirmwarePath(const std::string& prefix) const;
    // The found file's name, or notFoundText.
    std::string getFirmwareFileName(const std::string& prefix) const;
    // The found file's bytes, or an empty text (also for a file above maxFileSize).
    std::string loadFirmwareText(const std::string& prefix) const;

    std::string getRemoteFileName() const { return getFirmwareFileName(remoteFile); }
    std::string loadRemoteFirmware() const { return loadFirmwareText(remoteFile); }
    std::string getNewRemoteFileName() const { return getFirmwareFileName(newRemoteFile); }
    std::string loadNewRemoteFirmware() const { return loadFirmwareText(newRemoteFile); }
    std::string getKpoiFileName() const { return getFirmwareFileName(kpoiFile); }
    std::string loadKpoiFirmware() const { return loadFirmwareText(kpoiFile); }
    std::string getKpoi5FileName() const { return getFirmwareFileName(kpoi5File); }
    std::string loadKpoi5Firmware() const { return loadFirmwareText(kpoi5File); }
    std::string getKpoi3FileName() const { return kpoi3File; }
    std::string loadKpoi3Firmware() const { return loadFirmwareText(kpoi3File); }
    std::string loadRemoteProNordicFirmware() const { return loadFirmwareText(remoteProNordicFile); }
    std::string getRemoteProNordicFileName() const { return getFirmwareFileName(remoteProNordicFile); }
    std::filesystem::path getRemoteProCypressPath() const { return findFirmwarePath(remoteProCypressFile); }
    std::string getRemoteProCypressFileName() const { return getFirmwareFileName(remoteProCypressFile); }

    // Radio-prop lookups by update target (2 ZO1 device, 3 ZO1 cube, 4 ZO1 light, 5 ZO2 device,
    // 7 and 8 the ZO chips of KPOI4 and KPOI5 props); other targets have no files.
    std::string getAppFileName(int target) const;
    std::string loadAppFirmware(int target) const;
    // The updater that fits the prop's bootloader version.
    std::filesystem::path findBouperPath(std::uint32_t bootloader, int target) const;
    std::string getBouperFileName(std::uint32_t bootloader, int target) const;
    std::string loadBouperFirmware(std::uint32_t bootloader, int target) const;
    // The updater for props that report genericCpuId (targets 2, 3 and 7).
    std::string getOldBouperFileName(int target) const;
    std::string loadOldBouperFirmware(int target) const;
    bool isBootloaderOutdated(std::uint32_t bootloader, int target) const;
    bool isGenericCpuId(std::uint32_t cpuId, int target) const;
    bool is10kBootloader(std::uint32_t bootloader) const { return bootloader >= bootloader10kThreshold; }
    // Whether a prop of this CPU id may take the selected target's firmware.
    bool cpuIdMatchesWithSelection(std::uint32_t cpuId, int selection) const;

    // A firmware update's hold on the library; released when destroyed.
    class Use {
    public:
        Use() = default;
        explicit Use(std::atomic<int>& count) : mCount(&count) { ++count; }
        Use(Use&& other) noexcept : mCount(other.mCount) { other.mCount = nullptr; }
        Use& operator=(Use&& other) noexcept;
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;
        ~Use() { release(); }
        void release();

    private:
        std::atomic<int>* mCount = nullptr;
    };
    Use holdUse() { return Use(useCount); }
    bool isInUse() const { return useCount.load() > 0; }

    int timestamp = 0;
    // Newest firmware dates (yyyymmdd) per family.
    int zo2firmware = 20210205;
    std::uint32_t zo2Bootloader = 0x2A24;
    std::string zo2AppFile = "zo2_slave-app-v";
    std::string zo2BouperFile = "zo2_slave-bouper-v";
    int zo1firmware = 20210205;
    std::uint32_t zo1Bootloader = 0x2A24;
    std::string zo1AppFile = "zo1_slave-app-v";
    std::string zo1Bouper10kFile = "zo1_slave-bouper-10kboot-v";
    std::string zo1BouperNewFile = "zo1_slave-bouper-newboot-v";
    std::string zo1BouperOldFile = "zo1_slave-bouper-oldboot-v";
    int zo1CubeFirmware = 20210205;
    std::uint32_t zo1CubeBootloader = 0x2A24;
    std::string zo1CubeAppFile = "zo1-twin_slave-app-v";
    std::string zo1CubeBouper10kFile = "zo1-twin_slave-bouper-10kboot-v";
    std::string zo1CubeBouperNewFile = "zo1-twin_slave-bouper-newboot-v";
    std::string zo1CubeBouperOldFile = "zo1-twin_slave-bouper-oldboot-v";
    int zo1LightFirmware = 20221108;
    std::uint32_t zo1LightBootloader = 0x2CA1;
    std::string zo1LightAppFile = "zo1-light_slave-app-v";
    std::string zo1LightBouper10kFile = "zo1-light_slave-bouper-10kboot-v";
    int zoKpoiFirmware = 20190329;
    std::uint32_t zoKpoiBootloader = 0;
    std::string zoKpoiAppFile = "zo1-kpoi_slave-app_";
    std::string zoKpoiBouper10kFile = "zo1-kpoi_slave-bouper-10kboot";
    std::string zoKpoiBouperNewFile = "zo1-kpoi_slave-bouper-newboot";
    std::string zoKpoiBouperOldFile = "zo1-kpoi_slave-bouper-oldboot";
    int zoKpoi5Firmware = 20231128;
    std::uint32_t zoKpoi5Bootloader = 0x2F4C;
    std::string zoKpoi5AppFile = "kpoi5-app_";
    std::string zoKpoi5BouperFile = "kpoi5-bouper_";
    int remoteFirmware = 20210205;
    std::string remoteFile = "ctrl-app-v";
    int newRemoteFirmware = 20221024;
    std::string newRemoteFile = "ctrl2-app-v";
    // The remote Pro's main (Nordic) chip.
    int remoteProFirmware = 20220111;
    std::string remoteProNordicFile = "brindel-app-v";
    int remoteProCypressFirmware = 20220125;
    std::string remoteProCypressFile = "zoremotepro_";
    float kpoiFirmware = 0.37f;
    std::string kpoiFile = "qiv-poi4-";
    float kpoi5Firmware = 0.08f;
    std::string kpoi5File = "qiv-poi5-";

    // The CPUID of an ARM Cortex-M0 r0p0, which some props report instead of a model-coded id.
    std::uint32_t genericCpuId = 0x410CC200;
    // Bootloaders from this version on take the "10k" updaters, older ones the "new" ones.
    std::uint32_t bootloader10kThreshold = 0x2C92;
    std::string kpoi3File = "qiv-poi-0.38.hex";

    std::filesystem::path firmwarePath;
    std::filesystem::path firmwareCfgPath;

private:
    struct PropTarget;
    static const PropTarget* propTarget(int target);

    // The folders a new library is unpacked into and the installed one moved aside to.
    std::filesystem::path stagingPath() const;
    std::filesystem::path previousPath() const;
    // Puts a library moved aside by an interrupted replacement back, and drops a half-unpacked one.
    void recoverInterruptedReplacement();
    // Replaces firmwarePath by the checked staging folder; the reason of a failure, else empty.
    std::string replaceLibrary();

    Folders mFolders;
    std::atomic<int> useCount{0};
};

} // namespace gm
