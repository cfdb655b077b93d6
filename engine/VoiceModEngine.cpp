#include "engine/VoiceModEngine.h"

#include "engine/ModEngine.h"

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
    {
        slot.envelope.setSampleRate (newSampleRate);
        slot.envelope.reset();
    }
}

// TODO(modulation): the per-voice envelopes.
void VoiceModEngine::process (int) {}

void VoiceModEngine::noteOn()
{
    for (auto& slot : slots)
        slot.envelope.noteOn();
}

void VoiceModEngine::noteOff()
{
    for (auto& slot : slots)
        slot.envelope.noteOff();
}
