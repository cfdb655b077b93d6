/*
 * Builds rows of named rotary knobs: the constructor creates one slider per spec through
 * makeNamedKnob, records each in knobOrder, and resized places knob i in equal column i.
 */
#include "ui/KnobRowComponent.h"

#include "ui/Layout.h"

std::unique_ptr<qorl::QorlSlider> makeNamedKnob (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId,
                                                 const juce::String& name, juce::LookAndFeel& lookAndFeel, bool centred)
{
    auto knob = std::make_unique<qorl::QorlSlider> (state, parameterId, name);
    knob->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    if (centred)
        knob->getProperties().set ("centralValue", 0.0);
    knob->setShowLabel (true);
    // The slider holds a reference to the look-and-feel, not a copy, so the caller must keep it
    // alive while the knob uses it.
    knob->setLookAndFeel (&lookAndFeel);
    return knob;
}

KnobRowComponent::KnobRowComponent (juce::AudioProcessorValueTreeState& stateToUse, const juce::String& typePrefix,
                                    std::initializer_list<KnobSpec> specs)
    : state (stateToUse), prefix (typePrefix)
{
    // Sized once, so the pointers in knobOrder stay valid.
    knobs.resize (specs.size());
    size_t i = 0;
    for (const auto& spec : specs)
    {
        // Parameter ids join prefix and suffix with an underscore: prefix "osc" and suffix "gain"
        // bind "osc_gain".
        addKnob (knobs[i], prefix + "_" + spec.suffix, spec.name, spec.centred);
        knobOrder.push_back (&knobs[i]);
        ++i;
    }
}

KnobRowComponent::~KnobRowComponent()
{
    // Sliders are detached from the member look-and-feel before any member is destroyed; null
    // slots are skipped.
    for (auto& knob : knobs)
        if (knob.slider != nullptr)
            knob.slider->setLookAndFeel (nullptr);
}

void KnobRowComponent::addKnob (Knob& knob, const juce::String& parameterId, const juce::String& name, bool centred)
{
    knob.slider = makeNamedKnob (state, parameterId, name, lookAndFeel, centred);
    addAndMakeVisible (*knob.slider);
}

juce::Rectangle<int> KnobRowComponent::knobBounds (int index, int numKnobs, int width, int height)
{
    // A row narrower than its knobs ends in empty cells.
    return layout::equalColumn ({ width, height }, index, numKnobs).reduced (layout::controlInset);
}

void KnobRowComponent::resized()
{
    // n counts knobOrder, so only knobs the constructor registered are placed; a Knob filled by a
    // later addKnob call gets no bounds here.
    const auto n = getNumKnobs();
    for (int i = 0; i < n; ++i)
        getKnob (i).setBounds (knobBounds (i, n, getWidth(), getHeight()));
}
