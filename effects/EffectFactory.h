#pragma once

#include "effects/Effect.h"

#include <functional>

struct EffectTypeInfo
{
    juce::String name;
    std::function<std::unique_ptr<Effect>()> create;
    // The preferred size of the type's panel; the panels themselves belong to the editor,
    // which keeps them in a table of its own in this table's order.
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
