#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// The framework's synthesiser with the instrument's voice limit and allocation rules. Its
// renderNextBlock turns every event into a message object, which allocates for data longer
// than eight bytes (system exclusive) on the audio thread: the processor hands it three-byte
// channel messages only.
class PolySynth : public juce::Synthesiser
{
public:
    // Only the first voiceLimit voices take new notes; voices beyond it play out what they have.
    int voiceLimit = 8;

    // The limit as allocation applies it: at least one voice, never more than exist.
    int effectiveVoiceLimit() const noexcept;

    // The lock the framework holds while it renders and dispatches MIDI.
    const juce::CriticalSection& renderLock() const noexcept { return lock; }

protected:
    juce::SynthesiserVoice* findFreeVoice (juce::SynthesiserSound* sound, int midiChannel, int midiNote, bool steal) const override;
    juce::SynthesiserVoice* findVoiceToSteal (juce::SynthesiserSound* sound, int midiChannel, int midiNote) const override;
    // All sound off and all notes off release every voice whatever the channel: the
    // framework only releases the voices of the message's own channel.
    void handleMidiEvent (const juce::MidiMessage& message) override;
};
