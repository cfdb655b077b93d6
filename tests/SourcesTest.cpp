/*
 * Unit tests for the source modules a voice can play: the wavetable library and oscillator, noise,
 * crackle, the two host-input sources, their nine common parameters, and the inlined source
 * filter. Rig builds one source type with its own test parameter tree, prepares it, binds it
 * through ParamSource and reads the parameters once. set then writes a value through the host API
 * and calls checkParameters again, so each change reaches the source before render asks for
 * samples in blocks of at most 512. Most checks compare rendered samples exactly against table
 * values, a framework reference or a worked formula.
 */
#include <gtest/gtest.h>

#include "AudioMeasure.h"
#include "ParameterTree.h"
#include "Renderer.h"
#include "core/ParamSource.h"
#include "modules/sources/CracksSource.h"
#include "modules/sources/InputLeftSource.h"
#include "modules/sources/InputRightSource.h"
#include "modules/sources/NoiseSource.h"
#include "modules/sources/SourceFactory.h"
#include "modules/sources/SourceFilter.h"
#include "modules/sources/WavetableLibrary.h"
#include "modules/sources/WavetableOscSource.h"

#include <limits>
#include <random>

namespace
{
// Collects the parameters a source declares under prefix, which Rig hands to the test tree.
ParameterList parametersOf (Source& type, const juce::String& prefix)
{
    ParameterList params;
    type.addParametersToLayout (params, prefix);
    return params;
}

// A source of one type, prepared and bound to its own parameters as a voice would have it.
template <typename SourceType>
struct Rig
{
    // The source is prepared, bound and then read, in that order, so it starts from its parameter
    // defaults at the given rate.
    explicit Rig (const juce::String& typeName, double sampleRate = 48000.0) : prefix ("src0_" + typeName)
    {
        source.prepare ({ sampleRate, 512, 1 });
        source.assignParameters (params, prefix);
        source.checkParameters();
    }

    void set (const juce::String& name, float value)
    {
        // makeId joins the prefix and the name into the full ID, for example src0_Wavetable and
        // wave give src0_Wavetable_wave.
        auto* p = host.tree.getParameter (Source::makeId (prefix, name));
        ASSERT_NE (p, nullptr) << name;
        // convertTo0to1 maps the plain value onto the normalized range that setValueNotifyingHost
        // expects.
        p->setValueNotifyingHost (p->convertTo0to1 (value));
        source.checkParameters();
    }

    // Direct access to the atomic lets a test store values outside the parameter's range.
    std::atomic<float>* raw (const juce::String& name) { return host.tree.getRawParameterValue (Source::makeId (prefix, name)); }

    // Renders n samples in blocks of at most 512, the way a voice asks for them.
    std::vector<float> render (int n)
    {
        std::vector<float> out;
        out.reserve ((size_t) n);
        juce::AudioBuffer<float> block (1, 512);
        while ((int) out.size() < n)
        {
            // For example, n = 1100 renders 512, then 512, then 76.
            const auto count = std::min (512, n - (int) out.size());
            // Cleared before each call, so samples left from the previous block cannot pass for
            // output.
            block.clear();
            source.renderSource (block, 0, count);
            out.insert (out.end(), block.getReadPointer (0), block.getReadPointer (0) + count);
        }
        return out;
    }

    // Members are built in declaration order: host needs source and prefix, and params needs host,
    // so these must stay in this order.
    juce::String prefix;
    SourceType source;
    test::ParameterTree host { parametersOf (source, prefix) };
    ParamSource params { &host.tree };
};

const std::vector<float>& table (int index)
{
    // tables() is one shared vector, and samples is the 2048-point single cycle.
    return WavetableLibrary::tables()[(size_t) index].samples;
}

struct WavetableRig : Rig<WavetableOscSource>
{
    explicit WavetableRig (double sampleRate = 48000.0, float frequency = 440.0f) : Rig ("Wavetable", sampleRate)
    {
        // Sets the pitch and starts the note, as a voice does on note-on.
        source.setNoteFrequency (frequency);
        source.onNoteOn();
    }
};
} // namespace

//==============================================================================
TEST (WavetableLibrary, HoldsTheNineWavesInMenuOrder)
{
    EXPECT_EQ (WavetableLibrary::names(),
               juce::StringArray ({ "Sine", "Triangle", "Saw", "Square", "Pulse 25", "Half Sine", "Harmonics", "Noise Cyc", "Piano" }));
    // Every table is exactly one 2048-sample cycle.
    for (const auto& t : WavetableLibrary::tables())
        EXPECT_EQ (t.samples.size(), 2048u) << t.name;
    // Shared, not rebuilt per call.
    EXPECT_EQ (&WavetableLibrary::tables(), &WavetableLibrary::tables());
}

TEST (WavetableLibrary, TablesMatchTheirFormulasAtCheckPoints)
{
    struct Point
    {
        int wave, sample;
        float expected;
    };
    // The quarter points of a 2048-sample cycle fall at 512, 1024 and 1536. The sine peaks at 512.
    // The triangle rises from -1 at 0 to 1 at 1024. The saw ramps as 2j/2048 - 1. The square flips
    // at 1024, the pulse flips at 512 (25%), and the half sine is zero over the second half. The
    // piano rows read kPianoCycle: 160 is cycle[20], 216 is cycle[27], 1000 lies in the constant
    // tail, and 4 lies halfway between cycle[0] and cycle[1].
    const Point points[] = {
        { 0, 0, 0.0f },
        { 0, 512, 1.0f },
        { 0, 1536, -1.0f },
        { 1, 0, -1.0f },
        { 1, 512, 0.0f },
        { 1, 1024, 1.0f },
        { 1, 1536, 0.0f },
        { 2, 0, -1.0f },
        { 2, 1024, 0.0f },
        { 2, 2047, 2.0f * 2047.0f / 2048.0f - 1.0f },
        { 3, 0, 1.0f },
        { 3, 1023, 1.0f },
        { 3, 1024, -1.0f },
        { 3, 2047, -1.0f },
        { 4, 511, 1.0f },
        { 4, 512, -1.0f },
        { 4, 1024, -1.0f },
        { 5, 512, 1.0f },
        { 5, 1024, 0.0f },
        { 5, 1536, 0.0f },
        // sin(pi/2) * 0.6 + sin(pi) * 0.3 + sin(3pi/2) * 0.1
        { 6, 512, 0.5f },
        { 6, 1536, -0.5f },
        // The generator seeded with 0 gives 0 as its first float.
        { 7, 0, -1.0f },
        { 8, 160, 1.0f },
        { 8, 216, -0.4438542f },
        { 8, 1000, 0.0179134f },
        { 8, 4, 0.5f * (-0.001148f - 0.000186f) },
    };
    // The 2e-6 tolerance absorbs float rounding in the generated formulas.
    for (const auto& p : points)
        EXPECT_NEAR (table (p.wave)[(size_t) p.sample], p.expected, 2.0e-6f) << "wave " << p.wave << " sample " << p.sample;

    // The harmonic mix away from the symmetric points.
    const auto ph = 100.0f / 2048.0f;
    // 6.2831855 is 2*pi as a float; the three terms are harmonics 1, 2 and 3 at weights 0.6, 0.3
    // and 0.1.
    EXPECT_NEAR (table (6)[100], 0.6f * std::sin (6.2831855f * ph) + 0.3f * std::sin (12.566371f * ph) + 0.1f * std::sin (18.849556f * ph),
                 1.0e-6f);
}

// Each band-limited cycle holds its table's harmonics up to its limit, and none above.
TEST (WavetableLibrary, BandLimitedCyclesKeepTheHarmonicsUpToTheirLimit)
{
    // Computes DFT bin h of a cycle and scales it by N/2, so a unit sine at harmonic h reads 1.
    const auto harmonic = [] (const std::vector<float>& cycle, int h) {
        std::complex<double> sum;
        for (size_t j = 0; j < cycle.size(); ++j)
            sum += (double) cycle[j] * std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * h * (double) j / (double) cycle.size());
        return std::abs (sum) / (0.5 * (double) cycle.size());
    };
    const auto& limits = WavetableLibrary::bandLimits();
    // The first band-limited cycle keeps 861 harmonics, and the last keeps only the fundamental.
    ASSERT_EQ (limits.front(), 861);
    ASSERT_EQ (limits.back(), 1);
    // Checks the Saw, Pulse 25 and Noise Cyc tables, by index.
    for (const auto wave : { 2, 4, 8 })
    {
        const auto& t = WavetableLibrary::tables()[(size_t) wave];
        ASSERT_EQ (t.bandLimited.size(), limits.size());
        // Checks the first cycle, the 21st cycle and the fourth-from-last band-limited cycle.
        for (const auto k : { (size_t) 0, (size_t) 20, limits.size() - 4 })
        {
            const auto limit = limits[k];
            // Probes just at and just above each limit, plus harmonic 1000. It skips anything
            // above 1023, the highest harmonic a 2048-point cycle can hold.
            for (const auto h : { 1, 2, limit, limit + 1, limit + 2, 1000 })
                if (h <= 1023)
                {
                    // At or below the limit, the band-limited cycle keeps the raw table's
                    // magnitude; above it, the magnitude is zero within 1e-4.
                    const auto expected = h <= limit ? harmonic (t.samples, h) : 0.0;
                    EXPECT_NEAR (harmonic (t.bandLimited[k], h), expected, 1.0e-4) << t.name << ", limit " << limit << ", harmonic " << h;
                }
        }
    }
}

TEST (WavetableLibrary, PianoTableReadsItsStoredCycleExactlyOnEveryEighthSample)
{
    // The stored piano cycle has 256 points.
    const auto& cycle = WavetableLibrary::kPianoCycle;
    EXPECT_EQ (std::max_element (cycle.begin(), cycle.end()) - cycle.begin(), 20);
    EXPECT_EQ (std::min_element (cycle.begin(), cycle.end()) - cycle.begin(), 27);
    EXPECT_EQ (cycle[20], 1.0f);
    EXPECT_EQ (cycle[27], -0.4438542f);
    EXPECT_EQ (cycle[0], -0.001148f);
    EXPECT_EQ (cycle[71], 0.017577f);
    // From index 72 onward, every point holds the same value.
    for (size_t i = 72; i < 256; ++i)
        ASSERT_EQ (cycle[i], 0.0179134f) << i;

    // The 2048-sample table spreads the 256 points 8 apart, so table[8k] equals cycle[k].
    for (size_t j = 0; j < 2048; j += 8)
        ASSERT_EQ (table (8)[j], cycle[j / 8]) << j;
    // The last stretch interpolates towards the start of the cycle.
    EXPECT_NEAR (table (8)[2044], 0.5f * (0.0179134f + cycle[0]), 1.0e-7f);
}

TEST (WavetableLibrary, NoiseCycleIsSeededFromThePhase)
{
    const auto& t = table (7);
    for (int j : { 1, 2, 1000, 2047 })
    {
        // 100000 * j / 2048, truncated: 48, 97, 48828, 99951
        juce::Random random ((juce::int64) (100000.0f * ((float) j / 2048.0f)));
        // Each sample is the first float from a Random seeded by its own phase, so no sample
        // depends on the ones before it.
        EXPECT_EQ (t[(size_t) j], 2.0f * random.nextFloat() - 1.0f) << j;
    }
    for (auto v : t)
        ASSERT_TRUE (v >= -1.0f && v < 1.0f);
    // A uniform spread over [-1, 1) has an RMS of 1/sqrt(3), about 0.577, so 0.4 catches a table
    // stuck near zero.
    EXPECT_GT (measure::rms (t.data(), 2048), 0.4);
}

//==============================================================================
TEST (WavetableOscSource, DeclaresWaveModeAndTuneAfterTheCommonParameters)
{
    WavetableOscSource source;
    ParameterList params;
    source.addParametersToLayout (params, "src2_Wavetable");
    // The nine common parameters come first, then wave, mode and tune at indices 9, 10 and 11.
    ASSERT_EQ (params.size(), 12u);
    EXPECT_EQ (params[0]->getParameterID(), "src2_Wavetable_attack");

    auto* wave = dynamic_cast<juce::AudioParameterChoice*> (params[9].get());
    auto* mode = dynamic_cast<juce::AudioParameterChoice*> (params[10].get());
    auto* tune = dynamic_cast<juce::AudioParameterFloat*> (params[11].get());
    ASSERT_TRUE (wave != nullptr && mode != nullptr && tune != nullptr);

    EXPECT_EQ (wave->getParameterID(), "src2_Wavetable_wave");
    // getName(100) is the display name: the prefix, a space, then the title.
    EXPECT_EQ (wave->getName (100), "src2_Wavetable Wave");
    EXPECT_EQ (wave->choices, WavetableLibrary::names());
    EXPECT_EQ (wave->getIndex(), 0);

    EXPECT_EQ (mode->getParameterID(), "src2_Wavetable_mode");
    EXPECT_EQ (mode->getName (100), "src2_Wavetable Mode");
    EXPECT_EQ (mode->choices, juce::StringArray ({ "One-shot", "Loop" }));
    // Mode defaults to index 1, which is Loop.
    EXPECT_EQ (mode->getIndex(), 1);

    EXPECT_EQ (tune->getParameterID(), "src2_Wavetable_tune");
    EXPECT_EQ (tune->getName (100), "src2_Wavetable Tune");
    EXPECT_EQ (tune->range.start, -24.0f);
    EXPECT_EQ (tune->range.end, 24.0f);
    EXPECT_EQ (tune->range.interval, 1.0f);
    EXPECT_EQ (tune->range.skew, 1.0f);
    EXPECT_EQ (tune->get(), 0.0f);
    EXPECT_EQ (tune->getLabel(), "");

    for (const auto& p : params)
        EXPECT_EQ (p->getVersionHint(), 0) << p->getParameterID();
}

TEST (WavetableOscSource, LoopedWaveSoundsAtTheTunedNoteFrequency)
{
    struct Case
    {
        int wave;
        float tune;
        double expectedHz;
    };
    // Tune is in semitones: +12 doubles 440 to 880, and -12 halves it to 220.
    for (const auto& c : { Case { 0, 0.0f, 440.0 }, Case { 0, 12.0f, 880.0 }, Case { 0, -12.0f, 220.0 }, Case { 2, 0.0f, 440.0 },
                           Case { 6, 12.0f, 880.0 } })
    {
        WavetableRig rig;
        rig.set ("wave", (float) c.wave);
        rig.set ("tune", c.tune);
        const auto out = rig.render (48000);
        EXPECT_NEAR (measure::dominantFrequency (out.data(), (int) out.size(), 48000.0, 100.0, 2000.0), c.expectedHz, 0.1)
            << "wave " << c.wave << " tune " << c.tune;
        // Looping never ends the note.
        EXPECT_GT (measure::rms (out.data() + 42000, 6000), 0.3);
    }
}

TEST (WavetableOscSource, ReadsTheTableWithLinearInterpolationAcrossTheWrap)
{
    // At 48000 / 2048 Hz the phase advances exactly one table sample per output sample;
    // at half that frequency every other output sample lies halfway between two.
    for (int wave = 0; wave < 9; ++wave)
    {
        // 48000 / 2048 is about 23.44 Hz.
        WavetableRig rig (48000.0, 48000.0f / 2048.0f);
        rig.set ("wave", (float) wave);
        const auto& t = table (wave);
        const auto out = rig.render (2048 + 100);
        // Starts at sample 48, so the 1 ms fade-in (48 samples at 48 kHz) is already over.
        for (int n = 48; n < 2048 + 100; ++n)
            ASSERT_EQ (out[(size_t) n], t[(size_t) (n % 2048)]) << "wave " << wave << " sample " << n;

        WavetableRig half (48000.0, 24000.0f / 2048.0f);
        half.set ("wave", (float) wave);
        const auto slow = half.render (4096 + 4);
        // Starting k at 24 covers odd outputs from 49 onward, again past the 48-sample fade.
        for (int k = 24; k < 2048; ++k)
            ASSERT_NEAR (slow[(size_t) (2 * k + 1)], 0.5f * (t[(size_t) k] + t[(size_t) ((k + 1) % 2048)]), 1.0e-6f)
                << "wave " << wave << " between " << k << " and " << k + 1;
        // After 4096 samples the half-speed phase has made exactly one cycle and lands on table
        // sample 0.
        EXPECT_EQ (slow[4096], t[0]);
    }
}

TEST (WavetableOscSource, FadesInOverOneMillisecondWhenTheRateAllowsIt)
{
    struct Case
    {
        double sampleRate;
        int fadeSamples; // 1 means no fade: the first sample is at full level
    };
    // At 1000 Hz and 800 Hz a millisecond is one sample or less, so fadeStep is 1 and there is no
    // fade.
    for (const auto& c : { Case { 48000.0, 48 }, Case { 96000.0, 96 }, Case { 1000.0, 1 }, Case { 800.0, 1 } })
    {
        // A slow square, over the same wave read without a fade: the ratio is the fade gain.
        WavetableRig rig (c.sampleRate, 1.0f), unfaded (c.sampleRate, 1.0f);
        rig.set ("wave", 3.0f);
        unfaded.set ("wave", 3.0f);
        // Setting fadeGain to 1 starts the reference at full level, skipping its fade-in.
        unfaded.source.fadeGain = 1.0f;
        // At 48 kHz fadeStep is 1/48, the amount the gain climbs each sample.
        EXPECT_FLOAT_EQ (rig.source.fadeStep, 1.0f / (float) c.fadeSamples) << c.sampleRate;
        const auto out = rig.render (c.fadeSamples + 50), wave = unfaded.render (c.fadeSamples + 50);
        // This guard keeps the ratio below from dividing by a value near zero.
        ASSERT_GT (std::abs (wave[0]), 0.1f) << c.sampleRate;
        for (int n = 0; n < c.fadeSamples - 1; ++n)
            ASSERT_NEAR (out[(size_t) n] / wave[(size_t) n], (float) (n + 1) / (float) c.fadeSamples, 1.0e-5f)
                << c.sampleRate << " sample " << n;
        EXPECT_NEAR (out[(size_t) c.fadeSamples - 1], wave[(size_t) c.fadeSamples - 1], 1.0e-6f) << c.sampleRate;
        for (int n = c.fadeSamples; n < c.fadeSamples + 50; ++n)
            ASSERT_EQ (out[(size_t) n], wave[(size_t) n]) << c.sampleRate << " sample " << n;
    }
}

TEST (WavetableOscSource, OneShotPlaysOneCycleThenFadesToSilenceUntilTheNextNote)
{
    WavetableRig looped;
    // The reference is the same 440 Hz sine, looped without end.
    const auto reference = looped.render (2000);

    WavetableRig rig;
    rig.set ("mode", 0.0f);
    ASSERT_FALSE (rig.source.loop);

    for (int note = 0; note < 2; ++note)
    {
        const auto out = rig.render (2000);
        // 440 Hz at 48 kHz: the cycle wraps after 110 samples, untouched until then.
        for (int n = 0; n < 110; ++n)
            ASSERT_EQ (out[(size_t) n], reference[(size_t) n]) << n;
        // Then a linear 1 ms fade from full gain.
        for (int m = 0; m < 46; ++m)
            ASSERT_NEAR (out[(size_t) (110 + m)], reference[(size_t) (110 + m)] * (1.0f - (float) (m + 1) / 48.0f), 1.0e-5f) << m;
        // From 158 on, which is 110 + 48, the output is exactly zero.
        for (int n = 158; n < 2000; ++n)
            ASSERT_EQ (out[(size_t) n], 0.0f) << n;
        EXPECT_TRUE (rig.source.finished);
        // Once the note has finished, further blocks stay silent.
        EXPECT_EQ (measure::peak (rig.render (1024).data(), 1024), 0.0);

        // A new note-on restarts the one-shot, so the second pass repeats the same checks.
        rig.source.onNoteOn();
    }
}

TEST (WavetableOscSource, SwitchingToLoopDuringTheFadeOutDoesNotCancelIt)
{
    WavetableRig rig;
    rig.set ("mode", 0.0f);
    // 120 samples is past the wrap at 110, so the one-shot fade-out has begun.
    rig.render (120);
    ASSERT_TRUE (rig.source.fadingOut);
    rig.set ("mode", 1.0f);
    ASSERT_TRUE (rig.source.loop);
    const auto rest = rig.render (1000);
    // 40 samples into the rest is sample 160 overall, after the 48-sample fade that began at 110
    // ends at 158.
    for (size_t n = 40; n < rest.size(); ++n)
        ASSERT_EQ (rest[n], 0.0f) << n;

    // The next note loops.
    rig.source.onNoteOn();
    const auto next = rig.render (4800);
    // Measured 4000 samples in, well after the next note's fade-in.
    EXPECT_GT (measure::rms (next.data() + 4000, 800), 0.6);
}

TEST (WavetableOscSource, OutOfRangeWaveSelectsTheNearestTableAndUnboundKeepsDefaults)
{
    // The piano and sine references use waves 8 and 0, the two ends of the range.
    WavetableRig reference;
    reference.set ("wave", 8.0f);
    const auto piano = reference.render (1000);
    reference.source.onNoteOn();
    reference.set ("wave", 0.0f);
    const auto sine = reference.render (1000);

    struct Case
    {
        float raw;
        const std::vector<float>* expected;
    };
    for (const auto& c : { Case { 20.0f, &piano }, Case { -3.0f, &sine } })
    {
        WavetableRig rig;
        rig.raw ("wave")->store (c.raw);
        rig.source.checkParameters();
        // waveIndex keeps the raw truncated value, yet rendering picks the nearest table: 20 plays
        // as 8 (piano) and -3 as 0 (sine).
        EXPECT_EQ (rig.source.waveIndex, (int) c.raw);
        EXPECT_EQ (rig.render (1000), *c.expected) << c.raw;
    }

    // Without assignParameters the source keeps its defaults: the first table, looping, with no
    // tune.
    WavetableOscSource unbound;
    unbound.prepare ({ 48000.0, 512, 1 });
    unbound.checkParameters();
    EXPECT_EQ (unbound.waveIndex, 0);
    EXPECT_TRUE (unbound.loop);
    EXPECT_EQ (unbound.tune, 0.0f);
}

//==============================================================================
TEST (NoiseSource, StaysInsideHalfRangeWithFlatStatistics)
{
    Rig<NoiseSource> rig ("Noise");
    // Ten seconds at 48 kHz.
    const int n = 480000;
    const auto out = rig.render (n);

    double sum = 0.0, sumSquares = 0.0, lagProduct = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const auto v = out[(size_t) i];
        ASSERT_TRUE (v >= -0.5f && v < 0.5f) << i << ": " << v;
        sum += v;
        sumSquares += (double) v * v;
        if (i > 0)
            lagProduct += (double) v * out[(size_t) i - 1];
    }
    const auto mean = sum / n;
    const auto variance = sumSquares / n - mean * mean;
    // Uniform on a unit interval: variance 1/12, so the mean's sigma is 0.2887 / sqrt(n).
    EXPECT_LT (std::abs (mean), 4.0 * 0.2887 / std::sqrt ((double) n));
    EXPECT_NEAR (variance, 1.0 / 12.0, 0.01 / 12.0);
    // A lag-1 autocorrelation near zero means neighbouring samples do not predict each other.
    EXPECT_LT (std::abs (lagProduct / n / variance), 0.01);

    // Every voice gets its own stream.
    Rig<NoiseSource> other ("Noise");
    EXPECT_NE (other.render (512), std::vector<float> (out.begin(), out.begin() + 512));

    // The inlined generator draws the framework generator's stream, across blocks.
    for (const auto seed : { (juce::int64) 1, (juce::int64) 0x5eed, (juce::int64) 0xffffffffffff })
    {
        rig.source.random.setSeed (seed);
        juce::Random reference (seed);
        juce::AudioBuffer<float> block (1, 300);
        int mismatches = 0;
        for (int b = 0; b < 4; ++b)
        {
            // 283 samples is 4 * 70 + 3, so each call leaves a remainder after the groups of four.
            // Four calls in a row also cross block boundaries.
            rig.source.renderSource (block, 17, 283);
            for (int i = 17; i < 300; ++i)
                mismatches += block.getSample (0, i) != reference.nextFloat() - 0.5f ? 1 : 0;
        }
        EXPECT_EQ (mismatches, 0) << seed;
    }
}

//==============================================================================

// Four samples per instruction against one at a time, at the integers where a conversion or
// the hold below 1 could go wrong: the ends, the halves' edges, the last ones that round to 1.
TEST (NoiseSource, FourAtATimeEqualOneAtATime)
{
    std::vector<juce::uint32> draws { 0u,          1u,          0xffffu,     0x10000u,    0x10001u,
                                      0x7fffffffu, 0x80000000u, 0x80000001u, 0xffffff7fu, 0xffffff80u,
                                      0xffffff81u, 0xfffffffeu, 0xffffffffu, 0x00ffffffu, 0x01000001u };
    juce::Random random (7);
    // The fixed edge values are padded with random draws up to 203, which is 4 * 50 + 3, so a
    // three-sample tail is tested too.
    while (draws.size() < 203)
        draws.push_back ((juce::uint32) random.nextInt());
    std::vector<float> out (draws.size());
    NoiseSource::noiseSamples (draws.data(), out.data(), (int) draws.size());
    for (size_t k = 0; k < draws.size(); ++k)
    {
        ASSERT_EQ (out[k], NoiseSource::noiseSample (draws[k])) << draws[k];
        // Even the largest draws must stay below 0.5.
        ASSERT_LT (out[k], 0.5f) << draws[k];
    }
}

TEST (CracksSource, FiresDensityImpulsesPerMinuteAndIsSilentOtherwise)
{
    struct Case
    {
        double sampleRate;
        float density; // < 0: leave the density unbound
        int minutes;
    };
    for (const auto& c :
         { Case { 48000.0, 200.0f, 10 }, Case { 48000.0, 5000.0f, 1 }, Case { 44100.0, 1000.0f, 2 }, Case { 48000.0, -1.0f, 20 } })
    {
        std::unique_ptr<Rig<CracksSource>> rig;
        CracksSource unbound;
        CracksSource* source = &unbound;
        // A negative density leaves the source unbound, so its default density of 0 is checked.
        if (c.density >= 0.0f)
        {
            rig = std::make_unique<Rig<CracksSource>> ("Cracks", c.sampleRate);
            rig->set ("density", c.density);
            source = &rig->source;
        }
        else
        {
            unbound.prepare ({ c.sampleRate, 512, 1 });
            unbound.checkParameters();
        }

        // A fixed seed: the count is a draw, and a time-seeded draw outside 3 sigma would
        // fail now and then with nothing wrong.
        source->random.setSeed (0x5eed + (juce::int64) c.minutes);
        // One minute of samples: 2,880,000 at 48 kHz.
        const auto perMinute = (int) (60.0 * c.sampleRate);
        EXPECT_EQ (source->samplesPerMinute, perMinute);
        // The density parameter is truncated to an int.
        EXPECT_EQ (source->density, c.density >= 0.0f ? (int) c.density : 0);

        juce::AudioBuffer<float> block (1, 512);
        long long impulses = 0, outOfRange = 0;
        for (long long done = 0, total = (long long) perMinute * c.minutes; done < total; done += 512)
        {
            const auto count = (int) std::min<long long> (512, total - done);
            source->renderSource (block, 0, count);
            for (int i = 0; i < count; ++i)
                if (const auto v = block.getSample (0, i); v != 0.0f)
                {
                    ++impulses;
                    // Each impulse must lie in [-1, 1).
                    outOfRange += (v < -1.0f || v >= 1.0f) ? 1 : 0;
                }
        }

        // Each sample fires with probability (density + 1) / samplesPerMinute.
        const auto p = (double) (source->density + 1) / perMinute;
        const auto expected = p * perMinute * c.minutes;
        // Binomial spread: for 200 per minute over 10 minutes, the expected count is 2010 with a
        // sigma of about 44.8.
        const auto sigma = std::sqrt (expected * (1.0 - p));
        EXPECT_NEAR ((double) impulses, expected, 3.0 * sigma) << "density " << c.density;
        EXPECT_EQ (outOfRange, 0);
    }
}

// Noise and crackle put the same power into the audible band at every rate: the resonators
// they drive hear the same excitation whether the host runs at 44.1 or 192 kHz.
TEST (RandomSources, PutTheSamePowerInTheAudibleBandAtEveryRate)
{
    // The mean square between 100 Hz and 10 kHz: the whole power times that band's share.
    const auto bandPower = [] (const std::vector<float>& x, double rate) {
        int fftSize = 0;
        const auto magnitudes = measure::fftMagnitudes (x.data(), (int) x.size(), fftSize);
        double band = 0.0, total = 1.0e-30;
        for (size_t k = 0; k < magnitudes.size(); ++k)
        {
            // Bin k sits at k * rate / fftSize Hz.
            const auto hz = (double) k * rate / fftSize, energy = magnitudes[k] * magnitudes[k];
            total += energy;
            band += hz >= 100.0 && hz <= 10000.0 ? energy : 0.0;
        }
        const auto meanSquare = std::inner_product (x.begin(), x.end(), x.begin(), 0.0) / (double) x.size();
        // Scales the mean square by the band's share and converts it to dB, so power that only
        // moves above 10 kHz does not change the result.
        return 10.0 * std::log10 (meanSquare * band / total);
    };
    for (const auto* type : { "Noise", "Cracks" })
    {
        double reference = 0.0;
        for (const auto rate : { 48000.0, 44100.0, 96000.0, 192000.0 })
        {
            const auto render = [&] {
                if (juce::String (type) == "Noise")
                {
                    Rig<NoiseSource> rig ("Noise", rate);
                    // Renders four seconds at each rate.
                    return rig.render ((int) (4.0 * rate));
                }
                Rig<CracksSource> rig ("Cracks", rate);
                // Dense crackle with a fixed seed, so the impulse count repeats from run to run.
                rig.set ("density", 5000.0f);
                rig.source.random.setSeed (0x5eed);
                return rig.render ((int) (4.0 * rate));
            };
            const auto power = bandPower (render(), rate);
            if (rate == 48000.0)
                reference = power;
            // Must stay within 0.6 dB of the 48 kHz result, which is measured first.
            EXPECT_NEAR (power, reference, 0.6) << type << " at " << rate << " Hz, dB between 100 Hz and 10 kHz";
        }
    }
}

TEST (CracksSource, DeclaresDensityAfterTheCommonParameters)
{
    CracksSource source;
    ParameterList params;
    source.addParametersToLayout (params, "src1_Cracks");
    // The nine common parameters come first, then density at index 9.
    ASSERT_EQ (params.size(), 10u);
    auto* density = dynamic_cast<juce::AudioParameterFloat*> (params[9].get());
    ASSERT_NE (density, nullptr);
    EXPECT_EQ (density->getParameterID(), "src1_Cracks_density");
    EXPECT_EQ (density->getName (100), "src1_Cracks Density");
    EXPECT_EQ (density->range.start, 1.0f);
    EXPECT_EQ (density->range.end, 5000.0f);
    EXPECT_EQ (density->range.interval, 1.0f);
    // A skew below 1 gives more of the knob's travel to low densities.
    EXPECT_EQ (density->range.skew, 0.4f);
    EXPECT_EQ (density->get(), 200.0f);
    EXPECT_EQ (density->getLabel(), "");
}

//==============================================================================
namespace
{
struct HostInput
{
    // A fixed 512-sample ramp: the left channel rises by 0.001 per sample and the right falls from
    // -0.5, so each sample is distinct.
    explicit HostInput (int channels) : buffer (channels, 512)
    {
        for (int i = 0; i < 512; ++i)
        {
            buffer.setSample (0, i, 0.001f * (float) i);
            if (channels > 1)
                buffer.setSample (1, i, -0.001f * (float) i - 0.5f);
        }
    }

    // Points at sample s, so a segment starting at s reads its input from there.
    const float* left (int s) const { return buffer.getReadPointer (0) + s; }
    const float* right (int s) const { return buffer.getReadPointer (1) + s; }

    juce::AudioBuffer<float> buffer;
};

// Renders one block as the segments [0, 100), [100, 333), [333, 512) into a buffer full of junk.
std::vector<float> renderSegments (Source& source, const HostInput* input)
{
    juce::AudioBuffer<float> out (1, 512);
    // The value 7.0 marks any sample the source leaves unwritten.
    for (int i = 0; i < 512; ++i)
        out.setSample (0, i, 7.0f);
    const int bounds[] = { 0, 100, 333, 512 };
    for (int k = 0; k < 3; ++k)
    {
        const auto s = bounds[k], n = bounds[k + 1] - bounds[k];
        // The input pointers move to each segment's start before it is rendered. With nullptr
        // pointers, the source must write silence.
        source.setInputPointers (input != nullptr ? input->left (s) : nullptr, input != nullptr ? input->right (s) : nullptr);
        source.renderSource (out, s, n);
    }
    return { out.getReadPointer (0), out.getReadPointer (0) + 512 };
}

std::vector<float> channelOf (const juce::AudioBuffer<float>& b, int channel)
{
    return { b.getReadPointer (channel), b.getReadPointer (channel) + b.getNumSamples() };
}
} // namespace

TEST (InputSources, CopyTheirChannelOfEachSegment)
{
    const HostInput stereo (2);
    const std::vector<float> silence (512, 0.0f);

    InputLeftSource left;
    InputRightSource right;
    for (auto* s : { (Source*) &left, (Source*) &right })
        s->prepare ({ 48000.0, 512, 1 });

    // The segments joined together must equal the whole input channel.
    EXPECT_EQ (renderSegments (left, &stereo), channelOf (stereo.buffer, 0));
    EXPECT_EQ (renderSegments (right, &stereo), channelOf (stereo.buffer, 1));
    EXPECT_EQ (renderSegments (left, nullptr), silence);
    EXPECT_EQ (renderSegments (right, nullptr), silence);

    // A mono host input reaches both: a voice playing "Input R" on a one-channel input bus
    // sounds exactly like one playing "Input L", not silent.
    const auto playOnMonoInput = [] (int type) {
        test::Renderer r (44100.0, 512, 1, 2);
        // The host input is a sine on channel 0 only.
        r.input = [] (int channel, juce::int64 k) { return channel == 0 ? 0.25f * (float) std::sin (0.05 * (double) k) : 0.0f; };
        r.set ("src0_type", (float) type);
        r.set ("res0_type", 0.0f);
        r.set ("mtx_g_0_0", 60.0f / 66.0f); // 0 dB into a passthrough row
        r.prepare (44100.0, 512);
        r.noteOn (0, 60);
        return r.render (2048);
    };
    // Type indices come from the choice list, so Input L is 4 and Input R is 5.
    const auto viaLeft = playOnMonoInput (SourceFactory::typeChoices().indexOf ("Input L"));
    const auto viaRight = playOnMonoInput (SourceFactory::typeChoices().indexOf ("Input R"));
    EXPECT_GT (measure::rms (viaLeft.getReadPointer (0, 1024), 1024), 0.05);
    EXPECT_EQ (channelOf (viaRight, 0), channelOf (viaLeft, 0));
    EXPECT_EQ (channelOf (viaRight, 1), channelOf (viaLeft, 1));
}

TEST (InputSources, NonFiniteHostSamplesBecomeSilence)
{
    HostInput input (2);
    const auto nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // One bad value lands in each of the three segments, at 5, 150 and 400.
    const std::pair<int, float> bad[] = { { 5, nan }, { 150, inf }, { 400, -inf } };
    for (auto [i, v] : bad)
        for (int ch = 0; ch < 2; ++ch)
            input.buffer.setSample (ch, i, v);

    InputLeftSource left;
    InputRightSource right;
    for (auto* source : { (Source*) &left, (Source*) &right })
    {
        source->prepare ({ 48000.0, 512, 1 });
        const auto out = renderSegments (*source, &input);
        const auto* in = source == &left ? input.left (0) : input.right (0);
        for (int i = 0; i < 512; ++i)
        {
            if (std::isfinite (in[i]))
                ASSERT_EQ (out[(size_t) i], in[i]) << i;
            else
                ASSERT_EQ (out[(size_t) i], 0.0f) << i;
        }
    }
}

//==============================================================================
TEST (SourceCommonParameters, NoiseAndInputsDeclareOnlyTheNineCommonOnes)
{
    struct Expected
    {
        const char* name;
        const char* suffix;
        float start, end, interval, skew, defaultValue;
    };
    // Each row gives the ID suffix, the name suffix, then the range start, end, step, skew and
    // default; the resonance default is 1/sqrt(2).
    const Expected expected[] = {
        { "attack", " Attack", 0.0f, 10.0f, 0.001f, 0.4f, 0.01f },
        { "decay", " Decay", 0.0f, 10.0f, 0.001f, 0.4f, 0.1f },
        { "sustain", " Sustain", 0.0f, 1.0f, 0.001f, 1.0f, 1.0f },
        { "release", " Release", 0.0f, 10.0f, 0.001f, 0.4f, 0.2f },
        { "cutoff", " Cutoff", 20.0f, 20000.0f, 0.1f, 0.25f, 20000.0f },
        { "resonance", " Resonance", 0.1f, 10.0f, 0.001f, 0.3f, 0.70710677f },
        { "level", " Level", -60.0f, 6.0f, 0.01f, 1.0f, 0.0f },
        { "velLevel", " Vel>Level", 0.0f, 1.0f, 0.001f, 1.0f, 0.0f },
        { "velCutoff", " Vel>Cutoff", 0.0f, 1.0f, 0.001f, 1.0f, 0.0f },
    };

    EXPECT_EQ (SourceFactory::typeChoices(), juce::StringArray ({ "Off", "Wavetable", "Noise", "Cracks", "Input L", "Input R" }));

    for (const auto& row : SourceFactory::types())
    {
        // Wavetable and Cracks add their own parameters after these, and their own tests check
        // those.
        if (row.name == "Wavetable" || row.name == "Cracks")
            continue;
        const auto prefix = "src3_" + row.name;
        ParameterList params;
        // A fresh source from the factory row declares its parameters under prefix.
        row.create()->addParametersToLayout (params, prefix);
        ASSERT_EQ (params.size(), 9u) << row.name;
        for (size_t i = 0; i < 9; ++i)
        {
            auto* p = dynamic_cast<juce::AudioParameterFloat*> (params[i].get());
            ASSERT_NE (p, nullptr);
            const auto& e = expected[i];
            EXPECT_EQ (p->getParameterID(), prefix + "_" + e.name);
            EXPECT_EQ (p->getName (100), prefix + e.suffix);
            EXPECT_EQ (p->range.start, e.start) << e.name;
            EXPECT_EQ (p->range.end, e.end) << e.name;
            EXPECT_EQ (p->range.interval, e.interval) << e.name;
            EXPECT_EQ (p->range.skew, e.skew) << e.name;
            EXPECT_EQ (p->get(), e.defaultValue) << e.name;
            EXPECT_EQ (p->getLabel(), "") << e.name;
            EXPECT_EQ (p->getVersionHint(), 0) << e.name;
        }
    }
}

TEST (SourceCommonParameters, VelocityLevelAndCutoffTargets)
{
    struct Case
    {
        double sampleRate;
        float velocity, velLevel, velCutoff, level, cutoff;
        float levelTarget, cutoffTarget;
    };
    // The level targets fit gain * (1 - velLevel * (1 - velocity)). For example, velocity 0.5 at
    // velLevel 0.5 gives 0.75 times the 6 dB gain of 1.995, and -60 dB gives 0. The cutoff falls
    // the same way, so 1000 becomes 750 at 0.5 and 0.5, and full velCutoff at velocity 0 hits the
    // 20 Hz floor. At 32 kHz a 20 kHz cutoff is held to 15680, which is 0.49 of the rate.
    const Case cases[] = {
        { 48000.0, 0.0f, 1.0f, 0.0f, 0.0f, 1000.0f, 0.0f, 1000.0f },
        { 48000.0, 0.0f, 0.0f, 0.0f, 0.0f, 1000.0f, 1.0f, 1000.0f },
        { 48000.0, 0.5f, 0.5f, 0.0f, 6.0f, 1000.0f, 0.75f * 1.9952623f, 1000.0f },
        { 48000.0, 0.0f, 0.0f, 1.0f, 0.0f, 1000.0f, 1.0f, 20.0f },
        { 48000.0, 0.0f, 0.0f, 0.99f, 0.0f, 1500.0f, 1.0f, 20.0f },
        { 48000.0, 0.5f, 0.0f, 0.5f, 0.0f, 1000.0f, 1.0f, 750.0f },
        { 48000.0, 1.0f, 0.0f, 0.0f, -60.0f, 1000.0f, 0.0f, 1000.0f },
        { 32000.0, 1.0f, 0.0f, 0.0f, 0.0f, 20000.0f, 1.0f, 15680.0f },
        { 44100.0, 1.0f, 0.0f, 0.0f, 0.0f, 20000.0f, 1.0f, 20000.0f },
    };
    for (const auto& c : cases)
    {
        Rig<NoiseSource> rig ("Noise", c.sampleRate);
        rig.source.velocity = c.velocity;
        rig.set ("velLevel", c.velLevel);
        rig.set ("velCutoff", c.velCutoff);
        rig.set ("level", c.level);
        rig.set ("cutoff", c.cutoff);
        // The parameters snap to their steps, so allow a few parts in a million.
        EXPECT_NEAR (rig.source.smoothedLevel.getTargetValue(), c.levelTarget, 1.0e-5f) << c.velocity << " " << c.level;
        // Uses a relative tolerance, since the cutoff spans three decades.
        EXPECT_NEAR (rig.source.smoothedCutoff.getTargetValue(), c.cutoffTarget, 1.0e-5f * c.cutoffTarget) << c.velocity << " " << c.cutoff;
    }
}

TEST (SourceCommonParameters, PreparationJumpsTheRampsAndUnboundSourcesKeepTheirValues)
{
    Rig<NoiseSource> rig ("Noise");
    rig.set ("level", -6.0f);
    rig.set ("attack", 0.5f);
    rig.set ("resonance", 2.0f);
    // A level change made during a note ramps rather than jumps.
    EXPECT_TRUE (rig.source.smoothedLevel.isSmoothing());
    EXPECT_NEAR (rig.source.envelopeParameters.attack, 0.5f, 1.0e-6f);

    // prepare jumps the ramps to their targets and sizes renderBuffer to one channel of the block
    // size.
    rig.source.prepare ({ 48000.0, 256, 1 });
    EXPECT_FALSE (rig.source.smoothedLevel.isSmoothing());
    EXPECT_NEAR (rig.source.smoothedLevel.getCurrentValue(), juce::Decibels::decibelsToGain (-6.0f), 1.0e-5f);
    EXPECT_NEAR (rig.source.smoothedResonance.getCurrentValue(), 2.0f, 1.0e-5f);
    EXPECT_EQ (rig.source.renderBuffer.getNumChannels(), 1);
    EXPECT_EQ (rig.source.renderBuffer.getNumSamples(), 256);

    // A level ramp takes 10 ms.
    rig.set ("level", 0.0f);
    // 10 ms at 48 kHz is 480 steps: after 479 the ramp is still moving, and the 480th reaches 1.
    for (int i = 0; i < 479; ++i)
        rig.source.smoothedLevel.getNextValue();
    EXPECT_TRUE (rig.source.smoothedLevel.isSmoothing());
    EXPECT_FLOAT_EQ (rig.source.smoothedLevel.getNextValue(), 1.0f);

    // Unbound, the level is 0 dB (gain 1) and the cutoff 20 kHz.
    NoiseSource unbound;
    unbound.prepare ({ 48000.0, 512, 1 });
    unbound.checkParameters();
    EXPECT_EQ (unbound.levelLinear, 1.0f);
    EXPECT_EQ (unbound.cutoff, 20000.0f);
    EXPECT_FLOAT_EQ (unbound.smoothedLevel.getCurrentValue(), 1.0f);
    EXPECT_FLOAT_EQ (unbound.smoothedCutoff.getCurrentValue(), 20000.0f);
}

// The voice's inlined source filter against the framework's filter it stands for: the same
// bits through a steady setting, a cutoff sweep with the resonance moving, and loud input.
TEST (SourceFilter, MatchesTheFrameworkFilterBitForBit)
{
    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        const juce::dsp::ProcessSpec spec { rate, 256, 1 };
        SourceFilter fast;
        juce::dsp::StateVariableTPTFilter<float> reference;
        fast.prepare (spec);
        reference.prepare (spec);
        reference.setType (juce::dsp::StateVariableTPTFilterType::lowpass);

        std::minstd_rand random (5);
        // Input reaches plus or minus 4, well past full scale.
        std::uniform_real_distribution<float> noise (-4.0f, 4.0f);
        int mismatches = 0;
        for (int i = 0; i < 20000; ++i)
        {
            if (i % 97 == 0)
            {
                // Every 97 samples the cutoff moves exponentially from 20 Hz toward 20 kHz (20 *
                // 1000^t), and the resonance moves from 0.3 toward 10.29.
                const auto cutoff = 20.0f * std::pow (1000.0f, (float) (i % 2000) / 2000.0f);
                const auto resonance = 0.3f + 0.01f * (float) (i % 1000);
                fast.setCutoffFrequency (cutoff);
                reference.setCutoffFrequency (cutoff);
                fast.setResonance (resonance);
                reference.setResonance (resonance);
            }
            const auto x = noise (random);
            const auto y = fast.processSample (x);
            // Counts exact float inequality, with no tolerance.
            mismatches += y != reference.processSample (0, x) ? 1 : 0;
        }
        EXPECT_EQ (mismatches, 0) << rate;
        EXPECT_EQ (fast.getCutoffFrequency(), reference.getCutoffFrequency());
        EXPECT_EQ (fast.getResonance(), reference.getResonance());
    }
}

// A wave's high notes play its harmonics and nothing else, the same ones at every rate. Read
// whole, a table's harmonics above half the rate fold back among them: a saw's C7 at 48 kHz
// played a 139 Hz tone under the note, and 44.1, 48 and 96 kHz each other false partials.
TEST (WavetableOscSource, HighNotesPlayTheirHarmonicsAndNothingElseAtEveryRate)
{
    // Saw, Square, Noise Cyc and Piano, each at C6 and C7.
    for (const auto wave : { 2, 3, 7, 8 })
        for (const auto frequency : { 1046.5f, 2093.0f })
        {
            SCOPED_TRACE (testing::Message() << WavetableLibrary::names()[wave] << " at " << frequency << " Hz");
            std::vector<double> reference;
            for (const auto rate : { 48000.0, 44100.0, 96000.0, 192000.0 })
            {
                WavetableRig rig (rate, frequency);
                rig.set ("wave", (float) wave);
                const auto all = rig.render ((int) (0.6 * rate));
                // Drops the first 0.1 s, so the fade-in is not measured and 0.5 s remains.
                const std::vector<float> x (all.begin() + (int) (0.1 * rate), all.end());

                // Everything more than 30 Hz from a harmonic, from 20 Hz (a wave's offset is no
                // partial) to 20 kHz, against the whole.
                int fftSize = 0;
                const auto magnitudes = measure::fftMagnitudes (x.data(), (int) x.size(), fftSize);
                double stray = 1.0e-30, total = 1.0e-30;
                // Scans from the first bin at or above 20 Hz up to 20 kHz.
                for (auto k = (size_t) std::ceil (20.0 * fftSize / rate); k < magnitudes.size() && (double) k * rate / fftSize < 20000.0;
                     ++k)
                {
                    const auto hz = (double) k * rate / fftSize;
                    // The nearest harmonic is never below the fundamental, so energy more than 30
                    // Hz below the note counts as stray.
                    const auto nearest = std::max (1.0, std::round (hz / frequency)) * frequency;
                    (std::abs (hz - nearest) > 30.0 ? stray : total) += magnitudes[k] * magnitudes[k];
                }
                // Stray energy must sit 60 dB below the energy at the harmonics.
                EXPECT_LT (10.0 * std::log10 (stray / total), -60.0) << rate << " Hz: energy off the harmonics, dB";

                // The harmonics below 19 kHz, each against the first, as at 48 kHz.
                std::vector<double> harmonics;
                // C7 has 9 harmonics below 19 kHz (9 * 2093 = 18837), and C6 has 18.
                for (int h = 1; h * frequency < 19000.0f; ++h)
                    harmonics.push_back (measure::magnitudeAt (x.data(), (int) x.size(), rate, h * frequency));
                // The 48 kHz pass runs first and sets the reference.
                if (reference.empty())
                    reference = harmonics;
                for (size_t h = 1; h < harmonics.size(); ++h)
                {
                    // Only harmonics within 60 dB of the fundamental are compared, so near-silent
                    // ones do not decide the result.
                    if (reference[h] > 1.0e-3 * reference[0])
                    {
                        EXPECT_NEAR (20.0 * std::log10 (harmonics[h] / harmonics[0]), 20.0 * std::log10 (reference[h] / reference[0]), 0.2)
                            << rate << " Hz, harmonic " << h + 1;
                    }
                }
            }
        }
}
