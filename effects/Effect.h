#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "core/Parameters.h"

// One effect instance of an effect slot. Parameters are bound directly on the tree.
class Effect
{
public:
    virtual ~Effect() = default;
    virtual void prepare (double sampleRate, int numChannels, int maximumBlockSize) = 0;
    virtual void process (juce::AudioBuffer<float>& buffer) = 0;
    virtual void addParametersToLayout (ParameterList& parameters, const juce::String& prefix) = 0;
    virtual void assignParameters (juce::AudioProcessorValueTreeState& tree, const juce::String& prefix) = 0;
    virtual void checkParameters() = 0;

    // The block's tempo, handed to every instance; only tempo-synced effects use it.
    virtual void setTempo (double /*bpm*/) {}

    // Drops what is still sounding (delay lines, tails, envelopes) when a new patch takes
    // over. Audio thread: no allocation.
    virtual void reset() {}
};
