#pragma once
// A token bucket at the serial line's rate: 115200 baud with 10 bits a byte is 11.52 bytes a
// millisecond. A pseudo-terminal ignores the baud rate, so without this a simulator would
// answer as fast as memory copies, and timing faults of the application would never show.
#include <algorithm>
#include <chrono>
#include <cstddef>

namespace lwsim {

class LineRate {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr double bytesPerMs = 11.52;

    explicit LineRate(bool paced = true) : mPaced(paced), mLast(Clock::now()) {}

    bool paced() const { return mPaced; }
    // How many bytes may go now, at most want.
    std::size_t allowance(std::size_t want)
    {
        if (!mPaced)
            return want;
        refill();
        return std::min(want, std::size_t(mTokens));
    }
    void spend(std::size_t bytes)
    {
        if (mPaced)
            mTokens -= double(bytes);
    }
    // Bytes are known to wait beyond those just taken: until the next turn they keep coming
    // at the line rate however long the scheduler keeps the simulator waiting, so all of that
    // time is credited (up to a second). Otherwise only about 5 ms are, as bytes that arrive
    // at an idle side start at the line rate.
    void backlog(bool waiting) { mBacklog = waiting; }
    // Nothing to move in this direction: time spent idle earns no credit, so the next bytes
    // start at the line rate instead of in a burst.
    void rest()
    {
        mBacklog = false;
        mTokens = std::min(mTokens, 0.0);
        mLast = Clock::now();
    }
    // Time until the next whole byte may go.
    std::chrono::microseconds untilNextByte()
    {
        if (!mPaced)
            return std::chrono::microseconds(0);
        refill();
        if (mTokens >= 1.0)
            return std::chrono::microseconds(0);
        return std::chrono::microseconds(long((1.0 - mTokens) * 1000.0 / bytesPerMs) + 1);
    }

private:
    void refill()
    {
        const Clock::time_point now = Clock::now();
        const double ms = std::chrono::duration<double, std::milli>(now - mLast).count();
        mLast = now;
        // While bytes are moving, credit is kept, so that a simulator the scheduler kept
        // waiting catches up as a wire would not have fallen behind.
        mTokens = std::min(mTokens + ms * bytesPerMs, mBacklog ? bytesPerMs * 1000.0 : 64.0);
    }

    bool mPaced;
    bool mBacklog = false;
    double mTokens = 0.0;
    Clock::time_point mLast;
};

} // namespace lwsim
