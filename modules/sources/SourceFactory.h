#pragma once

#include "modules/sources/Source.h"

#include <functional>

struct SourceTypeInfo
{
    juce::String name;
    std::function<std::unique_ptr<Source>()> create;
};

class SourceFactory
{
public:
    static const std::vector<SourceTypeInfo>& types();
    // "Off" followed by every type name: choice 0 is no source, choice i selects row i - 1.
    static juce::StringArray typeChoices();
};
