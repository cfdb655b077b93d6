/*
 * Turns table rows into framework parameter objects. The prefix overload builds the id and display
 * name, the id overload picks the parameter class by the row's kind, and addParameters appends one
 * per row in table order, which fixes the saved order.
 */
#include "core/ParameterTable.h"

namespace brisquell
{
std::unique_ptr<juce::RangedAudioParameter> createParameter (const ParameterSpec& spec, const juce::String& prefix,
                                                             const juce::String& displayPrefix, int versionHint)
{
    // The display name joins displayPrefix and displayName with no separator, since the row brings
    // its own blank: "src0" and " Cab On" give "src0 Cab On".
    return createParameter (spec, juce::ParameterID { makeId (prefix, spec.name), versionHint }, displayPrefix + spec.displayName);
}

std::unique_ptr<juce::RangedAudioParameter> createParameter (const ParameterSpec& spec, const juce::ParameterID& id,
                                                             const juce::String& name)
{
    switch (spec.kind)
    {
        case ParameterKind::toggle:
            // A toggle defaults to on when its stored value is above 0.5; toggle() stores 1 or 0.
            return std::make_unique<juce::AudioParameterBool> (id, name, spec.defaultValue > 0.5f,
                                                               juce::AudioParameterBoolAttributes().withLabel (spec.label));
        case ParameterKind::choice:
            // A choiceList function, when set, replaces the '|' tokens; the default index is the
            // stored float truncated to an int.
            return std::make_unique<juce::AudioParameterChoice> (
                id, name, spec.choiceList != nullptr ? spec.choiceList() : juce::StringArray::fromTokens (spec.choices, "|", {}),
                (int) spec.defaultValue, juce::AudioParameterChoiceAttributes().withLabel (spec.label));
        case ParameterKind::integer:
            return std::make_unique<juce::AudioParameterInt> (id, name, (int) spec.minimum, (int) spec.maximum, (int) spec.defaultValue,
                                                              juce::AudioParameterIntAttributes().withLabel (spec.label));
        // Continuous rows leave the switch and become a float parameter below.
        case ParameterKind::continuous: break;
    }

    auto attributes = juce::AudioParameterFloatAttributes().withLabel (spec.label);
    if (spec.toText != nullptr)
        attributes = attributes.withStringFromValueFunction (spec.toText);
    if (spec.fromText != nullptr)
        attributes = attributes.withValueFromStringFunction (spec.fromText);
    return std::make_unique<juce::AudioParameterFloat> (
        id, name, juce::NormalisableRange<float> (spec.minimum, spec.maximum, spec.step, spec.skew), spec.defaultValue, attributes);
}

void addParameters (ParameterList& parameters, std::span<const ParameterSpec> table, const juce::String& prefix,
                    const juce::String& displayPrefix, int versionHint)
{
    for (const auto& spec : table)
        parameters.push_back (createParameter (spec, prefix, displayPrefix, versionHint));
}
} // namespace brisquell
