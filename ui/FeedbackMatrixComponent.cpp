/*
 * Defines the matrix tab's constructor, destructor, paint and resized overrides; the constructor
 * keeps no reference to the tree.
 */
#include "ui/FeedbackMatrixComponent.h"

FeedbackMatrixComponent::FeedbackMatrixComponent (juce::AudioProcessorValueTreeState&)
{
}

FeedbackMatrixComponent::~FeedbackMatrixComponent() = default;

void FeedbackMatrixComponent::paint (juce::Graphics&)
{
}

void FeedbackMatrixComponent::resized()
{
}
