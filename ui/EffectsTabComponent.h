/*
 * Declares the effects tab: a component built from the parameter tree plus bus and master effect
 * chains, painting and laying out through the framework's hooks.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "engine/EffectChain.h"

class EffectsTabComponent : public juce::Component
{
public:
    EffectsTabComponent (juce::AudioProcessorValueTreeState& state, EffectChain& busChain, EffectChain& masterChain);
    ~EffectsTabComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectsTabComponent)
};
