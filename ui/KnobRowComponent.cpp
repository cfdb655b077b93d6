#include "ui/KnobRowComponent.h"

std::unique_ptr<qorl::QorlSlider> makeNamedKnob (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId,
                                                 const juce::String& name, juce::LookAndFeel& lookAndFeel, bool centred)
{
    auto knob = std::make_unique<qorl::QorlSlider> (state, parameterId, name);
    knob->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    if (centred)
        knob->getProperties().set ("centralValue", 0.0);
    knob->setShowLabel (true);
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
        addKnob (knobs[i], prefix + "_" + spec.suffix, spec.name, spec.centred);
        knobOrder.push_back (&knobs[i]);
        ++i;
    }
}

KnobRowComponent::~KnobRowComponent()
{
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
    const auto cell = juce::jmax (1, width / juce::jmax (1, numKnobs));
    // Cells are taken from what is left, so a row narrower than its knobs ends in empty ones.
    const auto x = juce::jmin (width, index * cell);
    const auto cw = juce::jmin (width - x, cell);
    return { x + 2, 2, juce::jmax (0, cw - 4), juce::jmax (0, height - 4) };
}

void KnobRowComponent::resized()
{
    const auto n = getNumKnobs();
    for (int i = 0; i < n; ++i)
        getKnob (i).setBounds (knobBounds (i, n, getWidth(), getHeight()));
}
