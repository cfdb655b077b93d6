#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <limits>

// One bound parameter of a module and the raw value its last check saw: the one form of
// change detection. Checks compare exactly: a value read back from the tree is the very float that was stored, and
// an exact test costs one comparison per parameter in a block without changes.
struct WatchedParameter
{
    // An id the tree lacks leaves the pointer null, and a null pointer is never read.
    // Binding forgets the last-seen value, so the next check applies the parameter.
    void bind (std::atomic<float>* value) noexcept
    {
        raw = value;
        lastSeen = std::numeric_limits<float>::quiet_NaN();
    }

    void bind (juce::AudioProcessorValueTreeState& tree, const juce::String& id) { bind (tree.getRawParameterValue (id)); }

    // True when bound and the raw value differs from the one seen last (NaN never equals).
    bool changed (float& value) noexcept
    {
        if (raw == nullptr)
            return false;
        value = raw->load (std::memory_order_relaxed);
        if (value == lastSeen)
            return false;
        lastSeen = value;
        return true;
    }

    std::atomic<float>* raw = nullptr;
    float lastSeen = std::numeric_limits<float>::quiet_NaN();
};
