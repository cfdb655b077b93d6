/*
 * Fills the whole component with the common source knobs bound under the type prefix.
 */
#include "ui/sources/NoiseSourceComponent.h"

NoiseSourceComponent::NoiseSourceComponent (juce::AudioProcessorValueTreeState& state, const juce::String& typePrefix)
    : common (state, typePrefix)
{
    addAndMakeVisible (common);
}

void NoiseSourceComponent::resized()
{
    common.setBounds (getLocalBounds());
}
