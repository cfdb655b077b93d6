#pragma once

#include "ui/ModulePanelRow.h"

// The editor panel of each source type. Rows follow SourceFactory::types() and carry its names.
class SourcePanelFactory
{
public:
    static const std::vector<ModulePanelRow>& types();
    // The panel of the named type on its type prefix; an empty component for a name without a row.
    static std::unique_ptr<juce::Component> makeEditor (const juce::String& name, juce::AudioProcessorValueTreeState& state,
                                                        const juce::String& typePrefix);
};
