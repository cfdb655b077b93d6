#include "engine/ModEngine.h"

#include <algorithm>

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

namespace
{
bool isPerVoiceId (const juce::String& id)
{
    return id.startsWith ("src") || id.startsWith ("res") || id.startsWith ("mtx_");
}

bool contains (const std::vector<int>& list, int t) noexcept
{
    return std::find (list.begin(), list.end(), t) != list.end();
}
} // namespace

void ModEngine::assignParameters (juce::AudioProcessorValueTreeState& tree)
{
    restoreModulatedTargets();
    modulatedTargets.clear();
    previousTargets.clear();

    targetParameters.clear();
    targetValues.clear();
    targetIsPerVoice.clear();
    targetResGlobalValues.clear();

    auto* targetChoice = dynamic_cast<juce::AudioParameterChoice*> (tree.getParameter (ModSlot::parameterId (0, "target")));
    const auto choices = targetChoice != nullptr ? targetChoice->choices : juce::StringArray();

    for (const auto& id : choices)
    {
        if (id == "None")
        {
            targetParameters.push_back (nullptr);
            targetValues.push_back (nullptr);
            targetIsPerVoice.push_back (false);
            targetResGlobalValues.push_back (nullptr);
            continue;
        }

        const auto globalFlag = resGlobalFlagId (id);
        targetParameters.push_back (tree.getParameter (id));
        targetValues.push_back (tree.getRawParameterValue (id));
        targetIsPerVoice.push_back (isPerVoiceId (id));
        targetResGlobalValues.push_back (globalFlag.isNotEmpty() ? tree.getRawParameterValue (globalFlag) : nullptr);
    }

    targetOffsets.assign (targetParameters.size(), 0.0f);
    modulatedTargets.reserve ((size_t) numSlots);
    previousTargets.reserve ((size_t) numSlots);

    for (int k = 0; k < numSlots; ++k)
        slots[(size_t) k].bind (tree, k);
}

void ModEngine::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    for (auto& slot : slots)
        slot.reset (newSampleRate);

    restoreModulatedTargets();
    modulatedTargets.clear();
    previousTargets.clear();
    gateOpen = false;
}

void ModEngine::restoreModulatedTargets() noexcept
{
    for (auto* list : { &previousTargets, &modulatedTargets })
        for (auto t : *list)
            if (t >= 0 && t < (int) targetParameters.size())
                writeTarget (t, 0.0f);
}

void ModEngine::writeTarget (int t, float offset) noexcept
{
    auto* parameter = targetParameters[(size_t) t];
    auto* value = targetValues[(size_t) t];
    if (parameter == nullptr || value == nullptr)
        return;

    const auto normalised = juce::jlimit (0.0f, 1.0f, parameter->getValue() + offset);
    // Without an offset the value is exactly the one the tree holds for the parameter.
    const auto raw = offset == 0.0f ? parameter->convertFrom0to1 (normalised)
                                    : parameter->getNormalisableRange().convertFrom0to1 (normalised);
    value->store (raw);
}

void ModEngine::process (int numSamples, double bpm, double ppqPosition, bool isPlaying) noexcept
{
    if (targetParameters.empty())
        return;

    const auto seconds = sampleRate > 0.0 ? (double) std::max (numSamples, 0) / sampleRate : 0.0;
    const auto numTargets = (int) targetParameters.size();
    modulatedTargets.clear();

    for (auto& slot : slots)
    {
        const auto t = ModSlot::truncatedIndex (slot.target);
        if (t < 1 || t >= numTargets || targetParameters[(size_t) t] == nullptr)
            continue;

        float offset = 0.0f;
        if (ModSlot::truncatedIndex (slot.type) != 1)
        {
            offset = slot.lfoOffset (seconds, bpm, ppqPosition, isPlaying);
        }
        else
        {
            // Envelopes on source, matrix and non-global resonator targets follow each
            // voice's own note and run in the voices instead.
            auto* resGlobal = targetResGlobalValues[(size_t) t];
            if (targetIsPerVoice[(size_t) t] && ! (resGlobal != nullptr && resGlobal->load (std::memory_order_relaxed) > 0.5f))
                continue;

            ModSlot::setEnvelopeTimes (slot.envelope, slot.attack, slot.decay, slot.sustain, slot.release);
            if (heldNotes <= 0 && gateOpen && slot.envelope.isActive())
                slot.envelope.noteOff();
            else if (heldNotes > 0 && ! gateOpen)
                slot.envelope.noteOn();

            const auto env = ModSlot::advanceEnvelope (slot.envelope, slot.envelopeValue, numSamples);
            const auto v = targetParameters[(size_t) t]->getValue();
            offset = ModSlot::envelopeOffset (env, slot.amount != nullptr ? slot.amount->load (std::memory_order_relaxed) : 0.0f, v,
                                              slot.polarity != nullptr && slot.polarity->load (std::memory_order_relaxed) > 0.5f);
        }

        if (contains (modulatedTargets, t))
        {
            targetOffsets[(size_t) t] += offset;
        }
        else
        {
            targetOffsets[(size_t) t] = offset;
            modulatedTargets.push_back (t);
        }
    }

    for (auto t : previousTargets)
        if (! contains (modulatedTargets, t))
            writeTarget (t, 0.0f);

    for (auto t : modulatedTargets)
        writeTarget (t, targetOffsets[(size_t) t]);

    previousTargets = modulatedTargets;
    gateOpen = heldNotes > 0;
}
