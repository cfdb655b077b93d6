/*
 * A juce::Component that takes the parameter tree but keeps nothing from it, and whose paint and
 * resized do nothing.
 */
#include "ui/ModulationComponent.h"

ModulationComponent::ModulationComponent (juce::AudioProcessorValueTreeState&)
{
}

ModulationComponent::~ModulationComponent() = default;

void ModulationComponent::paint (juce::Graphics&)
{
}

void ModulationComponent::resized()
{
}
