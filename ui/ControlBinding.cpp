/*
 * Fills combo boxes from a parameter's own choice list and binds them through attachIfPresent.
 */
#include "ui/ControlBinding.h"

juce::StringArray choicesOf (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId)
{
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (state.getParameter (parameterId)))
        return choice->choices;
    return {};
}

std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> attachChoices (juce::AudioProcessorValueTreeState& state,
                                                                                       const juce::String& parameterId, juce::ComboBox& box)
{
    // Cleared first, so calling this again on the same box does not append a second copy of the
    // choices.
    box.clear (juce::dontSendNotification);
    box.addItemList (choicesOf (state, parameterId), 1);
    return attachIfPresent (state, parameterId, box);
}
