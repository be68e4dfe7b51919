/*
 * Loads a version document on a worker thread and decides on the main thread whether to offer an
 * update. The constructor settles the options and starts the worker, which parses the document and
 * hands it over by filling data before it sets ready. processResult then picks a channel, compares
 * versions, fills the public strings and posts the event that opens the dialog. The worker no
 * longer touches data after setting ready, which is why data needs no lock.
 */
#include "app/UpdateChecker.h"

#include <chrono>
#include <fstream>
#include <sstream>

#include "app/VersionInfo.h"
#include "core/Constants.h"
#include "core/EventCodes.h"
#include "core/EventQueue.h"
#include "core/Globals.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/UrlLoader.h"

namespace gm {

namespace fs = std::filesystem;

namespace {

constexpr char updateHost[] = "update.lumaweave.app";
constexpr char errorString[] = "Error string";

// A string member looked up ignoring letter case; a value that is not a string is logged and
// answered with the default.
std::string readString(const platform::JsonTree& node, const std::string& key, const std::string& defaultValue) {
    try {
        // A missing member gets the default without a log entry; the catch below is for one that
        // is there but cannot be read as a string.
        if (!node.hasChild(key, false)) return defaultValue;
        return node.getChild(key, false).getValue<std::string>();
    } catch (const platform::JsonTree::Exc& e) {
        LW_LOG_EXC("Failed to read atribute in " + node.serialize(), e);
        return defaultValue;
    }
}

// The size is checked after each block, so an oversized file is given up at most 16384 bytes past
// the limit instead of being read whole.
std::string readLocalFile(const fs::path& path, std::size_t maxBytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw platform::Exception("Cannot open " + path.string());
    std::string text;
    char buffer[16384];
    // The last, short read fails but still delivers bytes, hence the gcount test: a file of 20000
    // bytes comes as 16384, then 3616, then 0, which ends the loop.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        text.append(buffer, std::size_t(in.gcount()));
        if (text.size() > maxBytes) throw platform::Exception(path.string() + " is too large");
    }
    // The loop ends alike at the end of the file and on a read error; bad() tells them apart, so a
    // partial text is not returned as complete.
    if (in.bad()) throw platform::Exception("Cannot read " + path.string());
    return text;
}

} // namespace

std::string UpdateChecker::defaultUrl() { return std::string("https://") + updateHost + "/derirazu/version.json"; }

int UpdateChecker::today() {
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    return int(seconds / 86400);
}

UpdateChecker::UpdateChecker() : UpdateChecker(Options()) {}

UpdateChecker::UpdateChecker(Options opts) : options(std::move(opts)) {
    // Everything the thread reads is settled here, on the constructing thread.
    if (options.localPath.empty())
        options.localPath = (appDataDir.empty() ? platform::appDataDir() : appDataDir) / "version.json";
    if (options.ownVersion.empty()) options.ownVersion = appVersion;
    // Started last, because the worker reads options without a lock and nothing may write to them
    // from here on.
    worker = std::thread([this] { loadDataFromWeb(); });
}

UpdateChecker::~UpdateChecker() {
    // The flag must be set before the join, or the destructor would wait for a running fetch to
    // end by itself.
    abortRequested = true;
    if (worker.joinable()) worker.join();
}

std::string UpdateChecker::loadDocument() {
    std::error_code ec;
    // An existing local file replaces the server altogether: if reading it fails, the exception
    // ends the check and the server is not tried.
    if (fs::exists(options.localPath, ec)) return readLocalFile(options.localPath, options.maxBytes);
    platform::UrlLoadOptions load;
    load.timeoutSeconds = options.timeoutSeconds;
    load.maxBytes = options.maxBytes;
    load.caFile = options.caFile;
    // The loader gets a pointer to a member, which stays valid because the destructor joins the
    // worker before members are destroyed.
    load.abort = &abortRequested;
    return platform::loadUrl(options.url, load);
}

void UpdateChecker::loadDataFromWeb() {
    LW_LOG_I("Check " << platform::urlHost(options.url) << " for updates...");
    std::string text;
    try {
        text = loadDocument();
    } catch (const std::exception& e) {
        LW_LOG_E("Update check - load url failed");
        LW_LOG_D(e.what());
        finished = true;
        return;
    }
    platform::JsonTree tree;
    try {
        // Parsed into a local tree, so a broken document leaves data empty and processResult finds
        // no channels in it.
        tree = platform::JsonTree::parse(text);
    } catch (const std::exception&) {
        LW_LOG_E("Update check - load version.json failed");
        finished = true;
        return;
    }
    if (!tree.hasChildren()) {
        LW_LOG_E("Update check - load version.json is empty");
    } else if (tree.hasChild("dev", false) && tree.hasChild("stable", false)) {
        // data must be complete before ready is set, since the main thread may read it as soon as
        // it sees the flag. finished follows on every path.
        data = std::move(tree);
        ready.exchange(true);
    } else {
        LW_LOG_E("Update check - version.json is corrupted");
    }
    finished = true;
}

void UpdateChecker::processResult() { processResult(today()); }

void UpdateChecker::processResult(int day) {
    ready.exchange(false);
    if (!data.hasChild("stable", false) || !data.hasChild("dev", false)) return;
    // Quiet period after "Not now": with 20000 stored, day 20007 still returns and day 20008 goes
    // on. The cast keeps the subtraction from overflowing int.
    if (static_cast<long long>(day) - checkVersionTimestamp <= 7) return;

    const VersionInfo own(options.ownVersion);
    const bool wantDev = checkDevVersion || own.isDev;
    const platform::JsonTree& stable = data.getChild("stable", false);
    const platform::JsonTree* channel = &stable;
    if (wantDev) {
        const platform::JsonTree& dev = data.getChild("dev", false);
        const std::string devVersion = readString(dev, "version", "0");
        const std::string stableVersion = readString(stable, "version", "0");
        // The dev channel must be strictly newer to be chosen; on a tie the stable release is
        // offered.
        if (VersionInfo(stableVersion) < VersionInfo(devVersion)) channel = &dev;
    }
    // A channel without a version counts as "0".
    const VersionInfo offered(readString(*channel, "version", "0"));
    if (!(own < offered)) return;
    version = offered.text;
    releaseDate = readString(*channel, "releaseDate", errorString);
    changelog = readString(*channel, "changelog", errorString);
    downloadUrl = readString(*channel, "downloadUrl", errorString);
    // Posted after the strings are filled, because the dialog reads them from the checker.
    postEvent(EventCode::showUpdateDialog);
}

} // namespace gm
