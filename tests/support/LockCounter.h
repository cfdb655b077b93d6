#pragma once

// Counts the mutexes the current thread locks while a Scope is alive, apart from one it is
// allowed to take (the synthesiser's own lock, which the audio thread holds by design). The
// test binary wraps pthread_mutex_lock, which every std::mutex, condition wait and
// juce::CriticalSection goes through: a block that waits for another thread shows here.
namespace locks
{
class Scope
{
public:
    explicit Scope (const void* allowed = nullptr) noexcept;
    ~Scope();
    long count() const noexcept;

private:
    long start;
    const void* previouslyAllowed;
};
} // namespace locks
