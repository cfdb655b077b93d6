#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <limits>

// One bound parameter of an effect and the raw value its last check saw. The effects
// compare exactly: a value read back from the tree is the very float that was stored, and
// an exact test costs one comparison per parameter in a block without changes.
struct WatchedParameter
{
    // An id the tree lacks leaves the pointer null, and a null pointer is never read.
    // Binding forgets the last-seen value, so the next check applies the parameter.
    void bind (juce::AudioProcessorValueTreeState& tree, const juce::String& id)
    {
        raw = tree.getRawParameterValue (id);
        lastSeen = std::numeric_limits<float>::quiet_NaN();
    }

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
