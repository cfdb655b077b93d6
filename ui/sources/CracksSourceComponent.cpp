/*
 * Lays out the crackle source: a Density knob bound to the prefix's "_density" parameter on the
 * left, and the shared source knobs in the rest. The destructor clears the knob's look-and-feel
 * before the members go.
 */
#include "ui/sources/CracksSourceComponent.h"

#include "ui/Layout.h"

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
    layout::Carver area (getLocalBounds());
    // The density knob takes 1 / leadingKnobShare of the whole width, measured before carving, and
    // the common row takes the rest.
    density->setBounds (area.left (getWidth() / layout::leadingKnobShare).reduced (layout::controlInset));
    common.setBounds (area.rest());
}
