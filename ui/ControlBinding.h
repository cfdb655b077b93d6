#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// The framework's attachments assert and dereference a null parameter when the tree lacks the
// id; a panel built for a type that declares fewer parameters keeps such a control unbound.
inline std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment>
bindComboBox (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId, juce::ComboBox& box)
{
    if (state.getParameter (parameterId) == nullptr)
        return {};
    return std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (state, parameterId, box);
}

inline std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment>
bindButton (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId, juce::Button& button)
{
    if (state.getParameter (parameterId) == nullptr)
        return {};
    return std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (state, parameterId, button);
}
