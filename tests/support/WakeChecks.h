#pragma once

#include "core/CountingSemaphore.h"
#include "effects/ImpulseLoadThread.h"

#include <atomic>
#include <memory>
#include <thread>

// Checks of the wake that the audio thread gives the impulse-load thread, shared by the unit
// tests and by the Windows build's own check program (run under wine), where the primitive
// differs. Each returns what went wrong, so zero is a pass; none of them can hang: a wait that
// no post answers gives up after `patience`.
namespace wakecheck
{
using Clock = std::chrono::steady_clock;
constexpr auto patience = std::chrono::seconds (10);

// One thread posts, another waits: how many waits were let through before their post, how many
// posts were never waited out, and how many waits were let through beyond the posts.
struct Count
{
    int early = 0, missing = 0, extra = 0;
};

inline Count postsFromOneThreadWaitsOnAnother (int posts)
{
    CountingSemaphore items;
    std::atomic<int> made { 0 };
    std::thread producer ([&] {
        for (int i = 0; i < posts; ++i)
        {
            made.fetch_add (1);
            items.post();
        }
    });
    Count count;
    int taken = 0;
    for (; taken < posts; ++taken)
    {
        if (! items.waitUntil (Clock::now() + patience))
            break;
        if (made.load() <= taken)
            ++count.early;
    }
    producer.join();
    count.missing = posts - taken;
    while (items.tryWait())
        ++count.extra;
    return count;
}

// Two threads hand a turn back and forth: a wake lost between a waiter's check and its sleep
// stops the game. Returns the rounds that were lost (0 or 1).
inline int lostInAHandOff (int rounds)
{
    CountingSemaphore ping, pong;
    std::atomic<int> lost { 0 };
    std::thread answerer ([&] {
        for (int i = 0; i < rounds; ++i)
        {
            if (! ping.waitUntil (Clock::now() + patience))
            {
                ++lost;
                return;
            }
            pong.post();
        }
    });
    for (int i = 0; i < rounds && lost.load() == 0; ++i)
    {
        ping.post();
        if (! pong.waitUntil (Clock::now() + patience))
            ++lost;
    }
    answerer.join();
    return lost.load();
}

// The load thread answers every wake however closely they follow one another: each round
// asks, wakes the thread as the audio thread does and waits for the answer, which a lost wake
// never brings. Returns the rounds left unanswered (0 or 1).
inline int unansweredLoadThreadWakes (int rounds)
{
    struct Echo : ImpulseLoadThread::Client
    {
        void service() override
        {
            const auto now = asked.load();
            if (now != answered)
            {
                answered = now;
                replies.post();
            }
        }
        std::atomic<int> asked { 0 };
        int answered = 0; // the load thread's own
        CountingSemaphore replies;
    };

    const auto loader = ImpulseLoadThread::acquire();
    const auto echo = std::make_shared<Echo>();
    loader->add (echo);
    for (int i = 1; i <= rounds; ++i)
    {
        echo->asked = i;
        loader->wake();
        if (! echo->replies.waitUntil (Clock::now() + patience))
            return 1;
    }
    return 0;
}
} // namespace wakecheck
