/*
 * Stacks the about text and one button in a scrollable window, and saves a copy of an earlier log
 * when that button is pressed. The dialog creates the window first, because the content is
 * constructed from the window's rectangles. A press runs one chain on the calling thread: pick the
 * second-newest log, ask for a target, read the log into memory, replace the target, post a status
 * message. Having no log or no chosen target ends the chain silently, while a failed read or write
 * is logged and shown.
 */
#include "app/AboutDialog.h"

#include <fstream>
#include <sstream>
#include <vector>

#include "core/Constants.h"
#include "core/FileUtils.h"
#include "core/Globals.h"
#include "core/StatusMessages.h"
#include "platform/Dialogs.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "ui/ScrollableWindow.h"
#include "widgets/Button.h"
#include "widgets/SimpleText.h"

namespace gm {

namespace fs = std::filesystem;

namespace {

// Fixed for the process; the labels show them by reference.
std::string& titleText() {
    // A function-local static is built on first call and keeps one address until exit, which
    // matters because the label is given a pointer to it.
    static std::string text = std::string(productName) + appVersion;
    return text;
}

std::string& buildDateText() {
    static std::string text = std::string("built on ") + __DATE__;
    return text;
}

// Makes the same choice as makeLog() in AppLog.cpp. The two must agree, or the previous run's log
// would be looked for in the wrong folder.
fs::path logsDir() { return (appDataDir.empty() ? platform::appDataDir() : appDataDir) / "logs"; }

// Assigns bytes only on the success path, so a false result leaves the caller's string as it was.
// An empty file counts as success: inserting no characters sets the fail bit of the string stream,
// not of the input stream tested here.
bool readWholeFile(const fs::path& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return false;
    bytes = text.str();
    return true;
}

} // namespace

About::About(Rectf& outer, Rectf& inner) : Content(outer, inner) {
    background = ColorA(0.159f, 0.159f, 0.159f, 1.0f);
    setStackStart(40);
    setSize(400.0f, 40.0f);
    const SimpleText::Format lineFormat(ColorA(1.0f, 1.0f, 1.0f, 1.0f), 2, 0, 0, -1, false, false, 13.0f);
    // Passes the string's address, so the source must outlive the label. Literals go through
    // stackFixed, which passes the text itself.
    auto stackLine = [&](std::string* source, float spacing) {
        stackComponent(std::make_shared<SimpleText>(outer, inner, glm::vec2(0.0f), source, lineFormat), spacing);
    };
    auto stackFixed = [&](const std::string& text, float spacing) {
        stackComponent(std::make_shared<SimpleText>(outer, inner, glm::vec2(0.0f), text, lineFormat), spacing);
    };
    stackLine(&titleText(), 10.0f);
    stackLine(&buildDateText(), 20.0f);
    stackLine(&firmwarePackageText, 20.0f);
    stackFixed("Copyright (c) Lumaweave developers", 20.0f);
    stackFixed("Built with:", 5.0f);
    stackFixed("SDL2, libepoxy, FreeType, stb, jsoncpp, libcurl", 5.0f);
    stackFixed("FFmpeg, minizip, zlib, asio, glm", 5.0f);
    stackFixed("Roboto font by Christian Robertson", 25.0f);

    Button::Format buttonFormat;
    buttonFormat.setLabel("Save last log...")
        .setSize({140.0f, 20.0f})
        .setAlign(2)
        .setTextAlign(2)
        .setFontSize(13.0f)
        .setColorText(ColorA(1.0f, 1.0f, 1.0f, 1.0f))
        .setColorBackground(ColorA(0.22f, 0.22f, 0.22f, 1.0f))
        .setColorHoverBackground(ColorA(0.44f, 0.44f, 0.44f, 1.0f))
        .setColorPressedBackground(ColorA(0.0f, 0.4765f, 0.7968f, 1.0f));
    // The callback captures a raw this, so it may run only while this object exists.
    stackComponent(std::make_shared<Button>(outer, inner, [this] { saveLastLog(); }, glm::vec2(0.0f), buttonFormat),
                   0.0f);
}

About::~About() = default;

fs::path About::findLastLog(const fs::path& folder) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return {};
    std::vector<fs::path> files;
    // The error code overloads keep a missing or unreadable folder from throwing. A failure to
    // open or advance ends the loop with ec set, and the check below then returns an empty path
    // instead of choosing from a partial list.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        // Kept apart from ec, so one entry whose type can't be read is skipped without ending the
        // scan.
        std::error_code typeError;
        if (it->is_regular_file(typeError)) files.push_back(it->path());
    }
    if (ec) return {};
    // Names begin with the run's start time, so the newest, the running program's, sorts last.
    utils::sortPaths(files);
    // Also guards the unsigned subtraction below, which would wrap with no files or one. With
    // three files the index is 1, the middle one.
    if (files.size() < 2) return {};
    return files[files.size() - 2];
}

void About::saveLastLog() {
    const fs::path lastLog = findLastLog(logsDir());
    if (lastLog.empty()) return;
    LW_LOG_I("last log: " << lastLog.string());
    fs::path target = platform::Dialogs::getSaveFilePath(platform::documentsDir() / lastLog.filename(), {"log"});
    if (target.empty()) return;
    if (!target.has_extension()) target += ".log";

    // The save dialog has asked before an existing file is chosen; the copy replaces it whole
    // or leaves it as it was.
    std::string bytes, error;
    // The whole log is in memory before the target is touched, so a failed read leaves an existing
    // target unchanged.
    if (!readWholeFile(lastLog, bytes)) {
        LW_LOG_E("Cannot read the last log " << lastLog.string());
        postStatusMessage("The last log could not be read.", false);
        return;
    }
    if (!platform::replaceFile(target, bytes, &error)) {
        LW_LOG_E("Cannot save the last log to " << target.string() << ": " << error);
        postStatusMessage("The log could not be saved to " + target.string() + ": " + error, false);
        return;
    }
    LW_LOG_I("last log saved to " << target.string());
    postStatusMessage("Log saved to " + target.string(), false);
}

AboutDialog::AboutDialog(Dialog::Format format) : Dialog(format) {
    auto window = std::make_shared<ScrollableWindow>(rect);
    about = std::make_shared<About>(window->getContentRect(), window->getViewRect());
    window->addContent(about);
    windows.push_back(window);
}

Dialog::Format AboutDialog::defaultFormat() {
    return Dialog::Format().setMinSize({400.0f, 295.0f}).setSize({0.0f, 0.0f});
}

} // namespace gm
