#include "engine/PolySynth.h"

PolySynth::PolySynth()
{
    channelMessages.ensureSize (channelMessageBytes);
}

void PolySynth::renderNextBlock (juce::AudioBuffer<float>& output, const juce::MidiBuffer& midi, int startSample, int numSamples)
{
    bool anyLong = false;
    for (const auto event : midi)
        anyLong = anyLong || event.numBytes > 3;
    if (! anyLong)
    {
        juce::Synthesiser::renderNextBlock (output, midi, startSample, numSamples);
        return;
    }

    channelMessages.clear();
    size_t used = 0;
    // Each event takes its data plus a position and a length; beyond the reserve it would allocate.
    constexpr size_t header = sizeof (juce::int32) + sizeof (juce::uint16);
    for (const auto event : midi)
        if (event.numBytes <= 3 && used + header + (size_t) event.numBytes <= channelMessageBytes)
        {
            channelMessages.addEvent (event.data, event.numBytes, event.samplePosition);
            used += header + (size_t) event.numBytes;
        }
    juce::Synthesiser::renderNextBlock (output, channelMessages, startSample, numSamples);
}

int PolySynth::effectiveVoiceLimit() const noexcept
{
    return voiceLimit < 1 ? 1 : juce::jmin (voiceLimit, juce::jmax (1, getNumVoices()));
}

juce::SynthesiserVoice* PolySynth::findFreeVoice (juce::SynthesiserSound* sound, int midiChannel, int midiNote, bool steal) const
{
    const auto limit = juce::jmin (effectiveVoiceLimit(), getNumVoices());
    for (int j = 0; j < limit; ++j)
        if (auto* voice = getVoice (j); voice != nullptr && ! voice->isVoiceActive() && voice->canPlaySound (sound))
            return voice;

    return steal ? findVoiceToSteal (sound, midiChannel, midiNote) : nullptr;
}

juce::SynthesiserVoice* PolySynth::findVoiceToSteal (juce::SynthesiserSound* sound, int, int) const
{
    juce::SynthesiserVoice* oldest = nullptr;
    const auto limit = juce::jmin (effectiveVoiceLimit(), getNumVoices());
    for (int j = 0; j < limit; ++j)
    {
        auto* voice = getVoice (j);
        if (voice == nullptr || ! voice->canPlaySound (sound))
            continue;
        // Strictly older only: on equal note-on times the lower index stays.
        if (oldest == nullptr || voice->wasStartedBefore (*oldest))
            oldest = voice;
    }
    return oldest;
}

void PolySynth::handleMidiEvent (const juce::MidiMessage& message)
{
    if (message.isAllNotesOff() || message.isAllSoundOff())
    {
        allNotesOff (0, true);
        return;
    }
    juce::Synthesiser::handleMidiEvent (message);
}
