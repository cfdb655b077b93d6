#include "ui/sources/CracksSourceComponent.h"

CracksSourceComponent::CracksSourceComponent (juce::AudioProcessorValueTreeState& state, const juce::String& typePrefix)
    : density (makeNamedKnob (state, typePrefix + "_density", "Density", lookAndFeel)), common (state, typePrefix)
{
    addAndMakeVisible (*density);
    addAndMakeVisible (common);
}

CracksSourceComponent::~CracksSourceComponent()
{
    density->setLookAndFeel (nullptr);
}

void CracksSourceComponent::resized()
{
    const auto t = juce::jmin (getWidth(), getWidth() / 10);
    density->setBounds (2, 2, juce::jmax (0, t - 4), juce::jmax (0, getHeight() - 4));
    common.setBounds (t, 0, getWidth() - t, getHeight());
}
