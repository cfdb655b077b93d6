#pragma once

#include "engine/SynthVoice.h"
#include "ui/BrisquellPlugin.h"

#include <functional>
#include <map>

namespace test
{
// Plays MIDI, host input and parameter changes into a processor the way a host does and
// collects its output. Times are absolute sample positions counted from the first
// rendered sample, so events may be scheduled across several render calls.
class Renderer
{
public:
    // Prepared at once; pass a layout to start from mono or disabled buses.
    explicit Renderer (double sampleRate = 44100.0, int blockSize = 512, int inputChannels = 2, int outputChannels = 2);

    // Prepares again, as a host does when it (re)starts audio. Host blocks follow the new size.
    void prepare (double sampleRate, int blockSize);

    // A parameter's host value in its own units (dB, Hz, seconds, choice index...).
    // Source, resonator and matrix values reach a voice through the voice's own copy,
    // which preparation fills and the voice's modulation engine refreshes while the
    // voice sounds: prepare() again after setting them to have them in every copy at once.
    void set (const juce::String& id, float value);
    // Only the raw value the engine reads, as modulation writes it; the host value stays.
    void setRaw (const juce::String& id, float value);

    void noteOn (juce::int64 at, int note, float velocity = 1.0f, int channel = 1);
    void noteOff (juce::int64 at, int note, int channel = 1);
    void controller (juce::int64 at, int number, int value, int channel = 1);
    // Any other event, such as system exclusive data.
    void message (juce::int64 at, const juce::MidiMessage& event);

    // Renders numSamples in host blocks of hostBlockSize and returns the output channels.
    juce::AudioBuffer<float> render (int numSamples);

    // The voice at an index, to look at its state.
    SynthVoice& voice (int index) const;
    int activeVoices() const;

    BrisquellPlugin processor;
    // Host input by channel and absolute sample; silence when empty.
    std::function<float (int channel, juce::int64 sample)> input;
    // Called before each host block with its first sample, e.g. to move parameters or
    // change hostBlockSize.
    std::function<void (juce::int64 blockStart)> beforeBlock;
    // Host block length; prepare() sets it to the prepared size, a test may exceed it.
    int hostBlockSize = 512;
    double sampleRate = 44100.0;
    juce::int64 position = 0;
    // Heap allocations made inside processBlock, summed over every render.
    long audioThreadAllocations = 0;
    // Mutexes locked inside processBlock besides the synthesiser's own, over every render.
    long audioThreadLocks = 0;

private:
    // By time, equal times in the order given. A map, not a sorted vector: sorting and erasing
    // move-assign messages, and the framework's move assignment forgets the heap data of a
    // system exclusive message it overwrites.
    std::multimap<juce::int64, juce::MidiMessage> events;
    juce::AudioBuffer<float> block;
    juce::MidiBuffer midi;
};
} // namespace test
