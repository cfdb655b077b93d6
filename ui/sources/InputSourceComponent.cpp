/*
 * Fills the whole component with the common source knobs bound under the type prefix.
 */
#include "ui/sources/InputSourceComponent.h"

InputSourceComponent::InputSourceComponent (juce::AudioProcessorValueTreeState& state, const juce::String& typePrefix)
    : common (state, typePrefix)
{
    addAndMakeVisible (common);
}

void InputSourceComponent::resized()
{
    common.setBounds (getLocalBounds());
}
