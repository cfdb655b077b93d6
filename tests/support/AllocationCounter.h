#pragma once

// Counts heap allocations made by the current thread while a Scope is alive. The test
// binary replaces malloc and its relatives, so operator new and JUCE's HeapBlock are
// both seen; under the address sanitizer, which owns malloc, only operator new is.
namespace allocations
{
long countOnThisThread() noexcept;
bool countsMalloc() noexcept;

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
