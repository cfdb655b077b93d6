#pragma once

// Counts heap allocations made by the current thread while a Scope is alive. The test
// binary replaces malloc and its relatives, so operator new and JUCE's HeapBlock are
// both seen.
namespace allocations
{
long countOnThisThread() noexcept;

class Scope
{
public:
    Scope() noexcept;
    ~Scope();
    long count() const noexcept;

private:
    long start;
};
} // namespace allocations
