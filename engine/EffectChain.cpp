#include "engine/EffectChain.h"

#include "core/ParameterTable.h"
#include "effects/Cab.h"
#include "effects/ConvolReverb.h"
#include "effects/EffectFactory.h"

namespace
{
// "Off" then the effect names: choice 0 plays nothing.
constexpr auto typeSpec = brisquell::choice (0, "type", " Type", &EffectFactory::typeChoices, 0);
} // namespace

void EffectChain::addParameters (ParameterList& params, const juce::String& chainPrefix)
{
    for (int j = 0; j < numSlots; ++j)
    {
        const auto prefix = slotPrefix (chainPrefix, j);
        params.push_back (brisquell::createParameter (typeSpec, prefix, prefix, 0));
        for (const auto& row : EffectFactory::types())
            row.create()->addParametersToLayout (params, brisquell::makeId (prefix, row.name));
    }
}

void EffectChain::prepare (double sampleRate, int numChannels, int maximumBlockSize)
{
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
        for (size_t k = 0; k < slot.effects.size(); ++k)
            slot.effects[k]->assignParameters (tree, brisquell::makeId (prefix, rows[k].name));
    }
}

void EffectChain::setTempo (double bpm)
{
    for (auto& slot : slots)
        for (auto& effect : slot.effects)
            effect->setTempo (bpm);
}

void EffectChain::checkParameters()
{
    for (auto& slot : slots)
    {
        slot.refreshSelection();
        if (auto* effect = slot.selected())
            effect->checkParameters();
    }
}

void EffectChain::process (juce::AudioBuffer<float>& buffer)
{
    for (auto& slot : slots)
        if (auto* effect = slot.selected())
            effect->process (buffer);
}

void EffectChain::finishLoading()
{
    for (auto& slot : slots)
        for (auto& effect : slot.effects)
        {
            if (auto* reverb = dynamic_cast<ConvolReverbAdapter*> (effect.get()))
                reverb->dsp.finishLoading();
            else if (auto* cab = dynamic_cast<CabAdapter*> (effect.get()))
                cab->dsp.finishLoading();
        }
}
