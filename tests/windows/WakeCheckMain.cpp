// The wake of the impulse-load thread on Windows itself (run under wine by
// scripts/test-windows): the counting semaphore and the load thread built for Windows, checked
// as the unit tests check them on Linux. Prints one line per check, "ok" or "FAILED", and ends
// with "all wake checks passed" when none failed.
#include "WakeChecks.h"

#include <iostream>
#include <string>

namespace
{
int failures = 0;

void check (bool ok, const std::string& what)
{
    std::cout << (ok ? "ok      " : "FAILED  ") << what << std::endl;
    if (! ok)
        ++failures;
}
} // namespace

int main()
{
    using Clock = wakecheck::Clock;
    {
        CountingSemaphore semaphore;
        semaphore.post();
        semaphore.post();
        const auto both = semaphore.tryWait() && semaphore.waitUntil (Clock::now());
        check (both && ! semaphore.tryWait(), "posts made before the waits let exactly as many through");
        const auto deadline = Clock::now() + std::chrono::milliseconds (30);
        check (! semaphore.waitUntil (deadline) && Clock::now() >= deadline, "an unposted wait ends at its deadline, not before");
    }
    const auto count = wakecheck::postsFromOneThreadWaitsOnAnother (200000);
    check (count.early == 0 && count.missing == 0 && count.extra == 0,
           "200000 posts from one thread let exactly 200000 waits through on another (early " + std::to_string (count.early) + ", missing "
               + std::to_string (count.missing) + ", extra " + std::to_string (count.extra) + ")");
    check (wakecheck::lostInAHandOff (20000) == 0, "20000 hand-offs between two threads lose no wake");
    check (wakecheck::unansweredLoadThreadWakes (20000) == 0, "the impulse-load thread answers 20000 wakes in a row");

    std::cout << (failures == 0 ? "all wake checks passed" : "wake checks failed") << std::endl;
    return failures == 0 ? 0 : 1;
}
