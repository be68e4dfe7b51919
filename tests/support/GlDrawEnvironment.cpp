/*
 * Keeps one GL context and renderer alive for a whole test program. The first registering call
 * creates the environment and later calls only add teardown hooks. GoogleTest then runs SetUp
 * before the first test and TearDown after the last, and the fixture helpers reach the renderer
 * through the shared environment pointer.
 */
#include "support/GlDrawEnvironment.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/Draw.h"
#include "core/DrawRealtime.h"
#include "core/DrawStack.h"
#include "support/GlTestContext.h"

namespace lwtest {

namespace {

class GlDrawEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        context = std::make_unique<GlTestContext>();
        installed = &gm::GlDrawBackend::install();
        gm::Draw::init();
        gm::DrawRealtime::init();
    }
    // Undoes SetUp in reverse: the hooks run while renderer and context still exist, and the
    // context goes last.
    void TearDown() override {
        for (const auto& hook : beforeTeardown)
            hook();
        gm::GlDrawBackend::uninstall();
        installed = nullptr;
        context.reset();
    }
    std::vector<std::function<void()>> beforeTeardown;
    std::unique_ptr<GlTestContext> context;
    gm::GlDrawBackend* installed = nullptr;
};

// GoogleTest owns the environment once it is added.
GlDrawEnvironment* environment = nullptr;

} // namespace

bool addGlDrawEnvironment(std::function<void()> beforeTeardown) {
    if (!environment)
        environment = static_cast<GlDrawEnvironment*>(::testing::AddGlobalTestEnvironment(new GlDrawEnvironment));
    if (beforeTeardown)
        environment->beforeTeardown.push_back(std::move(beforeTeardown));
    return true;
}

gm::GlDrawBackend* installedGlDrawBackend() { return environment ? environment->installed : nullptr; }

void useInstalledGlDrawBackend() {
    // ASSERT_NE returns from this function only: without a renderer the backend stays unchanged,
    // but the calling SetUp carries on.
    ASSERT_NE(installedGlDrawBackend(), nullptr);
    gm::Draw::setBackend(installedGlDrawBackend());
}

void unwindDrawStack() {
    while (gm::DrawStack::depth() > 0)
        gm::DrawStack::pop();
    gm::Draw::flush();
}

} // namespace lwtest
