#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// An impulse response as handed to the convolver: equal-length float channels and the rate
// they were made for. Starts as one empty channel, like a freshly made impulse container.
class ImpulseBuffer
{
public:
    double sampleRate = 44100.0;

    void setNumChannels (int numChannels) { samples.setSize (juce::jmax (0, numChannels), samples.getNumSamples(), true, true, false); }
    void setLength (int numSamples) { samples.setSize (samples.getNumChannels(), juce::jmax (0, numSamples), true, true, false); }

    // Two channels of one zero sample: silence on both sides, so a dry path sees the same
    // gain on each (one channel would leave the right side unconvolved).
    void makeSilentStereo()
    {
        setNumChannels (2);
        setLength (1);
        samples.clear();
    }

    int getNumChannels() const noexcept { return samples.getNumChannels(); }
    int getLength() const noexcept { return samples.getNumSamples(); }
    float* getChannel (int channel) noexcept { return samples.getWritePointer (channel); }
    const float* getChannel (int channel) const noexcept { return samples.getReadPointer (channel); }

private:
    juce::AudioBuffer<float> samples { 1, 0 };
};
