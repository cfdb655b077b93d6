#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "core/ParamSource.h"
#include "core/Parameters.h"
#include "core/WatchedParameter.h"

#include <array>
#include <span>

// A module's parameters written once, as a table: each row gives the id, display name,
// kind, range, default, label and text functions of one parameter. The same table
// declares the parameters into the layout and binds the module to them, so an id can
// never be typed twice and drift. Rows are in declaration order, which is part of every
// saved state; each row carries its module's key (an enum) so that the compiler checks
// the keys run 0, 1, 2, ... down the table.
namespace brisquell
{
enum class ParameterKind { continuous, toggle, choice, integer };

struct ParameterSpec
{
    int key = 0;
    // The id is makeId (prefix, name); the display name is the display prefix followed by
    // displayName (which brings its own leading blank).
    const char* name = "";
    const char* displayName = "";
    ParameterKind kind = ParameterKind::continuous;
    float minimum = 0.0f, maximum = 1.0f, step = 0.0f, skew = 1.0f;
    float defaultValue = 0.0f;
    const char* label = "";
    // A choice's texts, separated by '|', or the function that lists them.
    const char* choices = "";
    juce::String (*toText) (float value, int maximumLength) = nullptr;
    float (*fromText) (const juce::String& text) = nullptr;
    juce::StringArray (*choiceList)() = nullptr;
};

struct Range
{
    float minimum, maximum, step = 0.0f, skew = 1.0f;
};

constexpr ParameterSpec continuous (int key, const char* name, const char* displayName, Range range, float defaultValue,
                                    const char* label = "", juce::String (*toText) (float, int) = nullptr,
                                    float (*fromText) (const juce::String&) = nullptr)
{
    return { key, name,   displayName, ParameterKind::continuous, range.minimum, range.maximum, range.step, range.skew, defaultValue, label,
             "",  toText, fromText };
}

constexpr ParameterSpec toggle (int key, const char* name, const char* displayName, bool defaultValue)
{
    return { key, name, displayName, ParameterKind::toggle, 0.0f, 1.0f, 1.0f, 1.0f, defaultValue ? 1.0f : 0.0f };
}

constexpr ParameterSpec choice (int key, const char* name, const char* displayName, const char* choices, int defaultIndex)
{
    return { key, name, displayName, ParameterKind::choice, 0.0f, 0.0f, 1.0f, 1.0f, (float) defaultIndex, "", choices };
}

constexpr ParameterSpec choice (int key, const char* name, const char* displayName, juce::StringArray (*choiceList)(), int defaultIndex)
{
    return { key,     name,    displayName, ParameterKind::choice, 0.0f, 0.0f, 1.0f, 1.0f, (float) defaultIndex, "", "",
             nullptr, nullptr, choiceList };
}

constexpr ParameterSpec integer (int key, const char* name, const char* displayName, int minimum, int maximum, int defaultValue)
{
    return { key, name, displayName, ParameterKind::integer, (float) minimum, (float) maximum, 1.0f, 1.0f, (float) defaultValue };
}

// True when row i carries key i: the table and its enum agree.
template <size_t N>
constexpr bool keysInOrder (const std::array<ParameterSpec, N>& table)
{
    for (size_t i = 0; i < N; ++i)
        if (table[i].key != (int) i)
            return false;
    return true;
}

// The parameter of one row under its full id and display name, for modules whose ids do
// not follow prefix + "_" + name (the feedback matrix).
std::unique_ptr<juce::RangedAudioParameter> createParameter (const ParameterSpec& spec, const juce::ParameterID& id,
                                                             const juce::String& displayName);

std::unique_ptr<juce::RangedAudioParameter> createParameter (const ParameterSpec& spec, const juce::String& prefix,
                                                             const juce::String& displayPrefix, int versionHint);

// Appends one parameter per row, in table order.
void addParameters (ParameterList& parameters, std::span<const ParameterSpec> table, const juce::String& prefix,
                    const juce::String& displayPrefix, int versionHint);

inline void addParameters (ParameterList& parameters, std::span<const ParameterSpec> table, const juce::String& prefix, int versionHint)
{
    addParameters (parameters, table, prefix, prefix, versionHint);
}

// Binds watched[i] to the parameter of row i, through the tree or a voice's parameter source.
template <typename Lookup>
void bindParameters (std::span<WatchedParameter> watched, std::span<const ParameterSpec> table, Lookup& lookup, const juce::String& prefix)
{
    jassert (watched.size() == table.size());
    for (size_t i = 0; i < table.size() && i < watched.size(); ++i)
        watched[i].bind (lookup.getRawParameterValue (makeId (prefix, table[i].name)));
}

// The raw value of one row's parameter, for modules that keep plain pointers and read
// them every check.
template <typename Lookup>
std::atomic<float>* rawValue (Lookup& lookup, const ParameterSpec& spec, const juce::String& prefix)
{
    return lookup.getRawParameterValue (makeId (prefix, spec.name));
}

// Points targets[i] at the raw value of row i.
template <typename Lookup>
void bindRawValues (std::span<std::atomic<float>** const> targets, std::span<const ParameterSpec> table, Lookup& lookup,
                    const juce::String& prefix)
{
    jassert (targets.size() == table.size());
    for (size_t i = 0; i < table.size() && i < targets.size(); ++i)
        *targets[i] = rawValue (lookup, table[i], prefix);
}
} // namespace brisquell
