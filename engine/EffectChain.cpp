/*
 * Runs a chain's four effect slots in order and binds each slot to its parameters: one type choice
 * per slot, plus a full parameter set for every effect kind the factory lists. Processing and
 * parameter checks reach each slot's selected effect; preparation and tempo reach every instance.
 * Reverb and cabinet effects are found by dynamic_cast. A patch change asks only the selected ones
 * for responses, waits for them up to a deadline, then installs what was built.
 */
#include "engine/EffectChain.h"

#include "core/ParameterTable.h"
#include "effects/Cab.h"
#include "effects/ConvolReverb.h"
#include "effects/EffectFactory.h"

namespace
{
// "Off" then the effect names: choice 0 plays nothing.
constexpr auto typeSpec = brisquell::choice (0, "type", " Type", &EffectFactory::typeChoices, 0);

// Every convolution effect of a slot: its core, and the check that asks for its response.
template <typename Visit>
void forEachConvolution (EffectSlot& slot, Visit&& visit)
{
    // Only reverb and cabinet adapters are visited. The visitor gets the effect, its convolution
    // core and a callable that runs that adapter's own parameter check.
    for (auto& effect : slot.effects)
    {
        if (auto* reverb = dynamic_cast<ConvolReverbAdapter*> (effect.get()))
            visit (*effect, reverb->dsp.core, [reverb] { reverb->dsp.checkParameters(); });
        else if (auto* cab = dynamic_cast<CabAdapter*> (effect.get()))
            visit (*effect, cab->dsp.core, [cab] { cab->dsp.checkParameters(); });
    }
}
} // namespace

juce::String EffectChain::typeId (const juce::String& slotPrefix)
{
    return brisquell::makeId (slotPrefix, typeSpec.name);
}

void EffectChain::addParameters (ParameterList& params, const juce::String& chainPrefix)
{
    for (int j = 0; j < numSlots; ++j)
    {
        const auto prefix = slotPrefix (chainPrefix, j);
        // The type choice comes first. Then every factory type declares its parameters under the
        // slot prefix plus the type's name, so each type's settings exist whichever one is
        // selected.
        params.push_back (brisquell::createParameter (typeSpec, prefix, prefix, 0));
        for (const auto& row : EffectFactory::types())
            row.create()->addParametersToLayout (params, brisquell::makeId (prefix, row.name));
    }
}

void EffectChain::prepare (double sampleRate, int numChannels, int maximumBlockSize)
{
    // -1 is never a real tempo, so the first setTempo after preparation always reaches the
    // effects.
    tempo = -1.0;
    for (auto& slot : slots)
        for (auto& effect : slot.effects)
            effect->prepare (sampleRate, numChannels, maximumBlockSize);
}

void EffectChain::assignParameters (juce::AudioProcessorValueTreeState& tree, const juce::String& chainPrefix)
{
    const auto& rows = EffectFactory::types();
    for (int j = 0; j < numSlots; ++j)
    {
        auto& slot = slots[(size_t) j];
        const auto prefix = slotPrefix (chainPrefix, j);
        slot.typeValue = brisquell::rawValue (tree, typeSpec, prefix);
        // slot.effects must keep the order of EffectFactory::types(), because effect k takes the
        // ids of row k.
        for (size_t k = 0; k < slot.effects.size(); ++k)
            slot.effects[k]->assignParameters (tree, brisquell::makeId (prefix, rows[k].name));

        // Each slot's engines lie on a grid of their own, the same in every instance of the
        // instrument, so two renders of one project round every sample alike.
        int seed = (chainPrefix == "master" ? numSlots : 0) + j;
        // With 4 slots, bus slot 1 starts at seed 1 and master slot 1 at 5. A second convolution
        // in the same slot adds 8, giving 9 or 13, so no two cores of either chain share a seed.
        forEachConvolution (slot, [&seed] (Effect&, ConvolutionCore& core, auto&&) {
            core.setStagger (seed);
            seed += 2 * numSlots;
        });
    }
}

void EffectChain::setTempo (double bpm)
{
    // Every sub-block hands the tempo over; the effects hear of it only when it moves.
    if (bpm == tempo)
        return;
    tempo = bpm;
    for (auto& slot : slots)
        for (auto& effect : slot.effects)
            effect->setTempo (bpm);
}

void EffectChain::checkParameters()
{
    for (auto& slot : slots)
    {
        // The selection is refreshed before the check, so the check reaches the slot's current
        // choice.
        slot.refreshSelection();
        if (auto* effect = slot.selected())
            effect->checkParameters();
    }
}

void EffectChain::process (juce::AudioBuffer<float>& buffer)
{
    for (auto& slot : slots)
        slot.process (buffer);
}

void EffectChain::finishLoading()
{
    for (auto& slot : slots)
        for (auto& effect : slot.effects)
        {
            // Unlike the deadline version, this covers unselected instances too and has no time
            // limit.
            if (auto* reverb = dynamic_cast<ConvolReverbAdapter*> (effect.get()))
                reverb->dsp.finishLoading();
            else if (auto* cab = dynamic_cast<CabAdapter*> (effect.get()))
                cab->dsp.finishLoading();
        }
}

void EffectChain::requestResponses()
{
    for (auto& slot : slots)
    {
        slot.refreshSelection();
        const auto* selected = slot.selected();
        forEachConvolution (slot, [selected] (Effect& effect, ConvolutionCore&, auto&& check) {
            // Unselected reverbs and cabinets ask for nothing, so a change only builds responses
            // that will be heard.
            if (&effect == selected)
                check();
        });
    }
}

bool EffectChain::waitUntilBuilt (ConvolutionCore::Deadline deadline)
{
    bool built = true;
    for (auto& slot : slots)
        forEachConvolution (
            slot, [&built, deadline] (Effect&, ConvolutionCore& core, auto&&) { built = core.waitUntilBuilt (deadline) && built; });
    return built;
}

void EffectChain::installReady()
{
    for (auto& slot : slots)
        forEachConvolution (slot, [] (Effect&, ConvolutionCore& core, auto&&) { core.installReady(); });
}

bool EffectChain::finishLoading (ConvolutionCore::Deadline deadline)
{
    const auto built = waitUntilBuilt (deadline);
    // Installs even after a timeout, so whatever is ready plays; the result still says whether all
    // were built.
    installReady();
    return built;
}

void EffectChain::setWaitsForResponses (bool shouldWait) noexcept
{
    for (auto& slot : slots)
        forEachConvolution (slot, [shouldWait] (Effect&, ConvolutionCore& core, auto&&) { core.setWaitsForResponses (shouldWait); });
}

void EffectChain::reset()
{
    for (auto& slot : slots)
        slot.resetSounded();
}
