#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <vector>

// The editor panel of each source type, kept here rather than beside the DSP so the sound
// modules never depend on the editor. Rows follow SourceFactory::types() and carry its names.
struct SourcePanelType
{
    juce::String name;
    std::function<std::unique_ptr<juce::Component> (juce::AudioProcessorValueTreeState&, const juce::String& typePrefix)> makeEditor;
};

class SourcePanelFactory
{
public:
    static const std::vector<SourcePanelType>& types();
    // The panel of the named type on its type prefix; an empty component for a name without a row.
    static std::unique_ptr<juce::Component> makeEditor (const juce::String& name,
                                                        juce::AudioProcessorValueTreeState& state,
                                                        const juce::String& typePrefix);
};
