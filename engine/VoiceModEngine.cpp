#include "engine/VoiceModEngine.h"

#include "engine/ModEngine.h"
#include "engine/ModSlot.h"

#include <algorithm>

void VoiceModEngine::buildCopies (juce::AudioProcessorValueTreeState& tree, ParamSource& source)
{
    entries.clear();

    auto* targetParameter = dynamic_cast<juce::AudioParameterChoice*> (tree.getParameter ("mod0_target"));
    const auto choices = targetParameter != nullptr ? targetParameter->choices : juce::StringArray();
    entryForChoice.assign ((size_t) choices.size(), -1);

    for (int c = 0; c < choices.size(); ++c)
    {
        const auto& id = choices[c];
        if (id == "None" || ! (id.startsWith ("src") || id.startsWith ("res") || id.startsWith ("mtx_")))
            continue;
        auto* base = tree.getRawParameterValue (id);
        auto* parameter = tree.getParameter (id);
        if (base == nullptr || parameter == nullptr)
            continue;

        entryForChoice[(size_t) c] = (int) entries.size();
        const auto globalFlag = ModEngine::resGlobalFlagId (id);
        VoiceModTarget entry { std::make_unique<std::atomic<float>> (base->load()), base, parameter,
                               globalFlag.isNotEmpty() ? tree.getRawParameterValue (globalFlag) : nullptr };
        source.addOverride (id, entry.voiceValue.get());
        entries.push_back (std::move (entry));
    }

    offsets.assign (entries.size(), 0.0f);

    for (int k = 0; k < (int) slots.size(); ++k)
    {
        const auto prefix = "mod" + juce::String (k) + "_";
        auto& slot = slots[(size_t) k];
        slot.target = tree.getRawParameterValue (prefix + "target");
        slot.type = tree.getRawParameterValue (prefix + "type");
        slot.attack = tree.getRawParameterValue (prefix + "attack");
        slot.decay = tree.getRawParameterValue (prefix + "decay");
        slot.sustain = tree.getRawParameterValue (prefix + "sustain");
        slot.release = tree.getRawParameterValue (prefix + "release");
        slot.amount = tree.getRawParameterValue (prefix + "amount");
        slot.polarity = tree.getRawParameterValue (prefix + "polarity");
    }
}

void VoiceModEngine::setSampleRate (double newSampleRate)
{
    sampleRate = newSampleRate;
    for (auto& slot : slots)
        slot.setSampleRate (newSampleRate);
}

void VoiceModEngine::process (int numSamples) noexcept
{
    if (entries.empty())
        return;

    for (auto& entry : entries)
        entry.voiceValue->store (entry.baseValue->load (std::memory_order_relaxed), std::memory_order_relaxed);
    std::fill (offsets.begin(), offsets.end(), 0.0f);

    const auto numChoices = (int) entryForChoice.size();
    for (auto& slot : slots)
    {
        if (! slot.isEnvelope())
            continue;

        const auto env = slot.advance (numSamples);

        const auto index = ModSlot::truncatedIndex (slot.target);
        if (index < 0 || index >= numChoices)
            continue;
        const auto e = entryForChoice[(size_t) index];
        if (e < 0)
            continue;

        auto& entry = entries[(size_t) e];
        // While the resonator slot is global the shared engine modulates its parameters.
        if (entry.resGlobalValue != nullptr && entry.resGlobalValue->load (std::memory_order_relaxed) > 0.5f)
            continue;

        offsets[(size_t) e] += ModSlot::envelopeOffset (env, slot.amount != nullptr ? slot.amount->load (std::memory_order_relaxed) : 0.0f,
                                                        entry.parameter->getValue(),
                                                        slot.polarity != nullptr && slot.polarity->load (std::memory_order_relaxed) > 0.5f);
    }

    for (size_t e = 0; e < entries.size(); ++e)
    {
        if (offsets[e] == 0.0f)
            continue;
        auto& entry = entries[e];
        const auto& range = entry.parameter->getNormalisableRange();
        const auto x = juce::jlimit (0.0f, 1.0f, juce::jlimit (0.0f, 1.0f, range.convertTo0to1 (entry.voiceValue->load (std::memory_order_relaxed))) + offsets[e]);
        entry.voiceValue->exchange (range.convertFrom0to1 (x));
    }
}

void VoiceModEngine::noteOn() noexcept
{
    for (auto& slot : slots)
        slot.noteOn();
}

void VoiceModEngine::noteOff() noexcept
{
    for (auto& slot : slots)
        slot.noteOff();
}
