#include "engine/ModEngine.h"

namespace
{
struct SlotFloat
{
    const char* name;
    const char* word;
    float minimum, maximum, step, skew, defaultValue;
};
} // namespace

void ModEngine::addParameters (std::vector<std::unique_ptr<juce::RangedAudioParameter>>& params, const juce::StringArray& targets)
{
    const auto addFloat = [&params] (const juce::String& prefix, const juce::String& displayPrefix, const SlotFloat& p) {
        params.push_back (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { prefix + p.name, 0 },
                                                                       displayPrefix + p.word,
                                                                       juce::NormalisableRange<float> (p.minimum, p.maximum, p.step, p.skew),
                                                                       p.defaultValue));
    };
    const auto addChoice = [&params] (const juce::String& prefix, const juce::String& displayPrefix, const char* name, const char* word,
                                      const juce::StringArray& choices, int defaultIndex) {
        params.push_back (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { prefix + name, 0 }, displayPrefix + word, choices, defaultIndex));
    };

    for (int k = 0; k < numSlots; ++k)
    {
        const auto prefix = "mod" + juce::String (k) + "_";
        const auto displayPrefix = "Mod " + juce::String (k) + " ";

        addChoice (prefix, displayPrefix, "target", "Target", targets, 0);
        addChoice (prefix, displayPrefix, "type", "Type", { "LFO", "ADSR" }, 0);
        addChoice (prefix, displayPrefix, "shape", "Shape", { "Sine", "Tri", "Square", "Saw Up", "Saw Dn" }, 0);
        addFloat (prefix, displayPrefix, { "rate", "Rate", 0.01f, 40.0f, 0.001f, 0.3f, 1.0f });
        params.push_back (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { prefix + "sync", 0 }, displayPrefix + "Sync", false));
        addChoice (prefix, displayPrefix, "syncrate", "Sync Rate", { "1/1", "1/2", "1/4", "1/8", "1/16", "1/8T", "1/16T" }, 2);
        addFloat (prefix, displayPrefix, { "depth", "Depth", -1.0f, 1.0f, 0.001f, 1.0f, 0.0f });
        addFloat (prefix, displayPrefix, { "attack", "Attack", 0.0f, 10.0f, 0.001f, 0.3f, 0.01f });
        addFloat (prefix, displayPrefix, { "decay", "Decay", 0.0f, 10.0f, 0.001f, 0.3f, 0.1f });
        addFloat (prefix, displayPrefix, { "sustain", "Sustain", 0.0f, 1.0f, 0.001f, 1.0f, 0.8f });
        addFloat (prefix, displayPrefix, { "release", "Release", 0.0f, 10.0f, 0.001f, 0.3f, 0.2f });
        addFloat (prefix, displayPrefix, { "amount", "Amount", 0.0f, 1.0f, 0.001f, 1.0f, 1.0f });
        addChoice (prefix, displayPrefix, "polarity", "Polarity", { "-", "+" }, 0);
    }
}

juce::String ModEngine::resGlobalFlagId (const juce::String& id)
{
    if (! id.startsWith ("res"))
        return {};
    const auto digits = id.substring (3).initialSectionContainingOnly ("0123456789");
    if (digits.isEmpty())
        return {};
    return "res" + juce::String (digits.getIntValue()) + "_global";
}

void ModEngine::assignParameters (juce::AudioProcessorValueTreeState&) {} // TODO(modulation)
