/*
 * Builds the one table of effect types, each pairing a display name and panel size with a function
 * that makes a fresh Effect. The slot's choice list is derived from that table, so a choice index
 * i above zero names the type at row i - 1.
 */
#include "effects/EffectFactory.h"

#include "effects/Cab.h"
#include "effects/Compressor.h"
#include "effects/ConvolReverb.h"
#include "effects/EffectAdapter.h"
#include "effects/Equalizer.h"
#include "effects/Limiter.h"
#include "effects/Oct.h"
#include "effects/StereoDelay.h"
#include "effects/Transient.h"
#include "effects/Tube.h"

namespace
{
template <typename EffectType>
EffectTypeInfo makeEntry (const char* name, int width, int height)
{
    // The capture-free lambda turns the concrete adapter into the Effect base pointer the table
    // stores.
    return { name, [] { return std::unique_ptr<Effect> (std::make_unique<EffectType>()); }, width, height };
}
} // namespace

const std::vector<EffectTypeInfo>& EffectFactory::types()
{
    // Built on the first call and kept for the process; Cab and Reverb bring their own adapters
    // instead of EffectAdapter.
    static const std::vector<EffectTypeInfo> registry {
        makeEntry<EffectAdapter<StereoDelay>> ("Delay", 600, 300),   makeEntry<EffectAdapter<Tube>> ("Tube", 640, 300),
        makeEntry<EffectAdapter<Equalizer>> ("EQ", 600, 700),        makeEntry<EffectAdapter<Oct>> ("Oct", 520, 320),
        makeEntry<EffectAdapter<Compressor>> ("Comp", 600, 300),     makeEntry<EffectAdapter<Limiter>> ("Limit", 520, 280),
        makeEntry<EffectAdapter<Transient>> ("Transient", 480, 300), makeEntry<CabAdapter> ("Cab", 600, 400),
        makeEntry<ConvolReverbAdapter> ("Reverb", 600, 400),
    };
    return registry;
}

juce::StringArray EffectFactory::typeChoices()
{
    juce::StringArray choices { "Off" };
    for (const auto& row : types())
        choices.add (row.name);
    return choices;
}
