/*
 * Defines the resonator slot's constructor, destructor, paint and resized, each with an empty
 * body.
 */
#include "ui/ResonatorSlotComponent.h"

ResonatorSlotComponent::ResonatorSlotComponent (juce::AudioProcessorValueTreeState&, const juce::String&)
{
}

ResonatorSlotComponent::~ResonatorSlotComponent() = default;

void ResonatorSlotComponent::paint (juce::Graphics&)
{
}

void ResonatorSlotComponent::resized()
{
}
