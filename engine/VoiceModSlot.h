#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

// One modulation slot as a voice runs it: only the envelope matters here, the LFOs
// reach the voice through the shared values its copies start from every block.
struct VoiceModSlot
{
    std::atomic<float>* target = nullptr;
    std::atomic<float>* type = nullptr;
    std::atomic<float>* attack = nullptr;
    std::atomic<float>* decay = nullptr;
    std::atomic<float>* sustain = nullptr;
    std::atomic<float>* release = nullptr;
    std::atomic<float>* amount = nullptr;
    std::atomic<float>* polarity = nullptr;
    juce::ADSR envelope;
    // The envelope's value after the last sample it ran: a block of no samples keeps it.
    float envelopeValue = 0.0f;

    bool isEnvelope() const noexcept;
    void setSampleRate (double sampleRate);
    void noteOn() noexcept;
    void noteOff() noexcept;
    float advance (int numSamples) noexcept;
};
