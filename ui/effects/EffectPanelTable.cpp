#include "ui/effects/EffectPanelTable.h"

#include "effects/Cab.h"
#include "effects/ConvolReverb.h"
#include "effects/EffectAdapter.h"
#include "effects/Equalizer.h"
#include "ui/effects/CompressorComponent.h"
#include "ui/effects/LimiterComponent.h"
#include "ui/effects/OctComponent.h"
#include "ui/effects/StereoDelayComponent.h"
#include "ui/effects/TransientComponent.h"
#include "ui/effects/TubeComponent.h"

namespace
{
// The header alone, for the types whose panels come later.
class EffectCard : public EffectPanel
{
public:
    using EffectPanel::EffectPanel;

    void resized() override
    {
        auto header = headerRow (0.2f);
        layOutColumn ({ flexItem (header, 0.15f, { 0.0f, 0.0f, 5.0f, 10.0f }), juce::FlexItem().withFlex (1.0f, 1.0f, 0.0f) });
    }
};

// A slot whose instances were not made in the factory's order would hand a panel an effect
// of another type; that must not pass unnoticed, and must not reach the panel.
template <typename Adapter>
bool viewAs (Effect& effect, Effect& live, Adapter*& own, Adapter*& playing)
{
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
                 const juce::String& prefix) -> std::unique_ptr<juce::Component>
             {
                 Adapter *own = nullptr, *playing = nullptr;
                 if (! viewAs (effect, live, own, playing))
                     return {};
                 return std::make_unique<Panel> (own->dsp, playing->dsp, tree, prefix);
             } };
}

template <typename Adapter>
EffectPanelRow makeCardEntry (const char* name, EffectPanel::Style style, const char* onSuffix)
{
    return { name,
             [style, onSuffix] (Effect& effect, Effect& live, juce::AudioProcessorValueTreeState& tree,
                                const juce::String& prefix) -> std::unique_ptr<juce::Component>
             {
                 Adapter *own = nullptr, *playing = nullptr;
                 if (! viewAs (effect, live, own, playing))
                     return {};
                 return std::make_unique<EffectCard> (tree, prefix, style, onSuffix);
             } };
}
} // namespace

const std::vector<EffectPanelRow>& EffectPanelTable::rows()
{
    static const std::vector<EffectPanelRow> table {
        makeEntry<EffectAdapter<StereoDelay>, StereoDelayComponent> ("Delay"),
        makeEntry<EffectAdapter<Tube>, TubeComponent> ("Tube"),
        makeCardEntry<EffectAdapter<Equalizer>> (
            "EQ", { "Equalizer", juce::Colours::cyan.darker (3.0f), 3, juce::Colours::cyan }, "_EQ_On"),
        makeEntry<EffectAdapter<Oct>, OctComponent> ("Oct"),
        makeEntry<EffectAdapter<Compressor>, CompressorComponent> ("Comp"),
        makeEntry<EffectAdapter<Limiter>, LimiterComponent> ("Limit"),
        makeEntry<EffectAdapter<Transient>, TransientComponent> ("Transient"),
        makeCardEntry<CabAdapter> ("Cab", { "Cab", juce::Colours::orange.darker (4.0f), 2, juce::Colours::orange }, "_Cab_On"),
        makeCardEntry<ConvolReverbAdapter> (
            "Reverb", { "Convolution Reverb", juce::Colours::yellow.darker (3.0f), 3, juce::Colours::yellow }, "_Rev_On"),
    };
    return table;
}
