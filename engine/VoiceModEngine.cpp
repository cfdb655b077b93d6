/*
 * Gives each voice its own copies of the source, resonator and matrix parameters named in the
 * modulation target list, and moves them with the voice's envelopes each block. buildCopies must
 * run first: it sizes the copies and binds the slots, and useSharedValues accepts only a list
 * equal to the bases it collected. Each process resets every copy from its shared value, read
 * directly or through the once-per-sub-block SharedValues read, and then adds the summed envelope
 * offsets in normalised space. The read counter and the moved list let a voice that is one read
 * behind update only what changed.
 */
#include "engine/VoiceModEngine.h"

#include "engine/ModEngine.h"
#include "engine/ModSlot.h"

#include <algorithm>
#include <bit>

void VoiceModEngine::SharedValues::build (const std::vector<std::atomic<float>*>& newSources)
{
    sources = newSources;
    values.assign (sources.size(), 0.0f);
    moved.clear();
    moved.reserve (sources.size());
    // A voice that followed the last read holds reads - 1; this bump and the one in the next
    // refresh leave it two behind, so it copies everything. For example, 5 becomes 6 here and 7
    // after refresh, and 5 + 1 != 7.
    ++reads; // whatever a voice copied before follows no read of this list
    fresh = false;
}

void VoiceModEngine::SharedValues::refresh() noexcept
{
    if (fresh)
        return;
    fresh = true;
    ++reads;
    moved.clear();
    const auto count = sources.size();
    for (size_t e = 0; e < count; ++e)
    {
        const auto value = sources[e]->load (std::memory_order_relaxed);
        // By bits: a copy must end up holding the very float the shared value holds.
        if (std::bit_cast<std::uint32_t> (value) != std::bit_cast<std::uint32_t> (values[e]))
        {
            values[e] = value;
            moved.push_back ((int) e);
        }
    }
}

void VoiceModEngine::buildCopies (juce::AudioProcessorValueTreeState& tree, ParamSource& source)
{
    entries.clear();
    baseValues.clear();
    shared = nullptr;
    copiedRead = noRead;
    offsetCount = 0;

    auto* targetParameter = dynamic_cast<juce::AudioParameterChoice*> (tree.getParameter ("mod0_target"));
    const auto choices = targetParameter != nullptr ? targetParameter->choices : juce::StringArray();
    // Maps each choice index to its entry, or -1 for choices that are not copied. If mod0_target
    // is not a choice parameter, there are no choices and so no copies.
    entryForChoice.assign ((size_t) choices.size(), -1);

    const auto isCopied = [&] (const juce::String& id) {
        return id != "None" && (id.startsWith ("src") || id.startsWith ("res") || id.startsWith ("mtx_"))
               && tree.getRawParameterValue (id) != nullptr && tree.getParameter (id) != nullptr;
    };
    // Counts the copies first so that voiceValues is allocated exactly once before any pointer
    // into it is handed out.
    int copies = 0;
    for (const auto& id : choices)
        copies += isCopied (id) ? 1 : 0;
    voiceValues = std::make_unique<std::atomic<float>[]> ((size_t) copies);
    entries.reserve ((size_t) copies);
    baseValues.reserve ((size_t) copies);

    for (int c = 0; c < choices.size(); ++c)
    {
        const auto& id = choices[c];
        if (! isCopied (id))
            continue;
        auto* base = tree.getRawParameterValue (id);
        auto* copy = &voiceValues[entries.size()];
        copy->store (base->load());

        entryForChoice[(size_t) c] = (int) entries.size();
        const auto globalFlag = ModEngine::resGlobalFlagId (id);
        entries.push_back (
            { copy, base, tree.getParameter (id), globalFlag.isNotEmpty() ? tree.getRawParameterValue (globalFlag) : nullptr });
        baseValues.push_back (base);
        source.addOverride (id, copy);
    }

    for (int k = 0; k < (int) slots.size(); ++k)
    {
        const auto prefix = "mod" + juce::String (k) + "_";
        auto& slot = slots[(size_t) k];
        // A missing parameter leaves its pointer null. process checks amount and polarity for null
        // before reading them.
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

void VoiceModEngine::useSharedValues (SharedValues* values) noexcept
{
    // The copies index the shared values by entry, so only a list with the same bases in the same
    // order can stand in for reading them.
    shared = values != nullptr && values->sources == baseValues ? values : nullptr;
    copiedRead = noRead;
}

void VoiceModEngine::copySharedValues() noexcept
{
    // Every copy starts from its shared value, routed or not: that is how host automation
    // of any parameter reaches the voice, and how a copy whose route was removed returns.
    const auto count = baseValues.size();
    copiesMoved = true;
    if (shared == nullptr)
    {
        for (size_t e = 0; e < count; ++e)
            voiceValues[e].store (baseValues[e]->load (std::memory_order_relaxed), std::memory_order_relaxed);
        return;
    }

    shared->refresh();
    const auto* values = shared->values.data();
    // Copies that followed the previous read differ from the shared values only where a
    // shared value moved since or an envelope moved the copy; a second call within one
    // sub-block (a note on a voice idle at its start) finds only the envelopes' moves.
    if (copiedRead != shared->reads && copiedRead + 1 != shared->reads)
    {
        for (size_t e = 0; e < count; ++e)
            voiceValues[e].store (values[e], std::memory_order_relaxed);
    }
    else
    {
        // This is false only when no envelope moved a copy last block and no shared value changed
        // since the copies were last updated.
        copiesMoved = offsetCount > 0 || (copiedRead != shared->reads && ! shared->moved.empty());
        if (copiedRead != shared->reads)
            for (const auto e : shared->moved)
                voiceValues[(size_t) e].store (values[e], std::memory_order_relaxed);
        // Entries the envelopes offset last block no longer match their shared values, so they are
        // restored even when nothing shared moved.
        for (int m = 0; m < offsetCount; ++m)
        {
            const auto e = (size_t) offsetEntries[(size_t) m];
            voiceValues[e].store (values[e], std::memory_order_relaxed);
        }
    }
    copiedRead = shared->reads;
}

void VoiceModEngine::process (int numSamples) noexcept
{
    copiesMoved = true;
    if (entries.empty())
        return;

    copySharedValues();
    // This runs after copySharedValues, which needed last block's offset list.
    offsetCount = 0;

    int moved = 0;
    const auto numChoices = (int) entryForChoice.size();
    for (auto& slot : slots)
    {
        if (! slot.isEnvelope())
            continue;

        // The envelope advances before any target check, so its timing runs on even while its
        // target is invalid or global.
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

        const auto offset = ModSlot::envelopeOffset (env, slot.amount != nullptr ? slot.amount->load (std::memory_order_relaxed) : 0.0f,
                                                     entry.parameter->getValue(),
                                                     slot.polarity != nullptr && slot.polarity->load (std::memory_order_relaxed) > 0.5f);
        // Offsets on one target add up in slot order, from zero, as a sum per entry would.
        auto m = 0;
        while (m < moved && movedEntries[(size_t) m] != e)
            ++m;
        if (m == moved)
        {
            movedEntries[(size_t) moved] = e;
            movedOffsets[(size_t) moved++] = 0.0f;
        }
        movedOffsets[(size_t) m] += offset;
    }

    for (int m = 0; m < moved; ++m)
    {
        const auto offset = movedOffsets[(size_t) m];
        // A zero sum leaves the copy equal to its shared value, so it is not recorded for
        // restoring next block.
        if (offset == 0.0f)
            continue;
        offsetEntries[(size_t) offsetCount++] = movedEntries[(size_t) m];
        copiesMoved = true;
        auto& entry = entries[(size_t) movedEntries[(size_t) m]];
        const auto& range = entry.parameter->getNormalisableRange();
        // Example: a copy at 0.9 normalised with an offset of 0.3 gives 1.2, which is clamped to
        // 1.0, the range end.
        const auto x = juce::jlimit (
            0.0f, 1.0f, juce::jlimit (0.0f, 1.0f, range.convertTo0to1 (entry.voiceValue->load (std::memory_order_relaxed))) + offset);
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
