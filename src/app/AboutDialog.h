#pragma once
// The about dialog: product, version, build date, the firmware package in use, copyright and
// credits, and "Save last log..." which copies the previous run's log file to a place the
// user picks. Main thread only.
#include <filesystem>
#include <memory>

#include "ui/Content.h"
#include "ui/Dialog.h"

namespace gm {

class About : public Content {
public:
    About(Rectf& outerRect, Rectf& innerRect);
    ~About() override;

    // Asks where to save the log of the previous run and copies it there, replacing a file
    // the user agreed to overwrite. Nothing without a logs folder or with fewer than two
    // logs; the result is told as a status message.
    void saveLastLog();

    // The previous run's log: the second-newest file of the logs folder, or empty.
    static std::filesystem::path findLastLog(const std::filesystem::path& logsDir);
};

class AboutDialog : public Dialog {
public:
    explicit AboutDialog(Dialog::Format format);

    // The interface root's format: exactly 400 x 295 points.
    static Dialog::Format defaultFormat();

    const std::shared_ptr<About>& getAbout() const { return about; }

private:
    std::shared_ptr<About> about;
};

} // namespace gm
