// The dialogs are driven by moving the X pointer, which every window of a display shares: this
// program gets an X server of its own, so that tests of other programs running beside it on the
// shared display neither see its clicks nor move the pointer under it. Its dialogs are laid out
// in a window of 900 x 700.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <sys/wait.h>

#include "support/DialogHost.h"
#include "support/TestSupport.h"

namespace {

class PrivateDisplay : public ::testing::Environment {
public:
    void SetUp() override {
        const std::string name = lwtest::startPrivateXvfb("1280x1024x24", &pid);
        ASSERT_FALSE(name.empty()) << "cannot start Xvfb";
        setenv("DISPLAY", name.c_str(), 1);
        lwtest::DialogHost::windowSize = {900, 700};
    }
    void TearDown() override {
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }

private:
    pid_t pid = -1;
};

const auto* const privateDisplay = ::testing::AddGlobalTestEnvironment(new PrivateDisplay);

} // namespace
