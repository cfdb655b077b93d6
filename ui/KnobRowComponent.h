#pragma once

#include "ui/widgets/QorlLookAndFeel.h"
#include "ui/widgets/QorlSlider.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

// A named rotary knob bound to a parameter (unbound when the tree lacks the id), drawn by the
// given look-and-feel with its name under it. centralValue, when given, is where its value arc starts.
std::unique_ptr<qorl::QorlSlider> makeNamedKnob (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId,
                                                 const juce::String& name, juce::LookAndFeel& lookAndFeel, bool centred = false);

// One row of named knobs in equal cells, each bound to typePrefix + "_" + its suffix: the shape
// shared by the common source knobs and the resonator type panels.
class KnobRowComponent : public juce::Component
{
public:
    struct KnobSpec
    {
        const char* name;
        const char* suffix;
        bool centred;
    };

    struct Knob
    {
        std::unique_ptr<qorl::QorlSlider> slider;
    };

    KnobRowComponent (juce::AudioProcessorValueTreeState& state, const juce::String& typePrefix, std::initializer_list<KnobSpec> specs);
    ~KnobRowComponent() override;

    void addKnob (Knob& knob, const juce::String& parameterId, const juce::String& name, bool centred);
    void resized() override;

    int getNumKnobs() const { return (int) knobOrder.size(); }
    qorl::QorlSlider& getKnob (int index) const { return *knobOrder[(size_t) index]->slider; }

    // The bounds of knob i of n in a row w wide and h high: equal cells of w / n, the
    // remainder left empty at the right, 2 px inside each cell.
    static juce::Rectangle<int> knobBounds (int index, int numKnobs, int width, int height);

protected:
    juce::AudioProcessorValueTreeState& state;
    const juce::String prefix;

private:
    // Declared before the knobs: it must outlive every control that draws with it.
    qorl::QorlLookAndFeel lookAndFeel;
    std::vector<Knob> knobs;
    std::vector<Knob*> knobOrder;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KnobRowComponent)
};
