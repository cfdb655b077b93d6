#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <type_traits>

// The framework's attachment for a control: a box, a button or a slider.
template <typename Control>
using AttachmentFor =
    std::conditional_t<std::is_base_of_v<juce::ComboBox, Control>, juce::AudioProcessorValueTreeState::ComboBoxAttachment,
                       std::conditional_t<std::is_base_of_v<juce::Button, Control>, juce::AudioProcessorValueTreeState::ButtonAttachment,
                                          juce::AudioProcessorValueTreeState::SliderAttachment>>;

// The property under which a bound control keeps its parameter's id, so the editor can be walked
// control by control and each held to its parameter.
inline const juce::Identifier boundParameterProperty { "parameterId" };

// The framework's attachments assert and dereference a null parameter when the tree lacks the
// id; a panel built for a type that declares fewer parameters keeps such a control unbound.
template <typename Control>
std::unique_ptr<AttachmentFor<Control>> attachIfPresent (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId,
                                                         Control& control)
{
    if (state.getParameter (parameterId) == nullptr)
        return {};
    control.getProperties().set (boundParameterProperty, parameterId);
    return std::make_unique<AttachmentFor<Control>> (state, parameterId, control);
}

// The parameter's choices, in its order; none when the id names no choice parameter.
juce::StringArray choicesOf (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId);

// Fills the box with the parameter's own choices (item ids from 1, as the attachment counts them)
// and binds it, so the box can never list what the parameter does not hold.
std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment>
attachChoices (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId, juce::ComboBox& box);
