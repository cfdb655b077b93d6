/*
 * Defines the effects tab's constructor, destructor, paint and resized overrides; the constructor
 * keeps none of its arguments.
 */
#include "ui/EffectsTabComponent.h"

EffectsTabComponent::EffectsTabComponent (juce::AudioProcessorValueTreeState&, EffectChain&, EffectChain&)
{
}

EffectsTabComponent::~EffectsTabComponent() = default;

void EffectsTabComponent::paint (juce::Graphics&)
{
}

void EffectsTabComponent::resized()
{
}
