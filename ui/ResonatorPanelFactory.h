#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <vector>

// The editor panel of each resonator type, kept here rather than beside the DSP so the sound
// modules never depend on the editor. Rows follow ResonatorFactory::types() and carry its ids.
struct ResonatorPanelType
{
    juce::String id;
    std::function<std::unique_ptr<juce::Component> (juce::AudioProcessorValueTreeState&, const juce::String& typePrefix)> makeEditor;
};

class ResonatorPanelFactory
{
public:
    static const std::vector<ResonatorPanelType>& types();
    // The panel of the type with that id on its type prefix; an empty component for an id without a row.
    static std::unique_ptr<juce::Component> makeEditor (const juce::String& id,
                                                        juce::AudioProcessorValueTreeState& state,
                                                        const juce::String& typePrefix);
};

// A centred line of text in place of knobs, for the types without parameters.
std::unique_ptr<juce::Component> makeInfoComponent (const juce::String& text);
