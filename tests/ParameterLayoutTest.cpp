/*
 * Checks that the plugin processor's parameter tree keeps its expected layout: the total count and
 * order of IDs, the size of each slot's ID group, the ranges and defaults of sampled parameters,
 * the display text of level controls, the modulation target list and version hints. It also checks
 * that the source, resonator and effect factories list and build their types in table order. One
 * processor is built for the whole suite, and every ParameterLayout test reads it through
 * `parameter`, which looks up a single ID, and `ids`, which lists all IDs in declaration order.
 */
#include <gtest/gtest.h>

#include "effects/Cab.h"
#include "effects/Compressor.h"
#include "effects/ConvolReverb.h"
#include "effects/EffectAdapter.h"
#include "effects/EffectFactory.h"
#include "effects/Equalizer.h"
#include "effects/Limiter.h"
#include "effects/Oct.h"
#include "effects/StereoDelay.h"
#include "effects/Transient.h"
#include "effects/Tube.h"
#include "engine/BrisquellAudioProcessor.h"
#include "modules/resonators/BeamStringResonator.h"
#include "modules/resonators/BlockResonator.h"
#include "modules/resonators/MembraneResonator.h"
#include "modules/resonators/PassthroughResonator.h"
#include "modules/resonators/PlateResonator.h"
#include "modules/resonators/ResonatorFactory.h"
#include "modules/resonators/WaveguideResonator.h"
#include "modules/sources/CracksSource.h"
#include "modules/sources/InputLeftSource.h"
#include "modules/sources/InputRightSource.h"
#include "modules/sources/NoiseSource.h"
#include "modules/sources/SourceFactory.h"
#include "modules/sources/WavetableOscSource.h"

#include <functional>

namespace
{
class ParameterLayout : public ::testing::Test
{
protected:
    // The processor is built once per suite, not per test, so building the parameter tree is paid
    // for once; the tests shown only query it.
    static void SetUpTestSuite() { processor = new BrisquellAudioProcessor(); }
    static void TearDownTestSuite()
    {
        delete processor;
        processor = nullptr;
    }

    // Throwing instead of returning null makes a missing ID fail the current test with the ID in
    // the message, rather than crashing on a null reference.
    static juce::RangedAudioParameter& parameter (const juce::String& id)
    {
        auto* p = processor->apvts.getParameter (id);
        if (p == nullptr)
            throw std::runtime_error (("missing parameter " + id).toStdString());
        return *p;
    }

    static juce::StringArray ids()
    {
        juce::StringArray result;
        // Each parameter is read through its RangedAudioParameter interface to get its ID, so the
        // result keeps the processor's own order.
        for (auto* p : processor->getParameters())
            result.add (dynamic_cast<juce::RangedAudioParameter*> (p)->getParameterID());
        return result;
    }

    // Declared inline so the static pointer needs no separate definition outside the class.
    static inline BrisquellAudioProcessor* processor = nullptr;
};

TEST_F (ParameterLayout, HasEveryParameterInDeclaredOrder)
{
    const auto all = ids();
    EXPECT_EQ (all.size(), 1225);
    EXPECT_EQ (all[0], "src0_type");
    EXPECT_EQ (all[1], "src0_Wavetable_attack");
    // The global parameters must be the last five declared, after every slot group.
    const juce::StringArray lastFive { "outputVolume", "numVoices", "portamento", "bus_postMaster", "bus_outVol" };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (all[all.size() - 5 + i], lastFive[i]);
}

TEST_F (ParameterLayout, GroupCountsMatchTheSlotLayout)
{
    // Each count covers every ID that starts with the prefix, so a slot prefix such as "src0_"
    // includes the IDs under its per-type prefixes, such as "src0_Wavetable_".
    const struct
    {
        const char* prefix;
        int count;
    } groups[] = {
        { "src0_", 50 },
        { "src3_", 50 },
        { "res0_", 51 },
        { "res2_", 51 },
        { "mtx_", 44 },
        { "bus_fx0_", 77 },
        { "bus_fx3_", 77 },
        { "master_fx1_", 77 },
        { "mod0_", 13 },
        { "mod11_", 13 },
        { "src0_Wavetable_", 12 },
        { "src1_Noise_", 9 },
        { "src2_Cracks_", 10 },
        { "src0_Input L_", 9 },
        { "src3_Input R_", 9 },
        { "res1_Waveguide_", 10 },
        { "res1_Plate_", 13 },
        { "res1_Membrane_", 13 },
        { "res1_BeamString_", 11 },
        { "bus_fx0_Delay_", 10 },
        { "bus_fx0_Tube_", 7 },
        { "bus_fx0_EQ_", 22 },
        { "bus_fx0_Oct_", 6 },
        { "bus_fx0_Comp_", 10 },
        { "bus_fx0_Limit_", 4 },
        { "bus_fx0_Transient_", 6 },
        { "bus_fx0_Cab_", 4 },
        { "bus_fx0_Reverb_", 7 },
    };
    const auto all = ids();
    for (const auto& group : groups)
    {
        int count = 0;
        for (const auto& id : all)
            count += id.startsWith (group.prefix) ? 1 : 0;
        EXPECT_EQ (count, group.count) << group.prefix;
    }
}

TEST_F (ParameterLayout, SlotAndGlobalParametersHaveTheirRangesAndDefaults)
{
    // Each row gives a parameter ID, its full display name, its range in real units and its
    // default in real units.
    const struct
    {
        const char* id;
        const char* name;
        float start, end, defaultValue;
    } rows[] = {
        { "src2_type", "src2 Type", 0, 5, 0 },
        { "res1_type", "res1 Type", 0, 5, 1 },
        { "res1_global", "res1 Global", 0, 1, 0 },
        { "res2_globalFreq", "res2 Global Freq", 20, 2000, 110 },
        { "res3_level", "res3 Level", -60, 12, 0 },
        { "bus_fx1_type", "bus_fx1 Type", 0, 9, 0 },
        { "master_fx0_type", "master_fx0 Type", 0, 9, 0 },
        { "outputVolume", "Output Volume", -60, 6, 0 },
        { "numVoices", "Voices", 1, 8, 8 },
        { "portamento", "Portamento", 0, 2000, 0 },
        { "bus_postMaster", "Bus Post Master", 0, 1, 0 },
        { "bus_outVol", "Send Output Volume", -60, 12, 0 },
        { "src0_Input L_attack", "src0_Input L Attack", 0, 10, 0.01f },
        { "src3_Input R_velLevel", "src3_Input R Vel>Level", 0, 1, 0 },
        { "src1_Wavetable_cutoff", "src1_Wavetable Cutoff", 20, 20000, 20000 },
        { "src1_Wavetable_tune", "src1_Wavetable Tune", -24, 24, 0 },
        { "src2_Cracks_density", "src2_Cracks Density", 1, 5000, 200 },
        { "res0_Plate_modes", "res0_Plate Modes", 1, 128, 32 },
        { "res0_Membrane_resSlopeOff", "res0_Membrane Res Slope Off", 0, 100, 40 },
        { "res0_BeamString_mix", "res0_BeamString Str/Beam", 0, 1, 0 },
        { "res0_Waveguide_fbCutoffOff", "res0_Waveguide FB Cutoff Off", 200, 20000, 2000 },
        { "res0_Waveguide_noteRel", "res0_Waveguide Note Rel", 1, 10000, 300 },
        { "mtx_g_0_8", "Mtx 0<-8", -1, 1, 0 },
        { "mtx_send_3", "Res 3 Send", -60, 12, -60 },
        { "mod4_syncrate", "Mod 4 Sync Rate", 0, 6, 2 },
        { "mod4_sustain", "Mod 4 Sustain", 0, 1, 0.8f },
        { "mod11_rate", "Mod 11 Rate", 0.01f, 40, 1 },
    };
    for (const auto& row : rows)
    {
        auto& p = parameter (row.id);
        EXPECT_EQ (p.getName (100), row.name) << row.id;
        EXPECT_FLOAT_EQ (p.getNormalisableRange().start, row.start) << row.id;
        EXPECT_FLOAT_EQ (p.getNormalisableRange().end, row.end) << row.id;
        // The default is stored normalised, so it is mapped back to real units first; the 1e-4
        // tolerance absorbs float rounding, for example for defaults such as 0.01 or 0.8.
        EXPECT_NEAR (p.convertFrom0to1 (p.getDefaultValue()), row.defaultValue, 1.0e-4f) << row.id;
    }
    // indexOf returns -1 when the ID is absent, so this requires that no parameter "mtx_g_0_4" is
    // declared.
    EXPECT_EQ (ids().indexOf ("mtx_g_0_4"), -1) << "a row never feeds itself";
}

TEST_F (ParameterLayout, TextFunctionsShowAndParseLevels)
{
    auto& level = parameter ("res0_level");
    // `show` maps a real value to 0..1 and asks for its text, allowing up to 100 characters;
    // `parse` does the reverse, mapping text to a real value.
    const auto show = [] (juce::RangedAudioParameter& p, float value) { return p.getText (p.convertTo0to1 (value), 100); };
    const auto parse = [] (juce::RangedAudioParameter& p, const char* text) { return p.convertFrom0to1 (p.getValueForText (text)); };

    // The cut to "-inf" falls between -59.95 and -59.94; above it, the value is shown with one
    // decimal and a " dB" suffix.
    EXPECT_EQ (show (level, -59.95f), "-inf dB");
    EXPECT_EQ (show (level, -59.94f), "-59.9 dB");
    EXPECT_EQ (show (level, -12.5f), "-12.5 dB");
    // Parsing is case-insensitive and accepts "inf" with or without a sign or unit; every form
    // maps to -60, the bottom of the range.
    for (auto* text : { "-inf", "INF dB", "Inf" })
        EXPECT_FLOAT_EQ (parse (level, text), -60.0f) << text;
    EXPECT_FLOAT_EQ (parse (level, "3.5 dB"), 3.5f);

    for (auto* id : { "outputVolume", "bus_outVol" })
    {
        // Unlike the slot levels, these two put their unit in the label, so the text itself has no
        // " dB".
        EXPECT_EQ (show (parameter (id), -59.9f), "-inf") << id;
        EXPECT_EQ (show (parameter (id), -59.8f), "-59.8") << id;
        EXPECT_EQ (parameter (id).getLabel(), "dB");
    }
    EXPECT_EQ (show (parameter ("portamento"), 250.0f), "250");
    EXPECT_EQ (parameter ("portamento").getLabel(), "ms");
}

TEST_F (ParameterLayout, ModulationTargetsAreTheContinuousParametersDeclaredBeforeThem)
{
    auto* target = dynamic_cast<juce::AudioParameterChoice*> (&parameter ("mod0_target"));
    ASSERT_NE (target, nullptr);
    const auto& list = target->choices;

    // Entry 0 is "None"; the other entries are parameter IDs used verbatim.
    EXPECT_EQ (list.size(), 881);
    EXPECT_EQ (list[0], "None");
    EXPECT_EQ (list[list.size() - 2], "mod11_rate");
    EXPECT_EQ (list[list.size() - 1], "mod11_depth");
    for (auto* present : { "res0_globalFreq", "res0_level", "mtx_g_3_8", "mod0_rate", "mod5_depth" })
        EXPECT_TRUE (list.contains (present)) << present;
    // Choice, switch and integer-like parameters, the globals and the target selector itself must
    // never be offered as targets.
    for (auto* absent : { "res0_type", "res0_global", "src0_type", "res0_Plate_modes", "outputVolume", "numVoices", "portamento",
                          "bus_postMaster", "bus_outVol", "mod0_target" })
        EXPECT_FALSE (list.contains (absent)) << absent;

    const auto all = ids();
    // Starting at 2 skips comparing against "None", which has no index. Stopping 24 entries before
    // the end leaves the trailing entries, which end with mod11_rate and mod11_depth, out of the
    // declaration-order check.
    for (int i = 2; i < list.size() - 24; ++i)
        EXPECT_LT (all.indexOf (list[i - 1]), all.indexOf (list[i])) << list[i];
    for (int k = 1; k < 12; ++k)
        EXPECT_EQ (dynamic_cast<juce::AudioParameterChoice*> (&parameter ("mod" + juce::String (k) + "_target"))->choices, list);
}

TEST_F (ParameterLayout, VersionHintsAreZeroExceptForEffects)
{
    for (auto* p : processor->getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        const auto id = ranged->getParameterID();
        // Effect slot parameters carry hint 1, except the slot's type selector and any Delay
        // parameter, which share hint 0 with everything else.
        const auto isEffect =
            (id.startsWith ("bus_fx") || id.startsWith ("master_fx")) && ! id.endsWith ("_type") && ! id.contains ("_Delay_");
        EXPECT_EQ (ranged->getVersionHint(), isEffect ? 1 : 0) << id;
    }
}

template <typename Type, typename Base>
bool isA (Base* made)
{
    // True when the object's dynamic type is Type or derives from it.
    return dynamic_cast<Type*> (made) != nullptr;
}

TEST (Factories, ListTheirTypesInTableOrder)
{
    // The "Off" entries in the source and effect choices have no row in types(), so those tables
    // have one row fewer than their choice lists; the resonator table has no "Off" and matches its
    // list one to one.
    EXPECT_EQ (SourceFactory::typeChoices(), juce::StringArray ({ "Off", "Wavetable", "Noise", "Cracks", "Input L", "Input R" }));
    EXPECT_EQ (ResonatorFactory::typeChoices(),
               juce::StringArray ({ "Passthrough", "Block", "Waveguide", "Plate rect.", "Membrane rect.", "Beam / String" }));
    EXPECT_EQ (EffectFactory::typeChoices(),
               juce::StringArray ({ "Off", "Delay", "Tube", "EQ", "Oct", "Comp", "Limit", "Transient", "Cab", "Reverb" }));

    // Each row makes the type its name stands for, in the table's order.
    const auto rowsMake = [] (const auto& types, const auto& checks) {
        // An ASSERT inside the lambda only returns from the lambda, so a size mismatch in one
        // factory still lets the later factories be checked.
        ASSERT_EQ (types.size(), checks.size());
        for (size_t i = 0; i < types.size(); ++i)
        {
            // Each row's create() builds a fresh object whose dynamic type is then checked against
            // the expected class at the same index.
            const auto made = types[i].create();
            EXPECT_TRUE (checks[i](made.get())) << "row " << i;
        }
    };
    using SourceCheck = std::function<bool (Source*)>;
    rowsMake (SourceFactory::types(),
              std::vector<SourceCheck> { isA<WavetableOscSource, Source>, isA<NoiseSource, Source>, isA<CracksSource, Source>,
                                         isA<InputLeftSource, Source>, isA<InputRightSource, Source> });
    using ResonatorCheck = std::function<bool (Resonator*)>;
    rowsMake (ResonatorFactory::types(),
              std::vector<ResonatorCheck> { isA<PassthroughResonator, Resonator>, isA<BlockResonator, Resonator>,
                                            isA<WaveguideResonator, Resonator>, isA<PlateResonator, Resonator>,
                                            isA<MembraneResonator, Resonator>, isA<BeamStringResonator, Resonator> });
    using EffectCheck = std::function<bool (Effect*)>;
    rowsMake (EffectFactory::types(), std::vector<EffectCheck> { isA<EffectAdapter<StereoDelay>, Effect>, isA<EffectAdapter<Tube>, Effect>,
                                                                 isA<EffectAdapter<Equalizer>, Effect>, isA<EffectAdapter<Oct>, Effect>,
                                                                 isA<EffectAdapter<Compressor>, Effect>,
                                                                 isA<EffectAdapter<Limiter>, Effect>, isA<EffectAdapter<Transient>, Effect>,
                                                                 isA<CabAdapter, Effect>, isA<ConvolReverbAdapter, Effect> });

    // Editor sizes as width and height, in the same order as the nine effect rows above, starting
    // with Delay.
    const std::pair<int, int> sizes[] = { { 600, 300 }, { 640, 300 }, { 600, 700 }, { 520, 320 }, { 600, 300 },
                                          { 520, 280 }, { 480, 300 }, { 600, 400 }, { 600, 400 } };
    for (size_t i = 0; i < std::size (sizes); ++i)
    {
        EXPECT_EQ (EffectFactory::types()[i].editorWidth, sizes[i].first);
        EXPECT_EQ (EffectFactory::types()[i].editorHeight, sizes[i].second);
    }
}
} // namespace
