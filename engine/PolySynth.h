#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// The framework's synthesiser with the instrument's voice limit and allocation rules.
class PolySynth : public juce::Synthesiser
{
public:
    int voiceLimit = 8;
};
