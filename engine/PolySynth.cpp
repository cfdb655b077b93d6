/*
 * Voice allocation is held to the first effectiveVoiceLimit voices: a free voice is sought only
 * among them, and stealing, when allowed, takes the oldest of them that can play the sound. All
 * notes off and all sound off release every voice at once, whatever the channel.
 */
#include "engine/PolySynth.h"

int PolySynth::effectiveVoiceLimit() const noexcept
{
    // Example: voiceLimit 12 with 8 voices gives 8, voiceLimit 0 gives 1, and with no voices added
    // jmax still yields 1.
    return voiceLimit < 1 ? 1 : juce::jmin (voiceLimit, juce::jmax (1, getNumVoices()));
}

juce::SynthesiserVoice* PolySynth::findFreeVoice (juce::SynthesiserSound* sound, int midiChannel, int midiNote, bool steal) const
{
    // The second jmin matters only with no voices: the limit of 1 then drops to 0 and getVoice is
    // never called.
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
        // Channel 0 in allNotesOff means every channel; tails are allowed, so voices release
        // rather than cut.
        allNotesOff (0, true);
        return;
    }
    juce::Synthesiser::handleMidiEvent (message);
}
