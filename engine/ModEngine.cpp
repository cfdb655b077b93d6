/*
 * Turns the twelve slots into offsets on the raw parameter values once per block. assignParameters
 * builds four parallel tables indexed by position in slot 0's target choice list, then binds each
 * slot. process sums each slot's LFO or shared-target envelope offset per target in normalised
 * units and stores the clamped result into the raw atomic, leaving the parameter object at its set
 * value. Targets no longer modulated get their set value written back.
 */
#include "engine/ModEngine.h"

#include <algorithm>

void ModEngine::addParameters (std::vector<std::unique_ptr<juce::RangedAudioParameter>>& params, const juce::StringArray& targets)
{
    for (int k = 0; k < numSlots; ++k)
        ModSlot::addParameters (params, k, targets);
}

juce::String ModEngine::resGlobalFlagId (const juce::String& id)
{
    if (! id.startsWith ("res"))
        return {};
    // Only the digits right after "res" count: "res12_Plate_aspect" gives "12" and so
    // "res12_global", while "resonance" has none and gives an empty string.
    const auto digits = id.substring (3).initialSectionContainingOnly ("0123456789");
    if (digits.isEmpty())
        return {};
    return "res" + juce::String (digits.getIntValue()) + "_global";
}

namespace
{
bool isPerVoiceId (const juce::String& id)
{
    // Decided by prefix alone, so every "res" id counts as per-voice; process then checks that
    // resonator's global flag.
    return id.startsWith ("src") || id.startsWith ("res") || id.startsWith ("mtx_");
}

bool contains (const std::vector<int>& list, int t) noexcept
{
    return std::find (list.begin(), list.end(), t) != list.end();
}
} // namespace

void ModEngine::assignParameters (juce::AudioProcessorValueTreeState& tree)
{
    // Restored while the old tables still hold the indices that the lists refer to.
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
        // The "None" position keeps null entries so each table index stays equal to the choice
        // index; writeTarget and process skip the nulls.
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
    // Each slot adds at most one index per block, so these reservations keep process from
    // allocating.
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

    // The offset is in normalised units and the sum is clamped: a set value of 0.8 with an offset
    // of 0.5 stores the top of the range.
    const auto normalised = juce::jlimit (0.0f, 1.0f, parameter->getValue() + offset);
    // Without an offset the value is exactly the one the tree holds for the parameter.
    const auto raw =
        offset == 0.0f ? parameter->convertFrom0to1 (normalised) : parameter->getNormalisableRange().convertFrom0to1 (normalised);
    value->store (raw);
}

void ModEngine::process (int numSamples, double bpm, double ppqPosition, bool isPlaying) noexcept
{
    if (targetParameters.empty())
        return;

    // Block length in seconds for the LFOs: 512 samples at 48 kHz give about 0.0107 s. A negative
    // count or an unknown rate gives 0.
    const auto seconds = sampleRate > 0.0 ? (double) std::max (numSamples, 0) / sampleRate : 0.0;
    const auto numTargets = (int) targetParameters.size();
    modulatedTargets.clear();

    for (auto& slot : slots)
    {
        const auto t = ModSlot::truncatedIndex (slot.target);
        // Position 0 is never modulated, and neither is an index outside the table.
        if (t < 1 || t >= numTargets || targetParameters[(size_t) t] == nullptr)
            continue;

        float offset = 0.0f;
        // Index 1 is "ADSR"; any other value, -1 included, runs as an LFO.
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
            // gateOpen holds the state at the end of the previous block, so a note-on or note-off
            // fires only in the block where heldNotes crosses zero.
            if (heldNotes <= 0 && gateOpen && slot.envelope.isActive())
                slot.envelope.noteOff();
            else if (heldNotes > 0 && ! gateOpen)
                slot.envelope.noteOn();

            const auto env = ModSlot::advanceEnvelope (slot.envelope, slot.envelopeValue, numSamples);
            const auto v = targetParameters[(size_t) t]->getValue();
            offset = ModSlot::envelopeOffset (env, slot.amount != nullptr ? slot.amount->load (std::memory_order_relaxed) : 0.0f, v,
                                              slot.polarity != nullptr && slot.polarity->load (std::memory_order_relaxed) > 0.5f);
        }

        // Slots sharing a target add their offsets; the first one in a block overwrites whatever
        // the previous block left.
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

    // A target dropped since the last block gets its set value back.
    for (auto t : previousTargets)
        if (! contains (modulatedTargets, t))
            writeTarget (t, 0.0f);

    for (auto t : modulatedTargets)
        writeTarget (t, targetOffsets[(size_t) t]);

    previousTargets = modulatedTargets;
    gateOpen = heldNotes > 0;
}
