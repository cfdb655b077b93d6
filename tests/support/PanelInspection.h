#pragma once

#include "ui/widgets/QorlSlider.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <vector>

namespace juce
{
// Readable failure messages for lists of names and ids.
inline void PrintTo (const StringArray& strings, std::ostream* out)
{
    *out << "{ \"" << strings.joinIntoString ("\", \"") << "\" }";
}
} // namespace juce

namespace test
{
// Every descendant of root of type T, depth first in child order (the order a panel lays
// its controls out in).
template <typename T>
std::vector<T*> descendantsOf (juce::Component& root)
{
    std::vector<T*> found;
    for (auto* child : root.getChildren())
    {
        if (auto* match = dynamic_cast<T*> (child))
            found.push_back (match);
        const auto below = descendantsOf<T> (*child);
        found.insert (found.end(), below.begin(), below.end());
    }
    return found;
}

inline juce::StringArray namesOf (const std::vector<qorl::QorlSlider*>& sliders)
{
    juce::StringArray names;
    for (auto* slider : sliders)
        names.add (slider->getName());
    return names;
}

// The indices of the visible panels among a slot's panels.
inline std::vector<int> visiblePanels (const std::vector<std::unique_ptr<juce::Component>>& panels)
{
    std::vector<int> shown;
    for (size_t i = 0; i < panels.size(); ++i)
        if (panels[i]->isVisible())
            shown.push_back ((int) i);
    return shown;
}

// The ids of the processor's parameters whose value the action changed.
inline juce::StringArray parametersMovedBy (juce::AudioProcessor& processor, const std::function<void()>& action)
{
    const auto& parameters = processor.getParameters();
    std::vector<float> before;
    for (auto* p : parameters)
        before.push_back (p->getValue());
    action();
    juce::StringArray moved;
    for (size_t i = 0; i < (size_t) parameters.size(); ++i)
        if (parameters[(int) i]->getValue() != before[i])
            if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameters[(int) i]))
                moved.add (withId->paramID);
    return moved;
}

// Turns a knob well away from where it stands, as a user's drag would.
inline void turn (juce::Slider& slider)
{
    const auto p = slider.valueToProportionOfLength (slider.getValue());
    slider.setValue (slider.proportionOfLengthToValue (p < 0.5 ? 0.9 : 0.1), juce::sendNotificationSync);
}

// A choice or toggle parameter set in its own units from the message thread, as the
// editor's own controls, a program change or the host's automation on that thread do.
inline void setParameter (juce::AudioProcessorValueTreeState& state, const juce::String& id, float value)
{
    auto* parameter = state.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}
} // namespace test
