/*
 * Checks a message queue that one thread fills while another reads it. Pushing either appends or
 * overwrites the newest entry, pushes and removals raise a flag that takeChanged reads and clears,
 * and readers work on copies taken with copyMessages. One case steps through these operations in a
 * single thread, the other runs a producer against a reader.
 */
#include "core/ConfigMessageQueue.h"

#include <atomic>
#include <gtest/gtest.h>
#include <string>
#include <thread>

using namespace gm;
using Kind = ConfigMessageQueue::Kind;

namespace {

std::vector<std::string> texts(ConfigMessageQueue& queue)
{
    std::vector<std::string> out;
    for (const auto& m : queue.copyMessages())
        out.push_back(m.text + "/" + std::to_string(m.kind));
    return out;
}

} // namespace

TEST(ConfigMessageQueue, PushesReplacesAndTrims) {
    struct Step {
        const char* text;
        bool replaceLast;
        int kind;
        std::vector<std::string> after;
    } steps[] = {
        {"Applying 0 %", true, Kind::info, {"Applying 0 %/0"}}, // replacing on an empty queue appends
        {"Applying 50 %", true, Kind::info, {"Applying 50 %/0"}},
        {"Applying 100 %", true, Kind::info, {"Applying 100 %/0"}},
        {"Error, upload failed", true, Kind::error, {"Error, upload failed/2"}}, // the kind follows
        {"Config is correctly uploaded", false, Kind::success,
         {"Error, upload failed/2", "Config is correctly uploaded/1"}},
    };
    ConfigMessageQueue queue;
    EXPECT_FALSE(queue.takeChanged());
    for (const Step& s : steps) {
        queue.push(s.text, s.replaceLast, s.kind);
        EXPECT_EQ(texts(queue), s.after) << s.text;
        EXPECT_TRUE(queue.takeChanged());
        EXPECT_FALSE(queue.takeChanged());
    }
    queue.push("third", false, Kind::info);
    // Clears the flag raised by the push, so the later check shows that removeOldest raises it
    // itself.
    queue.takeChanged();
    queue.removeOldest();
    EXPECT_EQ(texts(queue), (std::vector<std::string>{"Config is correctly uploaded/1", "third/0"}));
    EXPECT_TRUE(queue.takeChanged());
    EXPECT_EQ(queue.size(), 2u);
    queue.removeOldest();
    queue.removeOldest();
    queue.removeOldest();
    EXPECT_EQ(queue.size(), 0u);
}

TEST(ConfigMessageQueue, ACopyTakenWhileAnotherThreadPushesIsNeverTorn) {
    ConfigMessageQueue queue;
    queue.push("Applying 0 %", false, Kind::info);
    std::atomic<bool> running{true};
    // Overwrites the single seeded entry over and over, so the size stays 1; odd percentages go
    // with info and even ones with error, which ties kind to text.
    std::thread producer([&] {
        for (int i = 0; running; ++i)
            queue.push("Applying " + std::to_string(i % 101) + " %", true, (i % 101) % 2 ? Kind::info : Kind::error);
    });
    bool sawChange = false;
    for (int i = 0; i < 5000; ++i) {
        const auto messages = queue.copyMessages();
        ASSERT_EQ(messages.size(), 1u);
        const std::string& text = messages[0].text;
        EXPECT_EQ(text.rfind("Applying ", 0), 0u) << text;
        EXPECT_EQ(text.substr(text.size() - 2), " %") << text;
        // Text and kind come from the same push.
        const int percent = std::stoi(text.substr(9));
        // Zero is skipped because the seeded message says 0 with kind info, while the producer
        // sends 0 with kind error.
        if (percent > 0) {
            EXPECT_EQ(messages[0].kind, percent % 2 ? Kind::info : Kind::error) << text;
        }
        // takeChanged stands first so that it runs on every turn; after the || it would be skipped
        // once a change was seen.
        sawChange = queue.takeChanged() || sawChange;
    }
    // Must come before the join, because the producer loops until this flag is cleared.
    running = false;
    producer.join();
    EXPECT_TRUE(sawChange);
}
