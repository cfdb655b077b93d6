/*
 * Pins down what each effect declares: ids, display names, order and version hints, then ranges,
 * steps, skews, defaults and choice lists. It also drives effects through EffectRig to check two
 * behaviours. The first checkParameters after binding applies every value. Turning an effect off
 * leaves audio bit-identical while any gain readout holds. declare and findIn read the
 * ParameterList that addParameters fills, with no processor involved.
 */
#include "EffectRig.h"

#include "effects/Compressor.h"
#include "effects/Equalizer.h"
#include "effects/Limiter.h"
#include "effects/Oct.h"
#include "effects/StereoDelay.h"
#include "effects/Transient.h"
#include "effects/Tube.h"

// Ids, names, order and version hints are the keys of saved sessions and presets.
namespace
{
// One declared parameter: the id, name and version hint that a saved session depends on.
struct Declared
{
    juce::String id, name;
    int versionHint;
};

// Names are read with a 200-character limit so none are cut short for the comparison.
template <typename T>
std::vector<Declared> declare (const juce::String& prefix)
{
    ParameterList parameters;
    T::addParameters (parameters, prefix);
    std::vector<Declared> out;
    for (auto& p : parameters)
        out.push_back ({ p->getParameterID(), p->getName (200), p->getVersionHint() });
    return out;
}

void expectDeclared (const std::vector<Declared>& declared, const juce::String& prefix, int versionHint,
                     const std::vector<std::pair<juce::String, juce::String>>& expected)
{
    // ASSERT returns from this helper only, so the index loop below never runs past declared when
    // the counts differ.
    ASSERT_EQ (declared.size(), expected.size()) << prefix;
    for (size_t i = 0; i < expected.size(); ++i)
    {
        // Ids and names are both the prefix followed by a suffix; name suffixes start with a
        // space.
        EXPECT_EQ (declared[i].id, prefix + expected[i].first) << i;
        EXPECT_EQ (declared[i].name, prefix + expected[i].second) << i;
        EXPECT_EQ (declared[i].versionHint, versionHint) << declared[i].id;
    }
}
} // namespace

TEST (EffectParameters, EveryEffectDeclaresItsIdsAndNamesInOrder)
{
    // The delay's parameters carry version hint 0; those of every other effect checked here carry
    // 1.
    expectDeclared (declare<StereoDelay> ("bus_fx0_Delay"), "bus_fx0_Delay", 0,
                    { { "_Del_On", " Del On" },
                      { "_Del_DelayL", " Del Delay L" },
                      { "_Del_DelayR", " Del Delay R" },
                      { "_Del_FdbkL", " Del Feedback L" },
                      { "_Del_FdbkR", " Del Feedback R" },
                      { "_Del_CrossFdbk", " Del Cross Feedback" },
                      { "_Del_FilterCutoff", " Del Filter Cutoff" },
                      { "_Del_FilterQ", " Del Filter Q" },
                      { "_Del_DryGain", " Del Dry Gain" },
                      { "_Del_WetGain", " Del Wet Gain" } });
    expectDeclared (declare<Tube> ("master_fx1_Tube"), "master_fx1_Tube", 1,
                    { { "_Tube_On", " Tube On" },
                      { "_Tube_Drive", " Tube Drive" },
                      { "_Tube_Bias", " Tube Bias" },
                      { "_Tube_Tone", " Tube Tone" },
                      { "_Tube_Sag", " Tube Sag" },
                      { "_Tube_Out", " Tube Out" },
                      { "_Tube_Model", " Tube Model" } });
    std::vector<std::pair<juce::String, juce::String>> eq { { "_EQ_On", " EQ On" }, { "_EQ_PostGain", " EQ Post Gain" } };
    // EQ has On and Post Gain, then Type, Freq, Q and Gain for each of five bands in the order LS,
    // B1, B2, B3, HS: 22 parameters.
    for (const auto* band : { "LS", "B1", "B2", "B3", "HS" })
        for (const auto* word : { "Type", "Freq", "Q", "Gain" })
            eq.emplace_back (juce::String ("_EQ_") + band + "_" + word, juce::String (" EQ ") + band + " " + word);
    expectDeclared (declare<Equalizer> ("bus_fx0_EQ"), "bus_fx0_EQ", 1, eq);
    expectDeclared (declare<Oct> ("bus_fx2_Oct"), "bus_fx2_Oct", 1,
                    { { "_Oct_On", " Oct On" },
                      { "_Oct_Dry", " Oct Dry" },
                      { "_Oct_Oct1", " Oct Oct1" },
                      { "_Oct_Oct2", " Oct Oct2" },
                      { "_Oct_Detect", " Oct Detect" },
                      { "_Oct_Tone", " Oct Tone" } });
    expectDeclared (declare<Compressor> ("bus_fx3_Comp"), "bus_fx3_Comp", 1,
                    { { "_Comp_On", " Comp On" },
                      { "_Comp_PreGain", " Comp Pre Gain" },
                      { "_Comp_Attack", " Comp Attack" },
                      { "_Comp_Release", " Comp Release" },
                      { "_Comp_Thresh", " Comp Thresh" },
                      { "_Comp_Ratio", " Comp Ratio" },
                      { "_Comp_Knee", " Comp Knee" },
                      { "_Comp_RelMode", " Comp Release Mode" },
                      { "_Comp_PeakRms", " Comp Peak/RMS" },
                      { "_Comp_Gain", " Comp Gain" } });
    expectDeclared (declare<Limiter> ("master_fx0_Limit"), "master_fx0_Limit", 1,
                    { { "_Lim_On", " Lim On" },
                      { "_Lim_Drive", " Lim Drive" },
                      { "_Lim_Ceiling", " Lim Ceiling" },
                      { "_Lim_Release", " Lim Release" } });
    expectDeclared (declare<Transient> ("master_fx3_Transient"), "master_fx3_Transient", 1,
                    { { "_Trans_On", " Trans On" },
                      { "_Trans_PreGain", " Trans Pre Gain" },
                      { "_Trans_Attack", " Trans Attack" },
                      { "_Trans_Sustain", " Trans Sustain" },
                      { "_Trans_Gain", " Trans Gain" },
                      { "_Trans_Character", " Trans Character" } });
}

namespace
{
struct RangeCase
{
    const char* effect;
    const char* suffix;
    float min, max, step, skew, defaultValue;
};

// Linear search by exact id; null when absent.
const juce::RangedAudioParameter* findIn (const ParameterList& list, const juce::String& id)
{
    for (auto& p : list)
        if (p->getParameterID() == id)
            return p.get();
    return nullptr;
}
} // namespace

TEST (EffectParameters, RangesStepsSkewsAndDefaults)
{
    // Distinct one-letter prefixes keep the ids of different effects apart in one list.
    ParameterList all;
    StereoDelay::addParameters (all, "d");
    Tube::addParameters (all, "t");
    Equalizer::addParameters (all, "e");
    Oct::addParameters (all, "o");
    Compressor::addParameters (all, "c");
    Limiter::addParameters (all, "l");
    Transient::addParameters (all, "r");

    // Each case lists prefix, suffix, min, max, step, skew and default; three use a skew below 1.
    const RangeCase cases[] = {
        { "d", "_Del_DelayR", 0.0f, 2.0f, 0.01f, 1.0f, 0.75f },       { "d", "_Del_FilterCutoff", 20.0f, 20000.0f, 0.01f, 1.0f, 20000.0f },
        { "d", "_Del_FilterQ", 0.1f, 10.0f, 0.01f, 1.0f, 0.707f },    { "t", "_Tube_Drive", 0.0f, 40.0f, 0.01f, 1.0f, 0.0f },
        { "t", "_Tube_Sag", 0.0f, 1.0f, 0.01f, 1.0f, 0.5f },          { "e", "_EQ_PostGain", -24.0f, 24.0f, 0.01f, 1.0f, 0.0f },
        { "e", "_EQ_LS_Freq", 20.0f, 20000.0f, 0.01f, 1.0f, 100.0f }, { "e", "_EQ_B3_Freq", 20.0f, 20000.0f, 0.01f, 1.0f, 3500.0f },
        { "e", "_EQ_HS_Q", 0.1f, 10.0f, 0.01f, 1.0f, 1.0f },          { "o", "_Oct_Oct1", -60.0f, 12.0f, 0.01f, 1.0f, -6.0f },
        { "o", "_Oct_Detect", 60.0f, 1500.0f, 1.0f, 0.5f, 400.0f },   { "o", "_Oct_Tone", 300.0f, 10000.0f, 1.0f, 0.5f, 2000.0f },
        { "c", "_Comp_Attack", 0.1f, 100.0f, 0.01f, 1.0f, 10.0f },    { "c", "_Comp_Release", 10.0f, 1000.0f, 0.01f, 1.0f, 100.0f },
        { "c", "_Comp_Ratio", 1.0f, 20.0f, 0.01f, 1.0f, 1.0f },       { "l", "_Lim_Ceiling", -24.0f, 0.0f, 0.1f, 1.0f, -0.3f },
        { "l", "_Lim_Release", 1.0f, 500.0f, 1.0f, 0.4f, 50.0f },     { "r", "_Trans_Attack", -100.0f, 100.0f, 0.01f, 1.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        const auto id = juce::String (c.effect) + c.suffix;
        auto* p = dynamic_cast<const juce::AudioParameterFloat*> (findIn (all, id));
        ASSERT_NE (p, nullptr) << id;
        EXPECT_FLOAT_EQ (p->range.start, c.min) << id;
        EXPECT_FLOAT_EQ (p->range.end, c.max) << id;
        EXPECT_FLOAT_EQ (p->range.interval, c.step) << id;
        EXPECT_FLOAT_EQ (p->range.skew, c.skew) << id;
        // The default is read back through the base class and converted to a plain value. It is
        // compared within half a step but no tighter than 1e-4, so 0.707 with step 0.01 may read
        // back as 0.71.
        EXPECT_NEAR (p->convertFrom0to1 (static_cast<const juce::AudioProcessorParameter*> (p)->getDefaultValue()), c.defaultValue,
                     std::max (1e-4f, 0.5f * c.step))
            << id; // defaults snap to the step
    }

    // Switches and choice indices are compared exactly as plain values; a choice default is its
    // index in that parameter's list.
    const std::pair<const char*, float> switches[] = { { "d_Del_On", 1.0f },     { "t_Tube_On", 0.0f },        { "e_EQ_On", 0.0f },
                                                       { "o_Oct_On", 1.0f },     { "c_Comp_On", 0.0f },        { "l_Lim_On", 0.0f },
                                                       { "r_Trans_On", 0.0f },   { "e_EQ_LS_Type", 3.0f },     { "e_EQ_B2_Type", 2.0f },
                                                       { "e_EQ_HS_Type", 4.0f }, { "r_Trans_Character", 1.0f } };
    for (const auto& [id, value] : switches)
    {
        auto* p = findIn (all, id);
        ASSERT_NE (p, nullptr) << id;
        EXPECT_EQ (p->convertFrom0to1 (static_cast<const juce::AudioProcessorParameter*> (p)->getDefaultValue()), value) << id;
    }
    auto* model = dynamic_cast<const juce::AudioParameterChoice*> (findIn (all, "t_Tube_Model"));
    ASSERT_NE (model, nullptr);
    EXPECT_EQ (model->choices, (juce::StringArray { "Standard", "Dynamic", "Triode", "Class AB" }));
    auto* types = dynamic_cast<const juce::AudioParameterChoice*> (findIn (all, "e_EQ_B1_Type"));
    ASSERT_NE (types, nullptr);
    EXPECT_EQ (types->choices, (juce::StringArray { "Low Pass", "High Pass", "Peak", "Low Shelf", "High Shelf" }));
    auto* modes = dynamic_cast<const juce::AudioParameterChoice*> (findIn (all, "c_Comp_RelMode"));
    ASSERT_NE (modes, nullptr);
    EXPECT_EQ (modes->choices, (juce::StringArray { "Linear", "Opto", "Vintage" }));
}

// Binding forgets what was seen, so the first check applies every parameter, even one that
// sits at the construction value; later checks apply only what changed.
TEST (EffectParameters, FirstCheckAppliesEverythingThenOnlyChanges)
{
    effecttest::EffectRig<Limiter> rig;
    // The first check after binding applies the default off, even though nothing changed.
    rig.effect.checkParameters();
    EXPECT_FALSE (rig.dsp().enabled.load()); // default off applied

    rig.set ("_Lim_On", 1.0f);
    rig.effect.checkParameters();
    EXPECT_TRUE (rig.dsp().enabled.load());

    // A fresh binding re-applies the tree's values over a state changed behind its back.
    rig.dsp().enabled = false;
    // The tree still reads on and has not changed, so this check leaves the direct write in place.
    rig.effect.checkParameters();
    EXPECT_FALSE (rig.dsp().enabled.load());
    // Rebinding forgets the values already seen, so the next check applies on again.
    rig.effect.assignParameters (rig.tree, rig.prefix);
    rig.effect.checkParameters();
    EXPECT_TRUE (rig.dsp().enabled.load());
}

namespace
{
// Processes a loud block with the effect on, then one with it off; the second must come out
// bit-identical, and a published gain readout must keep its last value.
template <typename T>
void expectOffLeavesBufferAlone (const juce::String& onSuffix, const juce::String& gainSuffix)
{
    effecttest::EffectRig<T> rig;
    rig.set (onSuffix, 1.0f);
    // A gain-like setting of 12 makes the on pass change the signal and any readout.
    rig.set (gainSuffix, 12.0f);
    auto loud = effecttest::makeNoise (2, 2048, 1.0f, 3);
    rig.process (loud);

    float gainBefore = 0.0f;
    // Only effects that have a currentGain member take the readout checks; for the others the
    // branch is discarded at compile time.
    if constexpr (requires { rig.dsp().currentGain; })
        gainBefore = rig.dsp().currentGain.load();

    // Switched off between blocks; the next process call must not touch the samples.
    rig.set (onSuffix, 0.0f);
    auto buffer = effecttest::makeNoise (2, 2048, 1.0f, 4);
    const auto input = buffer;
    rig.process (buffer);
    EXPECT_TRUE (effecttest::identical (buffer, input)) << onSuffix;

    if constexpr (requires { rig.dsp().currentGain; })
    {
        EXPECT_FALSE (rig.dsp().enabled.load()) << onSuffix;
        // The readout must hold the value from the last on block rather than reset.
        EXPECT_EQ (rig.dsp().currentGain.load(), gainBefore) << onSuffix;
    }
}
} // namespace

TEST (EffectParameters, OffLeavesTheBufferBitIdentical)
{
    // Each effect is checked with its on switch and one gain-like setting.
    expectOffLeavesBufferAlone<StereoDelay> ("_Del_On", "_Del_DryGain");
    expectOffLeavesBufferAlone<Tube> ("_Tube_On", "_Tube_Drive");
    expectOffLeavesBufferAlone<Equalizer> ("_EQ_On", "_EQ_PostGain");
    expectOffLeavesBufferAlone<Oct> ("_Oct_On", "_Oct_Dry");
    expectOffLeavesBufferAlone<Compressor> ("_Comp_On", "_Comp_PreGain");
    expectOffLeavesBufferAlone<Limiter> ("_Lim_On", "_Lim_Drive");
    expectOffLeavesBufferAlone<Transient> ("_Trans_On", "_Trans_PreGain");
}
