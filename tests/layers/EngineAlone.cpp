// Links the engine library and nothing of the editor: a reference from the engine up to
// the editor would leave this program unlinked.
#include "engine/BrisquellAudioProcessor.h"

int main()
{
    juce::ScopedJuceInitialiser_GUI framework;
    BrisquellAudioProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    return processor.hasEditor() || processor.createEditorIfNeeded() != nullptr ? 1 : 0;
}
