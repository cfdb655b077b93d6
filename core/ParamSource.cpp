/*
 * Resolves an id to its registered override first, then to the tree's raw value, else null; adding
 * an id again replaces its override.
 */
#include "core/ParamSource.h"

std::atomic<float>* ParamSource::getRawParameterValue (juce::StringRef id) const
{
    if (! overrides.empty())
    {
        const auto found = overrides.find (std::string (id.text.getAddress()));
        if (found != overrides.end())
            return found->second;
    }

    return apvts != nullptr ? apvts->getRawParameterValue (juce::String (id)) : nullptr;
}

void ParamSource::addOverride (const juce::String& id, std::atomic<float>* value)
{
    overrides[id.toStdString()] = value;
}
