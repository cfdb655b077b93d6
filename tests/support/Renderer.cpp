/*
 * Drives the plugin processor as a host would and gathers what it writes. The constructor gives
 * the processor one input bus and one output bus, then prepares it. Scheduled MIDI waits in a
 * multimap ordered by time. render() cuts the requested length into host blocks and hands each
 * block the events that fall before its end. It runs processBlock inside counting scopes and
 * copies the output channels into one result buffer. position carries over between render calls,
 * so event times and input callbacks both use absolute samples.
 */
#include "Renderer.h"

#include "AllocationCounter.h"
#include "LockCounter.h"

#include <algorithm>

namespace test
{
Renderer::Renderer (double rate, int blockSize, int inputChannels, int outputChannels)
{
    const auto setOf = [] (int channels) {
        // A count of zero gives a disabled bus.
        return channels == 0 ? juce::AudioChannelSet::disabled() : juce::AudioChannelSet::canonicalChannelSet (channels);
    };
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (setOf (inputChannels));
    layout.outputBuses.add (setOf (outputChannels));
    processor.setBusesLayout (layout);
    prepare (rate, blockSize);
}

void Renderer::prepare (double rate, int blockSize)
{
    sampleRate = rate;
    hostBlockSize = blockSize;
    processor.setRateAndBufferSizeDetails (rate, blockSize);
    processor.prepareToPlay (rate, blockSize);
}

void Renderer::set (const juce::String& id, float value)
{
    auto* parameter = processor.apvts.getParameter (id);
    jassert (parameter != nullptr);
    // The parameter takes a normalised value, so the value in the parameter's own units is mapped
    // to 0 to 1 first.
    if (parameter != nullptr)
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

void Renderer::setRaw (const juce::String& id, float value)
{
    auto* raw = processor.apvts.getRawParameterValue (id);
    jassert (raw != nullptr);
    if (raw != nullptr)
        raw->store (value);
}

void Renderer::noteOn (juce::int64 at, int note, float velocity, int channel)
{
    events.emplace (at, juce::MidiMessage::noteOn (channel, note, velocity));
}

void Renderer::noteOff (juce::int64 at, int note, int channel)
{
    events.emplace (at, juce::MidiMessage::noteOff (channel, note));
}

void Renderer::controller (juce::int64 at, int number, int value, int channel)
{
    events.emplace (at, juce::MidiMessage::controllerEvent (channel, number, value));
}

void Renderer::message (juce::int64 at, const juce::MidiMessage& event)
{
    events.emplace (at, event);
}

juce::AudioBuffer<float> Renderer::render (int numSamples)
{
    const auto inputs = processor.getTotalNumInputChannels();
    const auto outputs = processor.getTotalNumOutputChannels();
    const auto channels = juce::jmax (inputs, outputs);

    juce::AudioBuffer<float> result (outputs, numSamples);
    result.clear();

    for (int done = 0; done < numSamples;)
    {
        // This runs before the block length is taken, so a change the callback makes to
        // hostBlockSize applies to this very block.
        if (beforeBlock)
            beforeBlock (position);
        // The last block may be short: 1000 samples in blocks of 512 give one block of 512 and one
        // of 488.
        const auto n = juce::jmin (hostBlockSize, numSamples - done);

        // One buffer serves as both input and output, so it needs as many channels as the larger
        // bus. Keeping the allocation avoids reallocating between blocks.
        block.setSize (channels, n, false, false, true);
        block.clear();
        if (input)
            for (int c = 0; c < inputs; ++c)
                for (int i = 0; i < n; ++i)
                    block.setSample (c, i, input (c, position + i));

        midi.clear();
        // This takes every event before the block's end. An event dated before position, such as
        // one scheduled in the past, lands at offset 0. With position 512 and n 512, an event at
        // 300 goes at offset 0, and an event at 1030 waits.
        const auto firstLater = events.lower_bound (position + n);
        for (auto e = events.begin(); e != firstLater; ++e)
            midi.addEvent (e->second, (int) std::max<juce::int64> (0, e->first - position));
        // Delivered events are dropped so that no later block sends them again.
        events.erase (events.begin(), firstLater);

        {
            // The counters cover processBlock alone, not the copying around it. The synthesiser's
            // render lock is handed to the lock scope.
            allocations::Scope scope;
            locks::Scope lockScope (&processor.getSynth().renderLock());
            processor.processBlock (block, midi);
            audioThreadAllocations += scope.count();
            audioThreadLocks += lockScope.count();
        }

        for (int c = 0; c < outputs; ++c)
            result.copyFrom (c, done, block, c, 0, n);
        position += n;
        done += n;
    }
    return result;
}

SynthVoice& Renderer::voice (int index) const
{
    // Each voice the synthesiser holds is cast to SynthVoice.
    return *dynamic_cast<SynthVoice*> (processor.getSynth().getVoice (index));
}

int Renderer::activeVoices() const
{
    // The voices are counted one by one through voice(), so each one must be a SynthVoice.
    int count = 0;
    for (int v = 0; v < processor.getSynth().getNumVoices(); ++v)
        count += voice (v).isVoiceActive() ? 1 : 0;
    return count;
}
} // namespace test
