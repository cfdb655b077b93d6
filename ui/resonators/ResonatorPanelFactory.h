#pragma once

#include "ui/ModulePanelRow.h"

// The editor panel of each resonator type. Rows follow ResonatorFactory::types() and carry its
// ids as their names.
class ResonatorPanelFactory
{
public:
    static const std::vector<ModulePanelRow>& types();
    // The panel of the type with that id on its type prefix; an empty component for an id without a row.
    static std::unique_ptr<juce::Component> makeEditor (const juce::String& id, juce::AudioProcessorValueTreeState& state,
                                                        const juce::String& typePrefix);
};

// A centred line of text in place of knobs, for the types without parameters.
std::unique_ptr<juce::Component> makeInfoComponent (const juce::String& text);
