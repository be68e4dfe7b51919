/*
 * Checks the shared list of status messages and the separate progress text, both of which may be
 * written from other threads. A message posted with the replace flag removes what was there before
 * it, while an ordinary one is appended. The tests follow this rule in one thread, then with five
 * threads posting at once.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

#include "core/StatusMessages.h"

using namespace gm;

namespace {

class StatusMessagesTest : public ::testing::Test {
protected:
    // The list is global, so messages left by earlier code would upset the counts.
    void SetUp() override { statusMessages.clear(); }
    void TearDown() override {
        statusMessages.clear();
        statusProgressText.clear();
    }
};

} // namespace

TEST_F(StatusMessagesTest, ReplacingPostLeavesOnlyItself) {
    postStatusMessage("one", false);
    postStatusMessage("two", false);
    postStatusMessage("three", false);
    postStatusMessage("Composing... 40%", true);
    ASSERT_EQ(statusMessages.size(), 1u);
    EXPECT_EQ(statusMessages[0].text, "Composing... 40%");
    EXPECT_TRUE(statusMessages[0].replacePending);

    postStatusMessage("Saved ", false);
    ASSERT_EQ(statusMessages.size(), 2u);
    EXPECT_EQ(statusMessages[1].text, "Saved ");
    EXPECT_FALSE(statusMessages[1].replacePending);
}

TEST_F(StatusMessagesTest, ReplaceRuleHoldsWithManyPostingThreads) {
    constexpr int posters = 4;
    constexpr int perThread = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < posters; ++t)
        threads.emplace_back([t] {
            for (int k = 0; k < perThread; ++k)
                postStatusMessage(std::to_string(t) + ":" + std::to_string(k), false);
        });
    threads.emplace_back([] {
        for (int k = 0; k < perThread; ++k)
            postStatusMessage("progress:" + std::to_string(k), true);
    });
    // The checks below read the list without a lock, which is sound only once the posting threads
    // have ended.
    for (std::thread& thread : threads)
        thread.join();

    // The replacer's last post cleared everything before it, so it heads the list alone among
    // replacing messages, and each poster's survivors are an unbroken tail of its sequence.
    ASSERT_FALSE(statusMessages.empty());
    EXPECT_EQ(statusMessages.front().text, "progress:" + std::to_string(perThread - 1));
    std::map<std::string, std::vector<int>> survivors;
    for (size_t i = 1; i < statusMessages.size(); ++i) {
        const StatusMessage& m = statusMessages[i];
        EXPECT_FALSE(m.replacePending) << m.text;
        const size_t colon = m.text.find(':');
        // A text such as "2:1999" is filed as number 1999 of poster "2".
        survivors[m.text.substr(0, colon)].push_back(std::stoi(m.text.substr(colon + 1)));
    }
    for (const auto& [poster, ks] : survivors) {
        // A poster with no survivors has no map entry, so back() never meets an empty vector.
        // Nothing is removed after the last replacing post, so a surviving tail must reach 1999.
        EXPECT_EQ(ks.back(), perThread - 1) << poster;
        for (size_t i = 1; i < ks.size(); ++i)
            EXPECT_EQ(ks[i], ks[i - 1] + 1) << poster;
    }
}

// Taking the text also empties it, so the second call gets an empty string.
TEST_F(StatusMessagesTest, ProgressTextIsTakenOnce) {
    std::thread worker([] { setStatusProgressText("Composing..."); });
    worker.join();
    EXPECT_EQ(takeStatusProgressText(), "Composing...");
    EXPECT_EQ(takeStatusProgressText(), "");
}
