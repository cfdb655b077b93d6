#pragma once

#include "effects/Effect.h"

#include <functional>

struct EffectTypeInfo
{
    juce::String name;
    std::function<std::unique_ptr<Effect>()> create;
    // The panel, built on the editor's own instance and on the instance that plays the slot.
    std::function<std::unique_ptr<juce::Component> (Effect& effect, Effect& live, juce::AudioProcessorValueTreeState&, const juce::String&)> makeEditor;
    int editorWidth = 0;
    int editorHeight = 0;
};

class EffectFactory
{
public:
    static const std::vector<EffectTypeInfo>& types();
    // "Off" followed by every effect name.
    static juce::StringArray typeChoices();
};
