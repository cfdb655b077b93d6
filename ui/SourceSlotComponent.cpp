#include "ui/SourceSlotComponent.h"

SourceSlotComponent::SourceSlotComponent (juce::AudioProcessorValueTreeState&, const juce::String&)
{
}

SourceSlotComponent::~SourceSlotComponent() = default;

void SourceSlotComponent::paint (juce::Graphics&)
{
}

void SourceSlotComponent::resized()
{
}
