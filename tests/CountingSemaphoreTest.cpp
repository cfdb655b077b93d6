#include <gtest/gtest.h>

#include "WakeChecks.h"
#include "effects/Cab.h"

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

// A wait for responses (a patch change's, an export's) ends when they are built, however
// closely the requests follow one another, and at its deadline while the load thread is held.
TEST (ImpulseLoadThreadWakes, AWaitForResponsesEndsWhenTheyAreBuiltOrAtItsDeadline)
{
    using Clock = std::chrono::steady_clock;
    Cab cab;
    cab.prepare (48000.0, 2, 256);
    cab.finishLoading();
    {
        const ImpulseLoadThread::ScopedPause pause;
        cab.core.request ({ 3, 4 }, 1.0f, 0, 0.0f);
        const auto deadline = Clock::now() + std::chrono::milliseconds (50);
        EXPECT_FALSE (cab.core.waitUntilBuilt (deadline));
        EXPECT_GE (Clock::now(), deadline);
    }

    int built = 0;
    for (; built < 500; ++built)
    {
        cab.core.request ({ built % 2 == 0 ? 2 : 5, 1 }, 1.0f, 0, 0.0f);
        if (! cab.core.waitUntilBuilt (Clock::now() + wakecheck::patience))
            break;
    }
    EXPECT_EQ (built, 500);
}
