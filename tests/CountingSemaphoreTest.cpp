#include <gtest/gtest.h>

#include "WakeChecks.h"

TEST (CountingSemaphore, CountsPostsMadeBeforeTheWaitAndWaitsOutItsDeadlineOtherwise)
{
    using Clock = std::chrono::steady_clock;
    CountingSemaphore semaphore;
    EXPECT_FALSE (semaphore.tryWait());

    // Posted before anyone waits: each lets exactly one wait through, at once.
    semaphore.post();
    semaphore.post();
    semaphore.wait();
    EXPECT_TRUE (semaphore.waitUntil (Clock::now()));
    EXPECT_FALSE (semaphore.tryWait());

    // Nothing posted: the wait ends at its deadline, not before.
    const auto start = Clock::now();
    const auto deadline = start + std::chrono::milliseconds (30);
    EXPECT_FALSE (semaphore.waitUntil (deadline));
    EXPECT_GE (Clock::now(), deadline);
    EXPECT_FALSE (semaphore.waitUntil (start - std::chrono::seconds (1)));

    // A thread asleep in a wait is woken by a post from another.
    std::thread poster ([&semaphore] {
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
        semaphore.post();
    });
    EXPECT_TRUE (semaphore.waitUntil (Clock::now() + wakecheck::patience));
    poster.join();
}

TEST (CountingSemaphore, EveryPostLetsExactlyOneWaitThroughAcrossThreads)
{
    const auto count = wakecheck::postsFromOneThreadWaitsOnAnother (200000);
    EXPECT_EQ (count.early, 0) << "waits let through before their post";
    EXPECT_EQ (count.missing, 0) << "posts never seen";
    EXPECT_EQ (count.extra, 0) << "waits let through without a post";
    EXPECT_EQ (wakecheck::lostInAHandOff (20000), 0);
}

TEST (ImpulseLoadThreadWakes, EveryWakeIsAnsweredHoweverCloselyTheyFollow)
{
    EXPECT_EQ (wakecheck::unansweredLoadThreadWakes (20000), 0);
}
