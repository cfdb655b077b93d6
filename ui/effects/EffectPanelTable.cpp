/*
 * Builds the table that turns an effect slot's type name into its editor panel. Each row pairs a
 * name with a factory. The factory checks that both the edited effect and the playing one are the
 * row's adapter type, then builds the panel from their dsp members.
 */
#include "ui/effects/EffectPanelTable.h"

#include "effects/Cab.h"
#include "effects/ConvolReverb.h"
#include "effects/EffectAdapter.h"
#include "effects/Equalizer.h"
#include "ui/effects/CabComponent.h"
#include "ui/effects/CompressorComponent.h"
#include "ui/effects/ConvolReverbComponent.h"
#include "ui/effects/EqualizerComponent.h"
#include "ui/effects/LimiterComponent.h"
#include "ui/effects/OctComponent.h"
#include "ui/effects/StereoDelayComponent.h"
#include "ui/effects/TransientComponent.h"
#include "ui/effects/TubeComponent.h"

namespace
{
// A slot whose instances were not made in the factory's order would hand a panel an effect
// of another type; that must not pass unnoticed, and must not reach the panel.
template <typename Adapter>
bool viewAs (Effect& effect, Effect& live, Adapter*& own, Adapter*& playing)
{
    // A wrong type makes dynamic_cast give null. The jassert stops only debug builds, so in
    // release the mismatch is reported by returning false.
    own = dynamic_cast<Adapter*> (&effect);
    playing = dynamic_cast<Adapter*> (&live);
    jassert (own != nullptr && playing != nullptr);
    return own != nullptr && playing != nullptr;
}

template <typename Adapter, typename Panel>
EffectPanelRow makeEntry (const char* name)
{
    return { name,
             [] (Effect& effect, Effect& live, juce::AudioProcessorValueTreeState& tree,
                 const juce::String& prefix) -> std::unique_ptr<juce::Component> {
                 // A captureless lambda. The panel gets the edited effect's dsp first and the live
                 // one second.
                 Adapter *own = nullptr, *playing = nullptr;
                 // On a type mismatch the factory returns an empty pointer, so callers must expect
                 // no panel.
                 if (! viewAs (effect, live, own, playing))
                     return {};
                 return std::make_unique<Panel> (own->dsp, playing->dsp, tree, prefix);
             } };
}

} // namespace

const std::vector<EffectPanelRow>& EffectPanelTable::rows()
{
    // A function-local static, built once on the first call with thread-safe initialisation. The
    // returned reference stays valid until program exit.
    static const std::vector<EffectPanelRow> table {
        makeEntry<EffectAdapter<StereoDelay>, StereoDelayComponent> ("Delay"),
        makeEntry<EffectAdapter<Tube>, TubeComponent> ("Tube"),
        makeEntry<EffectAdapter<Equalizer>, EqualizerComponent> ("EQ"),
        makeEntry<EffectAdapter<Oct>, OctComponent> ("Oct"),
        makeEntry<EffectAdapter<Compressor>, CompressorComponent> ("Comp"),
        makeEntry<EffectAdapter<Limiter>, LimiterComponent> ("Limit"),
        makeEntry<EffectAdapter<Transient>, TransientComponent> ("Transient"),
        makeEntry<CabAdapter, CabComponent> ("Cab"),
        makeEntry<ConvolReverbAdapter, ConvolReverbComponent> ("Reverb"),
    };
    return table;
}
