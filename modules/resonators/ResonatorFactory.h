#pragma once

#include "modules/resonators/Resonator.h"

#include <functional>

struct ResonatorTypeInfo
{
    juce::String id;
    std::function<std::unique_ptr<Resonator>()> create;
    juce::String label;
};

class ResonatorFactory
{
public:
    static const std::vector<ResonatorTypeInfo>& types();
    // Per row its label when it has one, else its id; there is no "Off".
    static juce::StringArray typeChoices();
    // The row index of the id, or -1.
    static int indexOf (const juce::String& id);
};
